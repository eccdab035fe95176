// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/RecoveryStore.h"

#include "base/ModalSeam.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <new>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QList<RecoveryStore*>& stores()
{
    static QList<RecoveryStore*> list;
    return list;
}

constexpr char Magic[8] = {'V', 'O', 'R', 'L', 'E', 'N', 'R', 'C'};
// Version 3 writes the text in blocks, each one byte a unit where the whole block
// fits Latin-1, with a fast checksum; version 2 wrote UTF-16 and a SHA-1, twice
// the bytes of most text and much slower to sum. Both are read.
constexpr quint32 Version = 3;
constexpr quint32 WideVersion = 2;
constexpr int HeaderBytes = 80;   // with the file stamp from offset 40
constexpr int HashBytes = 8;   // version 3: Checksum
constexpr int WideHashBytes = 20;   // version 2: SHA-1
// A block of text in version 3: a 32-bit count of units, its top bit set when
// they are UTF-16 (little-endian) rather than Latin-1, then the units.
constexpr qsizetype BlockUnits = qsizetype(1) << 16;
constexpr quint32 WideBlock = 0x80000000u;
constexpr quint32 MaxPathBytes = 65536;
// A copy holds at most what Open accepts, in UTF-16 units.
constexpr quint64 MaxTextUnits = quint64(TextFile::MaxTextLength);
constexpr int KeepUnsavedDays = 30;
const char* const TimeForm = "yyyy-MM-dd HH-mm-ss";
// A fallback folder for the copies: this, then six characters mkdtemp picks.
const char* const FallbackPrefix = ".vorlen-recovery-";
// In the Unsaved folder: one line for each file this program wrote there.
const char* const WrittenRecord = ".written";
// A copy being read at the start: a name that outlives a start that ends meanwhile.
const char* const ReadingSuffix = ".reading";

