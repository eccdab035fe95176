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

QString tr(const char* text)
{
    return QCoreApplication::translate("PrintJob", text);
}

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

} // namespace

PrintJob::PrintJob(const QString& folderName, const QString& tempRoot)
{
    const QString root = tempRoot.isEmpty() ? QDir::tempPath() : tempRoot;
    m_folder = QDir::cleanPath(root + QLatin1Char('/') + folderName);
}

QString PrintJob::filePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(fileName);
}

bool PrintJob::print(const QString& text)
{
    if (writeFile(text) && runPrintCommand())
        return true;
    ModalSeam::current().message(m_error);
    return false;
}

bool PrintJob::fail(const QString& message)
{
    m_error = message;
    return false;
}

bool PrintJob::writeFile(const QString& text)
{
    const QByteArray folder = QFile::encodeName(m_folder);
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                            .arg(m_folder, systemError(errno)));
        // Owner-only from the start; if someone else creates it first, the checks
        // below see their folder and refuse it.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return fail(tr("Printing failed: the folder %1 could not be created (%2).")
                            .arg(m_folder, systemError(errno)));
        if (::lstat(folder.constData(), &st) != 0)
            return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                            .arg(m_folder, systemError(errno)));
    }
    if (S_ISLNK(st.st_mode))
        return fail(tr("Printing was refused: %1 is a symbolic link, not a folder.").arg(m_folder));
    if (!S_ISDIR(st.st_mode))
        return fail(tr("Printing was refused: %1 is not a folder.").arg(m_folder));

    // The checks that count are made on the opened folder, so that nothing swapped
    // in after the look above can be written through.
    Descriptor dir;
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0)
        return fail(tr("Printing failed: the folder %1 cannot be used (%2).")
                        .arg(m_folder, systemError(errno)));
    if (st.st_uid != ::geteuid())
        return fail(tr("Printing was refused: the folder %1 belongs to another user.").arg(m_folder));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(tr("Printing was refused: other users can change the folder %1.").arg(m_folder));

    // No truncation before the file is known to be ours: O_TRUNC would already
    // empty a file that someone linked there.
    Descriptor file;
    file.fd = ::openat(dir.fd, fileName,
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        if (errno == ELOOP)
            return fail(tr("Printing was refused: %1 is a symbolic link.").arg(filePath()));
        return fail(tr("Printing failed: %1 could not be created (%2).")
                        .arg(filePath(), systemError(errno)));
    }
    if (::fstat(file.fd, &st) != 0)
        return fail(tr("Printing failed: %1 could not be written (%2).")
                        .arg(filePath(), systemError(errno)));
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return fail(tr("Printing was refused: %1 is not a plain file of yours.").arg(filePath()));
    if (::ftruncate(file.fd, 0) != 0)
        return fail(tr("Printing failed: %1 could not be written (%2).")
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

bool PrintJob::runPrintCommand()
{
    const ModalSeam::CommandResult result = ModalSeam::current().runCommand(
        QStringLiteral("lpr"), {filePath()}, m_timeoutMs);
    if (!result.started)
        return fail(tr("Printing failed: the print command lpr could not be run."));
    if (!result.finished)
        return fail(tr("Printing failed: the print command lpr did not end normally within %1 seconds.")
                        .arg(m_timeoutMs / 1000));
    if (result.exitCode != 0)
        return fail(tr("Printing failed: the print command lpr reported an error (exit status %1).")
                        .arg(result.exitCode));
    return true;
}
