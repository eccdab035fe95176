// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PrintJob.h"

#include "base/ModalSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char fileName[] = "printout.txt";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when the scope ends, whichever way it ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Characters a message must not show as they are: controls (an escape sequence
// would be shown as garbage), and the invisible ones that reorder or hide text.
bool unfit(QChar c)
{
    if (c == u'\t')
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format
           || category == QChar::Other_NotAssigned;
}

// The text without its escape sequences, whole: a control sequence (ESC [ or
// CSI, its parameters and final character: colours, cursor moves), a control
// string (ESC ] or OSC, and DCS, SOS, PM, APC, up to BEL or the string
// terminator: titles, links) and the short ESC sequences (a character set, a
// keypad mode). An unended string is dropped to the end of the text.
QString withoutEscapes(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < size ? text.at(k).unicode() : char16_t(0); };
    while (i < size) {
        char16_t c = text.at(i).unicode();
        // The 7-bit forms: ESC and a character from @ to _ stands for a C1 control.
        bool sevenBit = false;
        if (c == 0x1B && at(i + 1) >= 0x40 && at(i + 1) <= 0x5F) {
            c = char16_t(at(i + 1) + 0x40);
            sevenBit = true;
        }
        if (c == 0x9B) {   // CSI: parameters, intermediates, one final character
            i += sevenBit ? 2 : 1;
            while (i < size && at(i) >= 0x30 && at(i) <= 0x3F)
                ++i;
            while (i < size && at(i) >= 0x20 && at(i) <= 0x2F)
                ++i;
            if (i < size && at(i) >= 0x40 && at(i) <= 0x7E)
                ++i;
            continue;
        }
        if (c == 0x9D || c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F) {   // OSC, DCS, SOS, PM, APC
            i += sevenBit ? 2 : 1;
            while (i < size) {
                if (at(i) == 0x07 || at(i) == 0x9C) {
                    ++i;
                    break;
                }
                if (at(i) == 0x1B && at(i + 1) == u'\\') {
                    i += 2;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (sevenBit) {   // another C1 control written as ESC and a character
            i += 2;
            continue;
        }
        if (c == 0x1B) {   // ESC, intermediates, a final character
            ++i;
            while (i < size && at(i) >= 0x20 && at(i) <= 0x2F)
                ++i;
            if (i < size && at(i) >= 0x30 && at(i) <= 0x7E)
                ++i;
            continue;
        }
        kept += text.at(i);
        ++i;
    }
    return kept;
}

// The arguments of process pid (its command line), or nothing when it cannot be
// read or the process belongs to another user.
QList<QByteArray> argumentsOfOwnProcess(const QByteArray& pid)
{
    const QByteArray proc = "/proc/" + pid;
    struct stat st;
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::geteuid())
        return {};
    QFile cmdline(QFile::decodeName(proc + "/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> arguments = cmdline.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Ends the lpr each of files (a job's file, as its job gave it to lpr) was given
// to: a process of this user that has the file among its arguments and leads a
// process group of its own, as the command runner starts it; the group goes with
// it, so whatever lpr started goes too.
void endCommandsOf(const QList<QByteArray>& files)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        const QByteArray pid(entry->d_name);
        bool number = false;
        const pid_t id = pid_t(pid.toInt(&number));
        if (!number || id <= 1 || id == ::getpid())
            continue;
        const QList<QByteArray> arguments = argumentsOfOwnProcess(pid);
        bool names = false;
        for (qsizetype k = 1; k < arguments.size() && !names; ++k)
            names = files.contains(arguments.at(k));
        if (names && ::getpgid(id) == id)
            ::kill(-id, SIGKILL);
    }
    ::closedir(proc);
}

} // namespace

PrintJob::PrintJob(const QString& folderName, const QString& tempRoot, QObject* parent)
    : QObject(parent),
      m_root(tempRoot.isEmpty() ? QDir::tempPath() : tempRoot),
      m_name(folderName)
{
}

PrintJob::~PrintJob()
{
    // lpr first: it may still be reading the file.
    m_running.reset();
    removeFolder();
}

PrintJob* PrintJob::print(const QString& folderName, const QString& text)
{
    auto* job = new PrintJob(folderName, QString(), QCoreApplication::instance());
    connect(job, &PrintJob::finished, job, &QObject::deleteLater);
    if (job->start(text))
        return job;
    delete job;
    return nullptr;
}

QString PrintJob::filePath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + QLatin1String(fileName);
}