QString tr(const char* text)
{
    return QCoreApplication::translate("RecoveryStore", text);
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Why path cannot serve as a private folder of ours; empty when it can.
QString folderProblem(const QString& path)
{
    struct stat st;
    if (::lstat(nativePath(path).constData(), &st) != 0)
        return tr("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return tr("is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return tr("is not a folder");
    if (st.st_uid != ::geteuid())
        return tr("belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return tr("can be changed by other users");
    return {};
}

// A private folder at path (made if missing, only for us); empty, or what is wrong.
QString makePrivateFolder(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkdir(nativePath(path).constData(), 0700) != 0 && errno != EEXIST)
        return tr("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return folderProblem(path);
}

// A regular file of ours (not a link, a device or someone else's).
bool isOurFile(const QString& path)
{
    struct stat st;
    return ::lstat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
           && st.st_uid == ::geteuid();
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 modifiedNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Whether base may hold a fallback folder: a folder that others cannot change,
// or one whose sticky bit keeps them from renaming what is ours.
bool fitsFallback(const QString& base)
{
    struct stat st;
    return ::stat(nativePath(base).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && (st.st_uid == ::geteuid() || st.st_uid == 0)
           && (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX));
}

// A new private folder with a unique name in base; empty if none could be made.
QString makeFallback(const QString& base)
{
    if (!fitsFallback(base))
        return {};
    QByteArray name = nativePath(base + QLatin1Char('/') + QLatin1String(FallbackPrefix)) + "XXXXXX";
    if (!::mkdtemp(name.data()))   // 0700
        return {};
    const QString folder = QFile::decodeName(name);
    if (!folderProblem(folder).isEmpty()) {
        ::rmdir(name.constData());
        return {};
    }
    return folder;
}

// The worker's writing is bookkeeping: when it and the interface thread (or the X
// server drawing a key) want the same processor, the key goes first. Lowered once
// for the worker's thread, never raised again.
void lowerWorkerPriority()
{
    static thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const id_t thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, thread, std::min(now + 10, 19));
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

// Writes the text of document into fd (empty, at its start) in format; false with
// errno set when the write failed, or *unfit when the format cannot hold the text.
bool encodeInto(int fd, const RecoveredDocument& document, const TextFormat& format, bool* unfit)
{
    int writeErrno = 0;
    TextEncoder encoder(format,
                        [&](QByteArrayView block) {
                            if (writeAll(fd, block.constData(), block.size()))
                                return true;
                            writeErrno = errno;
                            return false;
                        },
                        qsizetype(1) << 16);
    document.forEachStoredPiece([&encoder](const PieceTree::StoredPiece& piece) {
        return piece.isLatin1 ? encoder.take(piece.latin1) : encoder.take(piece.units);
    });
    const bool written = encoder.finish() && writeErrno == 0;
    *unfit = !encoder.encoded();
    errno = writeErrno;
    return written && !*unfit;
}

// Notes in folder's record that this program wrote name, as it stands now.
void recordWritten(const QString& folder, const QString& name, const struct stat& st)
{
    const int fd = ::open(nativePath(folder + QLatin1Char('/') + QLatin1String(WrittenRecord)).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat own;
    if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == ::geteuid()
        && ::flock(fd, LOCK_EX) == 0) {
        const QByteArray line = QByteArray::number(quint64(st.st_dev)) + ' '
                                + QByteArray::number(quint64(st.st_ino)) + ' '
                                + QByteArray::number(qint64(st.st_size)) + ' '
                                + QByteArray::number(modifiedNs(st)) + ' '
                                + QFile::encodeName(name).toPercentEncoding() + '\n';
        writeAll(fd, line.constData(), line.size());
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

// Writes document as a new file in folder, named after its file and time, created
// exclusively and private; in the document's format, or where that cannot hold the
// text, UTF-8 and then UTF-16 (which holds anything). *path gets the file.
bool writeUnsavedFile(const QString& folder, const RecoveredDocument& document,
                      const QDateTime& time, QString* path, QString* error)
{
    const QString name = RecoveryStore::unsavedName(document.file, time);
    const QFileInfo info(name);
    int fd = -1;
    QString chosen;
    for (int n = 1; fd < 0; ++n) {
        chosen = n == 1 ? name
                        : info.completeBaseName() + QStringLiteral(" (%1).").arg(n) + info.suffix();
        // O_EXCL: a name another window or editor took in the same second is not
        // written over; O_NOFOLLOW: nor a link someone put there.
        fd = ::open(nativePath(folder + QLatin1Char('/') + chosen).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || n >= 1000)) {
            *error = errnoText(errno);
            return false;
        }
    }
    const QString full = folder + QLatin1Char('/') + chosen;
    ::fchmod(fd, 0600);   // whatever the umask
    TextFormat format = document.file.isEmpty() ? TextFormat() : document.format;
    TextFormat utf8;
    utf8.lineEnding = format.lineEnding;
    TextFormat wide = utf8;
    wide.encoding = TextFormat::Utf16LE;
    bool written = false;
    int writeErrno = 0;
    for (const TextFormat& attempt : {format, utf8, wide}) {
        bool unfit = false;
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            writeErrno = errno;
            break;
        }
        written = encodeInto(fd, document, attempt, &unfit);
        if (written || !unfit) {
            writeErrno = errno;
            break;
        }
    }
    struct stat st;
    if (written && (::fsync(fd) != 0 || ::fstat(fd, &st) != 0)) {
        written = false;
        writeErrno = errno;
    }
    ::close(fd);
    if (!written) {
        ::unlink(nativePath(full).constData());
        *error = errnoText(writeErrno ? writeErrno : EIO);
        return false;
    }
    recordWritten(folder, chosen, st);
    *path = full;
    return true;
}

// An absolute path with nothing to resolve: no ".", ".." or empty parts, no NUL.
bool plainAbsolutePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    if (path.size() == 1)
        return true;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// A 64-bit checksum of a stream of bytes, in xxHash64's manner: four lanes of
// multiply and rotate, several bytes a cycle, where SHA-1 made a copy of a big
// text cost more than writing it. It tells a damaged copy, not a forged one.
class Checksum {
public:
    void add(const char* data, qint64 size)
    {
        m_total += quint64(size);
        if (m_held > 0) {
            const qint64 fill = std::min<qint64>(size, 32 - m_held);
            std::memcpy(m_buffer + m_held, data, size_t(fill));
            m_held += int(fill);
            data += fill;
            size -= fill;
            if (m_held < 32)
                return;
            stripe(m_buffer);
            m_held = 0;
        }
        for (; size >= 32; data += 32, size -= 32)
            stripe(data);
        std::memcpy(m_buffer, data, size_t(size));
        m_held = int(size);
    }

    quint64 result() const
    {
        quint64 h;
        if (m_total >= 32) {
            h = rotl(m_lanes[0], 1) + rotl(m_lanes[1], 7) + rotl(m_lanes[2], 12) + rotl(m_lanes[3], 18);
            for (const quint64 lane : m_lanes)
                h = (h ^ round(0, lane)) * P1 + P4;
        } else {
            h = P5;
        }
        h += m_total;
        const char* at = m_buffer;
        int left = m_held;
        for (; left >= 8; at += 8, left -= 8)
            h = rotl(h ^ round(0, word64(at)), 27) * P1 + P4;
        if (left >= 4) {
            h = rotl(h ^ (quint64(qFromLittleEndian<quint32>(at)) * P1), 23) * P2 + P3;
            at += 4;
            left -= 4;
        }
        for (; left > 0; ++at, --left)
            h = rotl(h ^ (quint64(quint8(*at)) * P5), 11) * P1;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        h *= P3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr quint64 P1 = 0x9E3779B185EBCA87ull;
    static constexpr quint64 P2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr quint64 P3 = 0x165667B19E3779F9ull;
    static constexpr quint64 P4 = 0x85EBCA77C2B2AE63ull;
    static constexpr quint64 P5 = 0x27D4EB2F165667C5ull;

    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 round(quint64 lane, quint64 input) { return rotl(lane + input * P2, 31) * P1; }
    static quint64 word64(const char* at) { return qFromLittleEndian<quint64>(at); }

    void stripe(const char* at)
    {
        for (int i = 0; i < 4; ++i)
            m_lanes[i] = round(m_lanes[i], word64(at + 8 * i));
    }

    quint64 m_lanes[4] = {P1 + P2, P2, 0, 0 - P1};
    char m_buffer[32];
    int m_held = 0;
    quint64 m_total = 0;
};

template <typename T>
void put(QByteArray& bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

template <typename T>
T take(const char* at)
{
    return qFromLittleEndian<T>(at);
}

} // namespace

bool RecoveredDocument::forEachStoredPiece(const PieceTree::StoredReader& reader) const
{
    if (snapshot)
        return snapshot->forEachStoredChunk(reader);
    if (pieces)
        return pieces->forEachStoredChunk(0, pieces->length(), reader);
    PieceTree::StoredPiece piece;
    piece.units = text;
    return reader(piece);
}

QString RecoveredDocument::wholeText() const
{
    if (!snapshot && !pieces)
        return text;
    QString whole;
    whole.reserve(length());
    forEachStoredPiece([&whole](const PieceTree::StoredPiece& piece) {
        if (piece.isLatin1)
            whole += piece.latin1;
        else
            whole += piece.units;
        return true;
    });
    return whole;
}

RecoveryStore::RecoveryStore(const QString& root, const QString& unsavedFolder)
    : RecoveryStore(root, unsavedFolder, defaultFallbackBases(root))
{
}

RecoveryStore::RecoveryStore(const QString& root, const QString& unsavedFolder,
                             const QStringList& fallbackBases)
    : m_root(QDir::cleanPath(root)), m_unsaved(QDir::cleanPath(unsavedFolder))
{
    for (const QString& base : fallbackBases)
        m_fallbackBases << QDir::cleanPath(base);
    // One worker, so writes and removals happen in the order they were asked for.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    m_late.setMaxThreadCount(1);
    open();
    stores().append(this);
}

RecoveryStore::~RecoveryStore()
{
    stores().removeAll(this);
    finishWrites();
    if (m_usable) {
        // An empty folder is not worth a look at the next start.
        QDir().rmdir(m_folder);
        m_lock->unlock();
        if (m_inUse != m_root)
            QDir().rmdir(m_inUse);
    }
}

QString RecoveryStore::defaultRoot()
{
    // Hidden: the Open and Save dialogs start in this data folder, and the copies
    // are this program's to manage, not files for a person to open or save over.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/.recovery");
}

QString RecoveryStore::defaultUnsavedFolder()
{
    // Inside the folder the Open dialog starts in, where a person finds it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/Unsaved");
}

QStringList RecoveryStore::defaultFallbackBases(const QString& root)
{
    // Beside the refused folder first, where the copies outlive the session; the
    // runtime folder (private to the person, gone at logout) when that fails.
    QStringList bases{QFileInfo(QDir::cleanPath(root)).absolutePath()};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        bases << runtime;
    return bases;
}

RecoveryStore* RecoveryStore::active()
{
    return stores().isEmpty() ? nullptr : stores().constLast();
}

void RecoveryStore::open()
{
    QString problem = makePrivateFolder(m_root);
    if (problem.isEmpty() && openIn(m_root, &problem))
        return;
    const QString why = tr("the folder \"%1\" %2").arg(QDir::toNativeSeparators(m_root), problem);
    for (const QString& base : std::as_const(m_fallbackBases)) {
        const QString fallback = makeFallback(base);
        QString ignored;
        if (!fallback.isEmpty() && openIn(fallback, &ignored)) {
            m_refusal = tr("Unsaved text is kept for recovery in \"%1\", because %2.")
                            .arg(QDir::toNativeSeparators(fallback), why);
            return;
        }
        if (!fallback.isEmpty())
            QDir().rmdir(fallback);
    }
    m_refusal = tr("Unsaved text cannot be kept for recovery: %1.").arg(why);
}

bool RecoveryStore::openIn(const QString& root, QString* problem)
{
    m_id = QUuid::createUuid().toString(QUuid::Id128);
    // The lock comes first: a folder without a held lock is taken for a dead editor's.
    m_lock = std::make_unique<QLockFile>(root + QLatin1Char('/') + m_id + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        *problem = tr("cannot be written");
        m_lock.reset();
        return false;
    }
    const QString folder = root + QLatin1Char('/') + m_id;
    if (::mkdir(nativePath(folder).constData(), 0700) != 0) {
        *problem = tr("cannot be written (%1)").arg(errnoText(errno));
        m_lock->unlock();
        m_lock.reset();
        return false;
    }
    m_inUse = root;
    m_folder = folder;
    m_usable = true;
    return true;
}

void RecoveryStore::complainOnce(const QString& text)
{
    if (m_complained)
        return;
    m_complained = true;
    ModalSeam::current().message(text);
}

void RecoveryStore::complainLater(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] { complainOnce(text); }, Qt::QueuedConnection);
}

QStringList RecoveryStore::fallbackRoots() const
{
    QStringList roots;
    static const QRegularExpression form(QLatin1Char('^')
                                         + QRegularExpression::escape(QLatin1String(FallbackPrefix))
                                         + QStringLiteral("[A-Za-z0-9]{6}$"));
    for (const QString& base : m_fallbackBases) {
        const QDir dir(base);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
            if (form.match(name).hasMatch() && folderProblem(dir.filePath(name)).isEmpty())
                roots << dir.filePath(name);
    }
    return roots;
}

QList<RecoveryStore::Taken> RecoveryStore::takeOver()
{
    QList<Taken> taken;
    if (!m_refusal.isEmpty())
        complainOnce(m_refusal);
    if (!m_usable)
        return taken;
    int damaged = 0;
    QStringList unfit;
    // A refused folder is not read: what is in it may not be ours.
    QStringList roots;
    if (folderProblem(m_root).isEmpty())
        roots << m_root;
    for (const QString& root : fallbackRoots())
        if (!roots.contains(root))
            roots << root;
    for (const QString& root : std::as_const(roots)) {
        takeFrom(root, taken, damaged, &unfit);
        if (root != m_inUse && root != m_root)
            QDir().rmdir(root);   // a fallback folder of an earlier run, now empty
    }
    if (damaged > 0) {
        const QString aside = QDir::toNativeSeparators(m_inUse + QStringLiteral("/damaged"));
        ModalSeam::current().message(
            damaged == 1
                ? tr("1 recovery copy could not be read and was set aside in \"%1\".").arg(aside)
                : tr("%1 recovery copies could not be read and were set aside in \"%2\".")
                      .arg(damaged)
                      .arg(aside));
    }
    if (!unfit.isEmpty())
        ModalSeam::current().message(unfit.join(QStringLiteral("\n\n")));
    return taken;
}

void RecoveryStore::takeFrom(const QString& rootPath, QList<Taken>& taken, int& damaged,
                            QStringList* unfit)
{
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{32}$"));
    const QString damagedFolder = m_inUse + QStringLiteral("/damaged");
    QDir root(rootPath);
    const QStringList folders =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
    for (const QString& name : folders) {
        const QString folder = root.filePath(name);
        if (folder == m_folder || !idForm.match(name).hasMatch())
            continue;
        if (!folderProblem(folder).isEmpty())
            continue;   // not a private folder of ours: not touched
        QLockFile lock(folder + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);   // only a dead owner makes a lock stale, never its age
        if (!lock.tryLock(0))
            continue;   // its editor is running
        QDir copies(folder);
        const QStringList files =
            copies.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& file : files) {
            QString path = copies.filePath(file);
            // Set aside, never read into a window and never asked about again.
            auto setAside = [&]() -> QString {
                const QString aside = damagedFolder + QLatin1Char('/') + name + QLatin1Char('-') + file;
                if (makePrivateFolder(damagedFolder).isEmpty() && QFile::rename(path, aside))
                    return aside;
                QFile::remove(path);
                return QString();
            };
            auto cannot = [&](const QString& why) {
                const QString aside = setAside();
                *unfit << (aside.isEmpty()
                               ? tr("A recovery copy could not be brought back (%1), and could not be "
                                    "kept either.").arg(why)
                               : tr("A recovery copy could not be brought back (%1). It was set aside "
                                    "as \"%2\".").arg(why, QDir::toNativeSeparators(aside)));
            };
            if (file.endsWith(QLatin1String(ReadingSuffix))) {
                cannot(tr("the start that was bringing it back ended before it was done"));
                continue;
            }
            if (!isOurFile(path)) {
                ++damaged;
                setAside();
                continue;
            }
            // Read under a name of this run's that says so: should this start end
            // while it reads (memory, a signal), the next one sets the copy aside
            // rather than end the same way.
            const QString slot = newSlot();
            const QString reading = slotPath(slot) + QLatin1String(ReadingSuffix);
            if (!QFile::rename(path, reading))
                continue;
            path = reading;
            RecoveredDocument document;
            QString error;
            bool ok = false;
            bool tooBig = false;
            try {
                QFile in(path);
                ok = in.open(QIODevice::ReadOnly) && read(in, in.size(), &document, &error, &tooBig);
            } catch (const std::bad_alloc&) {
                document = RecoveredDocument();
                tooBig = true;
                error = tr("there was not enough memory to read it");
            }
            if (ok) {
                // Left by an end that came after its text was saved: nothing to bring back.
                if (sameAsFile(document)) {
                    QFile::remove(path);
                    continue;
                }
                if (QFile::rename(path, slotPath(slot)))
                    taken.append({slot, document});
                continue;
            }
            if (tooBig) {
                cannot(error);
                continue;
            }
            ++damaged;
            setAside();
        }
        root.rmdir(name);
        lock.unlock();
    }
}

QString RecoveryStore::newSlot()
{
    return QStringLiteral("%1.vrc").arg(++m_nextSlot, 6, 10, QLatin1Char('0'));
}

void RecoveryStore::write(const QString& slot, const RecoveredDocument& document)
{
    if (!m_usable || slot.isEmpty())
        return;
    bool late = false;
    {
        QMutexLocker lock(&m_mutex);
        const bool queued = m_waiting.contains(slot);
        m_waiting.insert(slot, {document, ++m_generation});
        if (queued)
            return;   // the write already asked for takes this text instead
        late = m_worker.activeThreadCount() > 0;
    }
    // The text is shared, not copied: a snapshot of the window's document.
    if (late)
        startWrite(m_late, slot, false);
    else
        startWrite(m_worker, slot, true);
}

void RecoveryStore::startWrite(QThreadPool& pool, const QString& slot, bool lowered)
{
    pool.start([this, slot, lowered] {
        if (lowered)
            lowerWorkerPriority();
        Waiting job;
        {
            QMutexLocker lock(&m_mutex);
            const auto found = m_waiting.constFind(slot);
            if (found == m_waiting.constEnd())
                return;   // removed, or written by the other thread, meanwhile
            job = *found;
            m_waiting.erase(found);
        }
        QString error;
        bool superseded = false;
        const bool written = writeCopy(slot, job.generation, job.document, &error, &superseded);
        job = Waiting();   // the snapshot let go before the next write is looked at
        if (superseded)
            return;
        noteWritten(slot, written);
        if (!written)
            complainLater(tr("Unsaved text cannot be kept for recovery: \"%1\" cannot be written (%2).")
                              .arg(QDir::toNativeSeparators(slotPath(slot)), error));
    });
}

void RecoveryStore::noteWritten(const QString& slot, bool written)
{
    QMutexLocker lock(&m_mutex);
    if (written)
        m_failed.remove(slot);
    else
        m_failed.insert(slot);
}

bool RecoveryStore::writeNow(const QString& slot, const RecoveredDocument& document, QString* error)
{
    if (!m_usable || slot.isEmpty()) {
        *error = m_refusal;
        return false;
    }
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.remove(slot);
        generation = ++m_generation;
    }
    finishWrites();
    const QString path = slotPath(slot);
    bool superseded = false;
    const bool written = writeCopy(slot, generation, document, error, &superseded);
    noteWritten(slot, written);
    if (!written)
        *error = tr("\"%1\" cannot be written (%2)").arg(QDir::toNativeSeparators(path), *error);
    return written;
}

bool RecoveryStore::holds(const QString& slot)
{
    if (!m_usable || slot.isEmpty())
        return false;
    finishWrites();
    QMutexLocker lock(&m_mutex);
    return !m_failed.contains(slot) && !m_waiting.contains(slot) && isOurFile(slotPath(slot));
}

bool RecoveryStore::writeCopy(const QString& slot, quint64 generation,
                              const RecoveredDocument& document, QString* error, bool* superseded)
{
    *superseded = false;
    QSaveFile file(slotPath(slot));
    // Unbuffered: a short write (a full disk, a size limit) shows in write()'s
    // count, where a buffered flush would let commit() pass with a torn copy.
    int writeErrno = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && encodeTo(document,
                    [&file, &writeErrno](const char* data, qint64 size) {
                        errno = 0;
                        if (file.write(data, size) == size)
                            return true;
                        writeErrno = errno;
                        return false;
                    })) {
        // Two threads may write one slot's copies: the newer one stays.
        QMutexLocker lock(&m_commitMutex);
        if (m_newest.value(slot) > generation) {
            file.cancelWriting();
            *superseded = true;
            return true;
        }
        if (file.commit()) {
            m_newest.insert(slot, generation);
            return true;
        }
    }
    // A short write is no error to QFileDevice ("Unknown error"); errno tells why.
    *error = file.error() == QFileDevice::NoError && writeErrno != 0
                 ? errnoText(writeErrno)
                 : file.errorString();
    return false;
}

