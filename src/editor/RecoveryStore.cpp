#include "editor/RecoveryStore.h"

#include "app/ModalSeam.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<RecoveryStore*>& stores()
{
    static QList<RecoveryStore*> list;
    return list;
}

constexpr char Magic[8] = {'V', 'O', 'R', 'L', 'E', 'N', 'R', 'C'};
constexpr quint32 Version = 2;
constexpr int HeaderBytes = 80;   // with the file stamp from offset 40
constexpr int HashBytes = 20;   // SHA-1
constexpr quint32 MaxPathBytes = 65536;
// A copy holds at most what Open accepts, in UTF-16 units.
constexpr quint64 MaxTextUnits = quint64(TextFile::MaxTextLength);
constexpr int KeepUnsavedDays = 30;
const char* const TimeForm = "yyyy-MM-dd HH-mm-ss";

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

RecoveryStore::RecoveryStore(const QString& root, const QString& unsavedFolder, QObject* parent)
    : QObject(parent), m_root(QDir::cleanPath(root)), m_unsaved(QDir::cleanPath(unsavedFolder))
{
    // One worker, so writes and removals happen in the order they were asked for.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    open(m_root);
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

RecoveryStore* RecoveryStore::active()
{
    return stores().isEmpty() ? nullptr : stores().constLast();
}

void RecoveryStore::open(const QString& root)
{
    auto refuse = [&](const QString& why) {
        m_refusal = tr("Unsaved text cannot be kept for recovery: the folder \"%1\" %2.")
                        .arg(QDir::toNativeSeparators(root), why);
        m_lock.reset();
    };
    const QString problem = makePrivateFolder(root);
    if (!problem.isEmpty())
        return refuse(problem);

    m_id = QUuid::createUuid().toString(QUuid::Id128);
    // The lock comes first: a folder without a held lock is taken for a dead editor's.
    m_lock = std::make_unique<QLockFile>(root + QLatin1Char('/') + m_id + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        return refuse(tr("cannot be written"));
    m_folder = root + QLatin1Char('/') + m_id;
    if (::mkdir(nativePath(m_folder).constData(), 0700) != 0) {
        const QString why = tr("cannot be written (%1)")
                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_lock->unlock();
        return refuse(why);
    }
    m_usable = true;
}

void RecoveryStore::complainOnce(const QString& text)
{
    if (m_complained)
        return;
    m_complained = true;
    ModalSeam::current().message(text);
}

void RecoveryStore::complainLater(const QString& text, bool once)
{
    QMetaObject::invokeMethod(
        this,
        [this, text, once] {
            if (once)
                complainOnce(text);
            else
                ModalSeam::current().message(text);
        },
        Qt::QueuedConnection);
}

QList<RecoveryStore::Taken> RecoveryStore::takeOver()
{
    QList<Taken> taken;
    if (!m_usable) {
        complainOnce(m_refusal);
        return taken;
    }
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{32}$"));
    const QString damagedFolder = m_root + QStringLiteral("/damaged");
    int damaged = 0;
    QDir root(m_root);
    const QStringList folders =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
    for (const QString& name : folders) {
        if (name == m_id || !idForm.match(name).hasMatch())
            continue;
        const QString folder = root.filePath(name);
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
            const QString path = copies.filePath(file);
            RecoveredDocument document;
            QString error;
            bool ok = false;
            if (isOurFile(path)) {
                QFile in(path);
                if (in.open(QIODevice::ReadOnly)
                    && in.size() <= HeaderBytes + qint64(MaxPathBytes) + 2 * qint64(MaxTextUnits) + HashBytes)
                    ok = decode(in.readAll(), &document, &error);
            }
            if (ok) {
                const QString slot = newSlot();
                if (QFile::rename(path, m_folder + QLatin1Char('/') + slot))
                    taken.append({slot, document});
                continue;
            }
            // Set aside, never read into a window and never asked about again.
            ++damaged;
            if (makePrivateFolder(damagedFolder).isEmpty())
                QFile::rename(path, damagedFolder + QLatin1Char('/') + name + QLatin1Char('-') + file);
            else
                QFile::remove(path);
        }
        root.rmdir(name);
        lock.unlock();
    }
    if (damaged > 0)
        ModalSeam::current().message(
            tr("%1 recovery copies could not be read and were set aside in \"%2\".")
                .arg(damaged)
                .arg(QDir::toNativeSeparators(damagedFolder)));
    return taken;
}

QString RecoveryStore::newSlot()
{
    return QStringLiteral("%1.vrc").arg(++m_nextSlot, 6, 10, QLatin1Char('0'));
}

void RecoveryStore::write(const QString& slot, const RecoveredDocument& document)
{
    if (!m_usable || slot.isEmpty())
        return;
    const QString path = m_folder + QLatin1Char('/') + slot;
    // The text is shared, not copied: the window's own text lives in its document.
    m_worker.start([this, path, document] {
        QString error;
        if (!writeCopy(path, document, &error))
            complainLater(tr("Unsaved text cannot be kept for recovery: \"%1\" cannot be written (%2).")
                              .arg(QDir::toNativeSeparators(path), error),
                          true);
    });
}

bool RecoveryStore::writeCopy(const QString& path, const RecoveredDocument& document, QString* error)
{
    QSaveFile file(path);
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
                    })
        && file.commit())
        return true;
    // A short write is no error to QFileDevice ("Unknown error"); errno tells why.
    *error = file.error() == QFileDevice::NoError && writeErrno != 0
                 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                 : file.errorString();
    return false;
}