bool PrintJob::fail(const QString& message)
{
    m_error = message;
    return false;
}

bool PrintJob::start(const QString& text)
{
    if (m_running || !m_folder.isEmpty())
        return false;   // one text per job
    m_error.clear();
    if (!writeFile(text)) {
        removeFolder();
        ModalSeam::current().message(m_error);
        return false;
    }
    m_running = std::make_unique<QObject>();
    ModalSeam::current().startCommand(
        QStringLiteral("lpr"), {filePath()}, m_timeoutMs, m_running.get(),
        [this](const ModalSeam::CommandResult& result) {
            // The message waits for the event loop: a message box must not run
            // inside the process's own report of its end.
            QMetaObject::invokeMethod(
                this, [this, result] { commandEnded(result); }, Qt::QueuedConnection);
        });
    return true;
}

bool PrintJob::writeFile(const QString& text)
{
    // A new folder with a name of its own, made for its owner only (mkdtemp makes
    // it 0700): whatever stands below the temporary folder, nobody else can put
    // anything in it or have made it first.
    const QString pattern = QDir::cleanPath(m_root + QLatin1Char('/') + m_name) + QStringLiteral("-XXXXXX");
    QByteArray folder = QFile::encodeName(pattern);
    if (!::mkdtemp(folder.data()))
        return fail(tr("Printing failed: the folder %1 could not be created (%2).")
                        .arg(pattern, systemError(errno)));
    m_folder = QFile::decodeName(folder);

    // Locked for the job's life. A start that clears up after killed editors
    // takes the lock of a folder nobody holds and removes the folder: should that
    // happen to this one before it was locked, it is gone, and the job says so.
    m_folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0)
        return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                        .arg(m_folder, systemError(errno)));
    struct stat st;
    if (::flock(m_folderFd, LOCK_EX) != 0 || ::fstat(m_folderFd, &st) != 0)
        return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                        .arg(m_folder, systemError(errno)));
    if (st.st_nlink == 0)
        return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                        .arg(m_folder, systemError(ENOENT)));
    Descriptor file;
    file.fd = ::openat(m_folderFd, fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0)
        return fail(tr("Printing failed: %1 could not be created (%2).")
                        .arg(filePath(), systemError(errno)));

    const QByteArray bytes = text.toUtf8();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(tr("Printing failed: %1 could not be written (%2).")
                            .arg(filePath(), systemError(errno)));
        }
        data += written;
        left -= written;
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return fail(tr("Printing failed: %1 could not be written (%2).")
                        .arg(filePath(), systemError(errno)));
    return true;
}

void PrintJob::commandEnded(const ModalSeam::CommandResult& result)
{
    m_running.reset();
    removeFolder();
    const QString reason = reasonFrom(result.errorOutput);
    bool printed = false;
    if (!result.started)
        fail(tr("Printing failed: the print command lpr could not be run."));
    else if (!result.finished)
        fail(m_timeoutMs / 1000 == 1
                 ? tr("Printing failed: the print command lpr did not end normally within 1 second.")
                 : tr("Printing failed: the print command lpr did not end normally within %1 seconds.")
                       .arg(m_timeoutMs / 1000));
    else if (result.exitCode != 0)
        fail(tr("Printing failed: the print command lpr reported an error (exit status %1).")
                 .arg(result.exitCode));
    else
        printed = true;
    if (!printed)
        ModalSeam::current().message(m_error, reason);
    emit finished(printed);
}