void RecoveryStore::remove(const QString& slot)
{
    if (!m_usable || slot.isEmpty())
        return;
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.remove(slot);
        m_failed.remove(slot);
        generation = ++m_generation;
    }
    {
        // A write of an older text still under way must not bring the copy back.
        QMutexLocker lock(&m_commitMutex);
        m_newest.insert(slot, generation);
    }
    const QString path = slotPath(slot);
    m_worker.start([this, slot, generation, path] {
        QMutexLocker lock(&m_commitMutex);
        if (m_newest.value(slot) == generation)
            QFile::remove(path);
    });
}

bool RecoveryStore::keepAsUnsaved(const QString& slot, const RecoveredDocument& document,
                                  QString* where, QString* error, const QDateTime& time)
{
    const QString problem = makePrivateFolder(m_unsaved);
    if (!problem.isEmpty()) {
        *error = tr("the folder \"%1\" %2").arg(QDir::toNativeSeparators(m_unsaved), problem);
        return false;
    }
    QString path;
    if (!writeUnsavedFile(m_unsaved, document, time, &path, error)) {
        *error = tr("\"%1\" cannot be written in (%2)").arg(QDir::toNativeSeparators(m_unsaved), *error);
        return false;
    }
    if (where)
        *where = path;
    remove(slot);
    return true;
}