void RecoveryStore::remove(const QString& slot)
{
    if (!m_usable || slot.isEmpty())
        return;
    const QString path = m_folder + QLatin1Char('/') + slot;
    m_worker.start([path] { QFile::remove(path); });
}

void RecoveryStore::keepAsUnsaved(const QString& slot, const RecoveredDocument& document)
{
    const QString copy = m_usable && !slot.isEmpty() ? m_folder + QLatin1Char('/') + slot : QString();
    const QString folder = m_unsaved;
    const QDateTime now = QDateTime::currentDateTime();
    m_worker.start([this, copy, folder, document, now] {
        QString error = makePrivateFolder(folder);
        if (error.isEmpty()) {
            const QString name = unsavedName(document.file, now);
            const QFileInfo info(name);
            QString path = folder + QLatin1Char('/') + name;
            for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
                path = folder + QLatin1Char('/') + info.completeBaseName()
                       + QStringLiteral(" (%1).").arg(n) + info.suffix();
            TextFormat format = document.file.isEmpty() ? TextFormat() : document.format;
            if (!TextFile::write(path, document.text, format, &error)) {
                // Text no other encoding holds (a lone surrogate) still fits in UTF-16.
                TextFormat wide;
                wide.encoding = TextFormat::Utf16LE;
                wide.lineEnding = format.lineEnding;
                if (TextFile::write(path, document.text, wide, &error))
                    error.clear();
            } else {
                error.clear();
            }
        } else {
            error = tr("the folder \"%1\" %2").arg(QDir::toNativeSeparators(folder), error);
        }
        if (error.isEmpty()) {
            if (!copy.isEmpty())
                QFile::remove(copy);
            return;
        }
        // The recovery copy may be older than the text, or not written yet.
        QString copyError;
        if (!copy.isEmpty() && writeCopy(copy, document, &copyError)) {
            complainLater(tr("The unsaved text of a closed window could not be kept in \"Unsaved\" "
                             "(%1). It comes back at the next start.")
                              .arg(error),
                          false);
            return;
        }
        complainLater(tr("The unsaved text of a closed window could not be kept (%1).").arg(error),
                      false);
    });
}

