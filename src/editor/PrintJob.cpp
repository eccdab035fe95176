#include "editor/PrintJob.h"

#include "base/ModalSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

    Descriptor dir;
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0)
        return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                        .arg(m_folder, systemError(errno)));
    Descriptor file;
    file.fd = ::openat(dir.fd, fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
        fail(tr("Printing failed: the print command lpr did not end normally within %1 seconds.")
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
    if (m_folder.isEmpty())
        return;
    // Only what the job made: its file, then its folder, never following a link.
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray file = folder + '/' + fileName;
    ::unlink(file.constData());
    ::rmdir(folder.constData());
    m_folder.clear();
}

QString PrintJob::reasonFrom(const QByteArray& errorOutput)
{
    const QString all = QString::fromLocal8Bit(errorOutput);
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