void RecoveryStore::finishWrites()
{
    m_late.waitForDone();
    m_worker.waitForDone();
    m_late.waitForDone();
}

void RecoveryStore::keepEverythingNow()
{
    emit keepNow();
    finishWrites();
}

QString RecoveryStore::unsavedName(const QString& file, const QDateTime& time)
{
    const QFileInfo info(file);
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    if (file.isEmpty()) {
        base = QStringLiteral("Untitled");
        suffix.clear();
    } else if (base.isEmpty()) {
        base = info.fileName();   // ".profile"
        suffix.clear();
    }
    if (suffix.isEmpty())
        suffix = QStringLiteral("txt");
    return base + QLatin1Char(' ') + time.toString(QLatin1String(TimeForm)) + QLatin1Char('.')
           + suffix;
}

int RecoveryStore::pruneUnsaved(const QDateTime& now)
{
    if (!folderProblem(m_unsaved).isEmpty())
        return 0;
    const QString recordPath = m_unsaved + QLatin1Char('/') + QLatin1String(WrittenRecord);
    const int fd = ::open(nativePath(recordPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat own;
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()
        || ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return 0;
    }
    QByteArray record;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return 0;
        }
        record.append(buffer, got);
    }
    const qint64 limitNs = now.addDays(-KeepUnsavedDays).toMSecsSinceEpoch() * 1000000;
    int removed = 0;
    QByteArray kept;
    for (const QByteArray& line : record.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 5)
            continue;
        const QString name = QFile::decodeName(QByteArray::fromPercentEncoding(fields[4]));
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        const QByteArray path = nativePath(m_unsaved + QLatin1Char('/') + name);
        struct stat st;
        // Only a file as this program wrote it: one a person saved under that
        // name, or changed since, is theirs, and leaves the record.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || quint64(st.st_dev) != fields[0].toULongLong() || quint64(st.st_ino) != fields[1].toULongLong()
            || qint64(st.st_size) != fields[2].toLongLong() || modifiedNs(st) != fields[3].toLongLong())
            continue;
        if (modifiedNs(st) < limitNs && ::unlink(path.constData()) == 0) {
            ++removed;
            continue;
        }
        kept += line + '\n';
    }
    if (kept != record && ::ftruncate(fd, 0) == 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, kept.constData(), size_t(kept.size()), 0);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return removed;
}