void RecoveryStore::finishWrites()
{
    m_worker.waitForDone();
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
    static const QRegularExpression ours(
        QStringLiteral("^.+ \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}( \\(\\d+\\))?\\.[^.]+$"));
    const QDateTime limit = now.addDays(-KeepUnsavedDays);
    int removed = 0;
    QDir folder(m_unsaved);
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        const QString path = folder.filePath(name);
        if (!ours.match(name).hasMatch() || !isOurFile(path))
            continue;
        if (QFileInfo(path).lastModified() < limit && QFile::remove(path))
            ++removed;
    }
    return removed;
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
    put<qint64>(head, document.caret);
    put<quint32>(head, quint32(path.size()));
    put<quint32>(head, 0);
    put<quint64>(head, quint64(document.text.size()));
    // The stamp without its digest: that is a hash seeded afresh in every
    // process, which would tell the next run of a change that never happened.
    const FileStamp& stamp = document.stamp;
    put<quint8>(head, quint8(stamp.state));
    put<quint8>(head, 0);
    put<quint16>(head, 0);
    put<quint32>(head, 0);
    put<quint64>(head, stamp.device);
    put<quint64>(head, stamp.inode);
    put<qint64>(head, stamp.size);
    put<qint64>(head, stamp.modifiedNs);
    head.append(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(head);
    if (!sink(head.constData(), head.size()))
        return false;
    // The text in pieces, so a big one is never held twice.
    constexpr qsizetype PieceUnits = 1 << 19;
    QByteArray piece;
    for (qsizetype at = 0; at < document.text.size(); at += PieceUnits) {
        const qsizetype units = qMin(PieceUnits, document.text.size() - at);
        piece.resize(2 * units);
        qToLittleEndian<quint16>(document.text.utf16() + at, units, piece.data());
        hash.addData(piece);
        if (!sink(piece.constData(), piece.size()))
            return false;
    }
    const QByteArray sum = hash.result();
    return sink(sum.constData(), sum.size());
}

QByteArray RecoveryStore::encode(const RecoveredDocument& document)
{
    QByteArray bytes;
    bytes.reserve(HeaderBytes + 3 * document.file.size() + 2 * document.text.size() + HashBytes);
    encodeTo(document, [&bytes](const char* data, qint64 size) {
        bytes.append(data, size);
        return true;
    });
    return bytes;
}

bool RecoveryStore::decode(const QByteArray& bytes, RecoveredDocument* document, QString* error)
{
    auto fail = [&](const char* why) {
        *error = tr(why);
        return false;
    };
    if (bytes.size() < HeaderBytes + HashBytes || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return fail("not a recovery copy");
    const char* at = bytes.constData();
    if (take<quint32>(at + 8) != Version)
        return fail("a recovery copy of another version");
    const quint8 encoding = take<quint8>(at + 12);
    const quint8 lineEnding = take<quint8>(at + 13);
    const qint64 caret = take<qint64>(at + 16);
    const quint32 pathBytes = take<quint32>(at + 24);
    const quint64 textUnits = take<quint64>(at + 32);
    const quint8 stampState = take<quint8>(at + 40);
    if (encoding > TextFormat::Latin1 || lineEnding > TextFormat::CR || take<quint16>(at + 14) != 0
        || take<quint32>(at + 28) != 0 || pathBytes > MaxPathBytes || textUnits > MaxTextUnits
        || stampState > FileStamp::Present || take<quint8>(at + 41) != 0
        || take<quint16>(at + 42) != 0 || take<quint32>(at + 44) != 0)
        return fail("a damaged recovery copy");
    if (quint64(bytes.size()) != HeaderBytes + pathBytes + 2 * textUnits + HashBytes)
        return fail("a recovery copy of the wrong length");
    const qsizetype hashAt = bytes.size() - HashBytes;
    if (QCryptographicHash::hash(QByteArrayView(at, hashAt), QCryptographicHash::Sha1)
        != QByteArrayView(at + hashAt, HashBytes))
        return fail("a damaged recovery copy");
    if (caret < 0 || quint64(caret) > textUnits)
        return fail("a damaged recovery copy");
    const QByteArray path(at + HeaderBytes, pathBytes);
    const QString file = QString::fromUtf8(path);
    if (file.toUtf8() != path || (!file.isEmpty() && !QDir::isAbsolutePath(file)))
        return fail("a damaged recovery copy");

    document->file = file;
    document->format.encoding = TextFormat::Encoding(encoding);
    document->format.lineEnding = TextFormat::LineEnding(lineEnding);
    document->caret = caret;
    document->stamp.state = FileStamp::State(stampState);
    document->stamp.device = take<quint64>(at + 48);
    document->stamp.inode = take<quint64>(at + 56);
    document->stamp.size = take<qint64>(at + 64);
    document->stamp.modifiedNs = take<qint64>(at + 72);
    document->text.resize(qsizetype(textUnits));
    qFromLittleEndian<quint16>(at + HeaderBytes + pathBytes, qsizetype(textUnits),
                               document->text.data());
    return true;
}