void PrintJob::removeFolder()
{
    if (!m_folder.isEmpty()) {
        // Only what the job made: its file, then its folder, never following a link.
        const QByteArray folder = QFile::encodeName(m_folder);
        const QByteArray file = folder + '/' + fileName;
        ::unlink(file.constData());
        ::rmdir(folder.constData());
        m_folder.clear();
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);   // and with it the lock
    m_folderFd = -1;
}

int PrintJob::cancelRunning()
{
    int cancelled = 0;
    const QList<PrintJob*> jobs = QCoreApplication::instance()->findChildren<PrintJob*>(
        QString(), Qt::FindDirectChildrenOnly);
    for (PrintJob* job : jobs) {
        if (!job->isRunning())
            continue;
        job->m_running.reset();
        job->removeFolder();
        ++cancelled;
        emit job->finished(false);
    }
    return cancelled;
}

void PrintJob::removeLeftBehind(const QStringList& folderNames, const QString& tempRoot)
{
    const QString root = QDir::cleanPath(tempRoot.isEmpty() ? QDir::tempPath() : tempRoot);
    QStringList patterns;
    for (const QString& name : folderNames)
        patterns << QRegularExpression::escape(name);
    // The names mkdtemp gives a job's folder.
    const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(%1)-[A-Za-z0-9]{6}").arg(patterns.join(QLatin1Char('|')))));
    QDir rootDir(root);
    const QStringList names = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    struct Left {
        QByteArray folder;
        int fd;
    };
    QList<Left> left;
    for (const QString& name : names) {
        if (!form.match(name).hasMatch())
            continue;
        const QByteArray folder = QFile::encodeName(rootDir.filePath(name));
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // This user's, made as a job makes it, held by no running editor.
        struct stat st;
        bool dead = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0
                    && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Holding the job's file and nothing else.
        if (dead) {
            bool file = false;
            const int listed = ::dup(fd);
            DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
            if (!dir) {
                if (listed >= 0)
                    ::close(listed);
                dead = false;
            } else {
                while (const dirent* entry = ::readdir(dir)) {
                    if (qstrcmp(entry->d_name, fileName) == 0)
                        file = true;
                    else if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                        dead = false;
                }
                ::closedir(dir);
            }
            dead = dead && file;
        }
        if (dead)
            left.append({folder, fd});
        else
            ::close(fd);
    }
    if (left.isEmpty())
        return;
    // lpr first, while it may still be reading the file.
    QList<QByteArray> files;
    for (const Left& job : std::as_const(left))
        files << job.folder + '/' + fileName;
    endCommandsOf(files);
    for (const Left& job : std::as_const(left)) {
        ::unlinkat(job.fd, fileName, 0);
        ::rmdir(job.folder.constData());
        ::close(job.fd);
    }
}

QString PrintJob::reasonFrom(const QByteArray& errorOutput)
{
    const QString all = withoutEscapes(QString::fromLocal8Bit(errorOutput));
    QStringList lines;
    bool cut = false;
    for (const QString& raw : all.split(QLatin1Char('\n'))) {
        QString line;
        line.reserve(raw.size());
        for (const QChar c : raw)
            line += unfit(c) ? QChar(u' ') : c;
        line = line.simplified();
        if (line.isEmpty())
            continue;
        if (lines.size() == ReasonLines) {
            cut = true;
            break;
        }
        lines << line;
    }
    QString reason = lines.join(QLatin1Char('\n'));
    if (reason.size() > ReasonChars) {
        reason.truncate(ReasonChars);
        // Not half a surrogate pair.
        if (reason.back().isHighSurrogate())
            reason.chop(1);
        cut = true;
    }
    if (cut)
        reason += QChar(0x2026);   // …
    return reason;
}