bool RecoveryStore::sameAsFile(const RecoveredDocument& document)
{
    if (document.file.isEmpty())
        return false;
    QFile file(document.file);
    if (!QFileInfo(document.file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    bool same = true;
    TextEncoder encoder(document.format,
                        [&](QByteArrayView block) {
                            same = file.read(block.size()) == block;
                            return same;
                        },
                        qsizetype(1) << 16);
    document.forEachStoredPiece([&encoder](const PieceTree::StoredPiece& piece) {
        return piece.isLatin1 ? encoder.take(piece.latin1) : encoder.take(piece.units);
    });
    return encoder.finish() && same && encoder.encoded() && file.read(1).isEmpty();
}

bool RecoveryStore::encodeTo(const RecoveredDocument& document,
                             const std::function<bool(const char*, qint64)>& sink)
{
    const QByteArray path = document.file.toUtf8();
    QByteArray head;
    head.append(Magic, sizeof Magic);
    put<quint32>(head, Version);
    put<quint8>(head, quint8(document.format.encoding));
    put<quint8>(head, quint8(document.format.lineEnding));
    put<quint16>(head, 0);
    // Never a caret outside the text, whatever the window said.
    put<qint64>(head, qBound<qint64>(0, document.caret, document.length()));
    put<quint32>(head, quint32(path.size()));
    put<quint32>(head, 0);
    put<quint64>(head, quint64(document.length()));
    // The stamp without its digest: that is a hash seeded afresh in every
    // process, which would tell the next run of a change that never happened.
    const FileStamp& stamp = document.stamp;
    put<quint8>(head, quint8(stamp.state));
    // Flags; bit 0: UTF-16 written without a byte-order mark. Copies written
    // before the flag existed hold 0 here, which reads as "with a mark".
    put<quint8>(head, document.format.utf16Mark ? 0 : 1);
    put<quint16>(head, 0);
    put<quint32>(head, 0);
    put<quint64>(head, stamp.device);
    put<quint64>(head, stamp.inode);
    put<qint64>(head, stamp.size);
    put<qint64>(head, stamp.modifiedNs);
    head.append(path);
    Checksum sum;
    sum.add(head.constData(), head.size());
    if (!sink(head.constData(), head.size()))
        return false;
    // The text in blocks gathered from the pieces as stored, so a big one is never
    // held twice: a block's count, then its units, one byte each while they fit.
    QByteArray block(4 + 2 * BlockUnits, Qt::Uninitialized);
    uchar* const units = reinterpret_cast<uchar*>(block.data()) + 4;
    qsizetype held = 0;
    bool wide = false;
    bool ok = true;
    auto flush = [&] {
        if (held == 0)
            return true;
        qToLittleEndian<quint32>(quint32(held) | (wide ? WideBlock : 0), block.data());
        const qint64 size = 4 + (wide ? 2 : 1) * held;
        sum.add(block.constData(), size);
        held = 0;
        wide = false;
        return sink(block.constData(), size);
    };
    document.forEachStoredPiece([&](const PieceTree::StoredPiece& piece) {
        const qsizetype size = piece.isLatin1 ? piece.latin1.size() : piece.units.size();
        for (qsizetype at = 0; at < size && ok;) {
            qsizetype count = qMin(BlockUnits - held, size - at);
            if (!piece.isLatin1 && !wide) {
                // UTF-16 that fits Latin-1 (a text kept as one string, a chunk
                // widened by one character) still takes a byte a unit, up to the
                // first unit that does not fit.
                const char16_t* from = piece.units.utf16() + at;
                qsizetype narrow = 0;
                while (narrow < count && from[narrow] < 0x100)
                    ++narrow;
                for (qsizetype i = 0; i < narrow; ++i)
                    units[held + i] = uchar(from[i]);
                held += narrow;
                at += narrow;
                if (held == BlockUnits) {
                    ok = flush();
                    continue;
                }
                count -= narrow;
                if (count == 0)
                    continue;
                // The block turns UTF-16: what it holds so far widens in place.
                for (qsizetype i = held; i-- > 0;) {
                    units[2 * i] = units[i];
                    units[2 * i + 1] = 0;
                }
                wide = true;
            }
            if (piece.isLatin1 && !wide) {
                std::memcpy(units + held, piece.latin1.data() + at, size_t(count));
            } else if (piece.isLatin1) {
                const uchar* from = reinterpret_cast<const uchar*>(piece.latin1.data()) + at;
                uchar* to = units + 2 * held;
                for (qsizetype i = 0; i < count; ++i) {
                    to[2 * i] = from[i];
                    to[2 * i + 1] = 0;
                }
            } else {
                qToLittleEndian<quint16>(piece.units.utf16() + at, count, units + 2 * held);
            }
            held += count;
            at += count;
            if (held == BlockUnits)
                ok = flush();
        }
        return ok;
    });
    if (!ok || !flush())
        return false;
    char tail[HashBytes];
    qToLittleEndian<quint64>(sum.result(), tail);
    return sink(tail, HashBytes);
}

QByteArray RecoveryStore::encode(const RecoveredDocument& document)
{
    QByteArray bytes;
    bytes.reserve(HeaderBytes + 3 * document.file.size() + 2 * document.length()
                  + 4 * (document.length() / BlockUnits + 1) + HashBytes);
    encodeTo(document, [&bytes](const char* data, qint64 size) {
        bytes.append(data, size);
        return true;
    });
    return bytes;
}

bool RecoveryStore::decode(const QByteArray& bytes, RecoveredDocument* document, QString* error)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    bool unfit = false;
    if (!read(in, bytes.size(), document, error, &unfit))
        return false;
    document->text = document->wholeText();
    document->pieces.reset();
    return true;
}

bool RecoveryStore::read(QIODevice& in, qint64 size, RecoveredDocument* document, QString* error,
                         bool* unfit)
{
    *unfit = false;
    auto fail = [&](const char* why) {
        *error = tr(why);
        return false;
    };
    auto readExactly = [&in](char* to, qint64 count) {
        while (count > 0) {
            const qint64 got = in.read(to, count);
            if (got <= 0)
                return false;
            to += got;
            count -= got;
        }
        return true;
    };
    char at[HeaderBytes];
    if (size < HeaderBytes + HashBytes || !readExactly(at, HeaderBytes)
        || std::memcmp(at, Magic, sizeof Magic) != 0)
        return fail("not a recovery copy");
    const quint32 version = take<quint32>(at + 8);
    if (version != Version && version != WideVersion)
        return fail("a recovery copy of another version");
    const quint8 encoding = take<quint8>(at + 12);
    const quint8 lineEnding = take<quint8>(at + 13);
    const qint64 caret = take<qint64>(at + 16);
    const quint32 pathBytes = take<quint32>(at + 24);
    const quint64 textUnits = take<quint64>(at + 32);
    const quint8 stampState = take<quint8>(at + 40);
    if (encoding > TextFormat::Latin1 || lineEnding > TextFormat::CR || take<quint16>(at + 14) != 0
        || take<quint32>(at + 28) != 0 || pathBytes > MaxPathBytes || textUnits > MaxTextUnits
        || stampState > FileStamp::Present || take<quint8>(at + 41) > 1
        || take<quint16>(at + 42) != 0 || take<quint32>(at + 44) != 0)
        return fail("a damaged recovery copy");
    const quint64 total = quint64(size);
    const quint64 textAt = HeaderBytes + quint64(pathBytes);
    const quint64 blocks = (textUnits + BlockUnits - 1) / BlockUnits;
    if (version == WideVersion ? total != textAt + 2 * textUnits + WideHashBytes
                               : total < textAt + textUnits + 4 * blocks + HashBytes
                                     || total > textAt + 2 * textUnits + 4 * textUnits + HashBytes)
        return fail("a recovery copy of the wrong length");
    QByteArray path(qsizetype(pathBytes), Qt::Uninitialized);
    if (!readExactly(path.data(), pathBytes))
        return fail("a recovery copy of the wrong length");
    const QString file = QString::fromUtf8(path);
    if (file.toUtf8() != path || (!file.isEmpty() && !plainAbsolutePath(file)))
        return fail("a damaged recovery copy");

    // Whole as far as can be told before its text: now whether it can be brought back.
    const QLocale c = QLocale::c();
    if (qint64(textUnits) > TextFile::textLimit()) {
        *unfit = true;
        *error = tr("its text has %1 characters, and the editor holds at most %2")
                     .arg(c.toString(textUnits), c.toString(TextFile::textLimit()));
        return false;
    }
    // The text takes about the bytes the copy gives it: one a character, two where it is wide.
    const qint64 needed = TextFile::memoryNeeded(qint64(total - textAt), 0);
    const qint64 available = TextFile::availableMemory();
    if (available >= 0 && needed > available) {
        *unfit = true;
        *error = tr("its text needs about %1 of memory, and only %2 is available")
                     .arg(c.formattedDataSize(needed, 1), c.formattedDataSize(available, 1));
        return false;
    }

    auto pieces = std::make_shared<PieceTree>();
    if (version == WideVersion) {
        QCryptographicHash sha(QCryptographicHash::Sha1);
        sha.addData(QByteArrayView(at, HeaderBytes));
        sha.addData(path);
        constexpr qsizetype PieceUnits = qsizetype(1) << 19;
        QByteArray raw(2 * qMin<qsizetype>(PieceUnits, qsizetype(textUnits)), Qt::Uninitialized);
        QString piece;
        for (quint64 done = 0; done < textUnits;) {
            const qsizetype units = qsizetype(qMin<quint64>(PieceUnits, textUnits - done));
            if (!readExactly(raw.data(), 2 * units))
                return fail("a recovery copy of the wrong length");
            sha.addData(QByteArrayView(raw.constData(), 2 * units));
            piece.resize(units);
            qFromLittleEndian<quint16>(raw.constData(), units, piece.data());
            pieces->appendOriginal(piece);
            done += quint64(units);
        }
        char hash[WideHashBytes];
        if (!readExactly(hash, WideHashBytes))
            return fail("a recovery copy of the wrong length");
        if (sha.result() != QByteArrayView(hash, WideHashBytes))
            return fail("a damaged recovery copy");
    } else {
        Checksum sum;
        sum.add(at, HeaderBytes);
        sum.add(path.constData(), path.size());
        // Latin-1 blocks are gathered into big ones the text keeps as its own
        // storage, as Open keeps a file's bytes; a wide block goes in as it is.
        constexpr qsizetype GatherUnits = qsizetype(TextFile::BlockBytes);
        QByteArray gather;
        qsizetype gathered = 0;
        auto handOver = [&] {
            if (gathered == 0)
                return;
            if (gathered < gather.size()) {
                gather.resize(gathered);
                gather.squeeze();
            }
            pieces->appendOriginalLatin1(gather);
            gather = QByteArray();
            gathered = 0;
        };
        QByteArray block(4 + 2 * BlockUnits, Qt::Uninitialized);
        QString wide;
        quint64 offset = textAt;
        for (quint64 counted = 0; counted < textUnits;) {
            if (offset + 4 > total || !readExactly(block.data(), 4))
                return fail("a recovery copy of the wrong length");
            const quint32 word = take<quint32>(block.constData());
            const qsizetype units = qsizetype(word & ~WideBlock);
            const bool isWide = word & WideBlock;
            const qint64 payload = qint64(units) * (isWide ? 2 : 1);
            if (units == 0 || units > BlockUnits || quint64(units) > textUnits - counted)
                return fail("a damaged recovery copy");
            if (offset + 4 + quint64(payload) + HashBytes > total)
                return fail("a recovery copy of the wrong length");
            char* const into = isWide ? block.data() + 4 : nullptr;
            if (isWide) {
                if (!readExactly(into, payload))
                    return fail("a recovery copy of the wrong length");
                sum.add(block.constData(), 4 + payload);
                handOver();
                wide.resize(units);
                qFromLittleEndian<quint16>(into, units, wide.data());
                pieces->appendOriginal(wide);
            } else {
                sum.add(block.constData(), 4);
                if (gathered + units > gather.size()) {
                    handOver();
                    gather = QByteArray(qsizetype(qMin<quint64>(GatherUnits, textUnits - counted)),
                                        Qt::Uninitialized);
                }
                if (!readExactly(gather.data() + gathered, units))
                    return fail("a recovery copy of the wrong length");
                sum.add(gather.constData() + gathered, units);
                gathered += units;
            }
            offset += 4 + quint64(payload);
            counted += quint64(units);
        }
        handOver();
        char tail[HashBytes];
        if (offset + HashBytes != total || !readExactly(tail, HashBytes))
            return fail("a recovery copy of the wrong length");
        if (sum.result() != take<quint64>(tail))
            return fail("a damaged recovery copy");
    }

    document->file = file;
    document->format.encoding = TextFormat::Encoding(encoding);
    document->format.lineEnding = TextFormat::LineEnding(lineEnding);
    document->format.utf16Mark = take<quint8>(at + 41) == 0;
    // A caret outside the text (an older writer's count that wrapped) costs the
    // place, not the text.
    document->caret = qBound<qint64>(0, caret, qint64(textUnits));
    document->stamp.state = FileStamp::State(stampState);
    document->stamp.device = take<quint64>(at + 48);
    document->stamp.inode = take<quint64>(at + 56);
    document->stamp.size = take<qint64>(at + 64);
    document->stamp.modifiedNs = take<qint64>(at + 72);
    document->text.clear();
    document->snapshot.reset();
    document->pieces = std::move(pieces);
    return true;
}
