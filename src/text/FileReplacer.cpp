// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/FileReplacer.h"

#include <QLocale>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Attributes = QList<QPair<QByteArray, QByteArray>>;

QString tr(const char* text)
{
    return QCoreApplication::translate("FileReplacer", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Closes fd; false (errno set) if closing reported that written data was lost.
// The descriptor is gone either way; an interrupted close has still closed it.
bool closeReporting(int& fd)
{
    const int result = ::close(fd);
    fd = -1;
    return result == 0 || errno == EINTR;
}

// The file a path names, its symbolic links followed (to a depth where the kernel
// would give up too), so that the link stays and the file it names gets the bytes.
// A link to nothing leads to the name it points at, where the file is then made.
QByteArray followLinks(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t got = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (got <= 0 || got >= target.size())
            return path;
        target.truncate(got);
        if (target.startsWith('/')) {
            path = target;
        } else {
            const qsizetype slash = path.lastIndexOf('/');
            path = slash < 0 ? target : path.left(slash + 1) + target;
        }
    }
    return path;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A new file beside the old one, under a hidden name no other file has; -1 with
// errno set when the folder takes none.
int createBeside(const QByteArray& target, mode_t mode, QByteArray* made)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Room for the dot and the ending within the longest name a folder takes.
    const QByteArray stem = folderOf(target) + "/." + nameOf(target).left(200) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Reads every extended attribute through list and get (a path's or a descriptor's).
// A file system without them has none. ACLs are among them (system.posix_acl_access).
template <typename List, typename Get>
bool readAttributes(List list, Get get, Attributes* out)
{
    out->clear();
    QByteArray names;
    for (int attempt = 0;; ++attempt) {
        ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.resize(size);
        if (size == 0)
            break;
        size = list(names.data(), size_t(size));
        if (size >= 0) {
            names.resize(size);
            break;
        }
        if (errno != ERANGE || attempt == 8)
            return false;   // ERANGE: one was added meanwhile
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (int attempt = 0;; ++attempt) {
            ssize_t size = get(name.constData(), nullptr, 0);
            if (size < 0 && errno == ENODATA)
                break;   // removed meanwhile
            if (size < 0)
                return false;
            value.resize(size);
            size = get(name.constData(), size == 0 ? nullptr : value.data(), size_t(size));
            if (size >= 0) {
                value.resize(size);
                out->append({name, value});
                break;
            }
            if (errno != ERANGE || attempt == 8)
                return false;
        }
    }
    std::sort(out->begin(), out->end());
    return true;
}

bool pathAttributes(const QByteArray& path, Attributes* out)
{
    const char* p = path.constData();
    return readAttributes([p](char* list, size_t size) { return ::listxattr(p, list, size); },
                          [p](const char* name, void* value, size_t size) {
                              return ::getxattr(p, name, value, size);
                          },
                          out);
}

bool fileAttributes(int fd, Attributes* out)
{
    return readAttributes([fd](char* list, size_t size) { return ::flistxattr(fd, list, size); },
                          [fd](const char* name, void* value, size_t size) {
                              return ::fgetxattr(fd, name, value, size);
                          },
                          out);
}

const QByteArray* valueOf(const Attributes& attributes, const QByteArray& name)
{
    for (const auto& attribute : attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

// Gives the file open on fd the owner, group, mode and extended attributes of old,
// and answers whether it now has exactly those. The owner goes first, since a
// change of owner clears the set-id bits; the mode last, since setting an ACL sets
// the permission bits it covers. A value the file already has (a security label
// it was born with) is not set again.
bool carry(int fd, const struct stat& old, const Attributes& attributes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid)
        && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    Attributes now;
    if (!fileAttributes(fd, &now))
        return false;
    for (const auto& attribute : now) {
        if (!valueOf(attributes, attribute.first)
            && ::fremovexattr(fd, attribute.first.constData()) != 0 && errno != ENODATA)
            return false;
    }
    for (const auto& attribute : attributes) {
        const QByteArray* has = valueOf(now, attribute.first);
        if ((!has || *has != attribute.second)
            && ::fsetxattr(fd, attribute.first.constData(), attribute.second.constData(),
                           size_t(attribute.second.size()), 0) != 0)
            return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    // The kernel may quietly drop a bit it does not let this user set (set-group-ID
    // for a group the user is not in): only what is there counts.
    if (::fstat(fd, &st) != 0 || st.st_uid != old.st_uid || st.st_gid != old.st_gid
        || (st.st_mode & 07777) != (old.st_mode & 07777))
        return false;
    return fileAttributes(fd, &now) && now == attributes;
}

bool writeAll(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        size -= put;
        offset += put;
    }
    return true;
}

// Copies size bytes from one descriptor to another, both from their start.
bool copyBytes(int from, int to, qint64 size)
{
    QByteArray buffer(qint64(1) << 20, Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < size) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(qMin<qint64>(buffer.size(), size - offset)),
                                    off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;   // shorter than it was a moment ago
            return false;
        }
        if (!writeAll(to, buffer.constData(), got, offset))
            return false;
        offset += got;
    }
    return true;
}

// A private folder for safety copies: made 0700 if missing, and used only if it
// is a real folder of this user's that nobody else may look into.
int openPrivateFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The inode flags (chattr's letters) a new file must be given to be what the old
// one was, and which its owner may set: no dump (d), no access time (A),
// synchronous (S), journalled data (j), no copy on write (C), and the like. What the
// file system decides for itself (extents, inline data, encryption) is not among
// them, and neither are immutable and append-only: such a file is not written.
constexpr int CarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL
                             | FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL
                             | FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

// The inode flags of the file open on fd; a file system that keeps none has none.
bool inodeFlags(int fd, int* flags)
{
    *flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, flags) == 0)
        return true;
    return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL;
}

// The inode flags of the file at path, opened without following a last link (path
// has its links followed already); false when they cannot be read.
bool pathFlags(const QByteArray& path, int* flags)
{
    int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES)   // a file one may write but not read
        fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool read = inodeFlags(fd, flags);
    ::close(fd);
    return read;
}

// Gives the new file open on fd the carried flags of the old one, as chattr would
// (the flags the file system keeps for itself stay), and answers whether it has
// them now. Set before any byte is written: some (no copy on write) only take on
// an empty file. A new file may also have inherited flags from its folder that
// the old one did not have: those go.
bool carryFlags(int fd, int old)
{
    int now = 0;
    if (!inodeFlags(fd, &now))
        return false;
    if ((now & CarriedFlags) == (old & CarriedFlags))
        return true;
    int wanted = (now & ~CarriedFlags) | (old & CarriedFlags);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0)
        return false;
    return inodeFlags(fd, &now) && (now & CarriedFlags) == (old & CarriedFlags);
}

// The longest name folder (open on dir, named folderPath) takes for a file, so
// that the file's path stays within PATH_MAX too.
qsizetype longestName(int dir, const QByteArray& folderPath)
{
    long nameMax = ::fpathconf(dir, _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const qsizetype pathRoom = PATH_MAX - 1 - folderPath.size() - 1;   // the slash and the NUL
    return qMin<qsizetype>(qsizetype(nameMax), pathRoom);
}

// The first length bytes of name, or fewer so as not to end inside a UTF-8
// sequence: a name readable before stays readable.
QByteArray cutName(const QByteArray& name, qsizetype length)
{
    if (length >= name.size())
        return name;
    if (length <= 0)
        return QByteArray();
    qsizetype cut = length;
    // Back to the first byte of the sequence the cut falls in (at most three back).
    for (int back = 0; back < 3 && cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    if ((uchar(name[cut]) & 0xC0) == 0x80)
        cut = length;   // not UTF-8 at all: any cut is as good
    return name.left(cut);
}

// The name a safety copy of the file named fileName gets, as the files kept of
// closed windows are named: the document, the time and, for a second copy in the
// same second, a number; then the document's suffix. Within maxLength bytes: a
// long stem is shortened (never inside a character), and a suffix that leaves no
// room for a stem goes. Empty when even the time does not fit.
QByteArray copyName(const QByteArray& fileName, int number, qsizetype maxLength)
{
    // The stem and suffix as Qt splits them: at the last dot, but not at a leading one.
    QByteArray stem = fileName;
    QByteArray suffix;
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot > 0) {
        stem = fileName.left(dot);
        if (dot + 1 < fileName.size())
            suffix = fileName.mid(dot);
    }
    QByteArray tail = ' ' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")).toLatin1();
    if (number > 1)
        tail += " (" + QByteArray::number(number) + ')';
    // A stem of a few characters at least, before a suffix is kept.
    constexpr qsizetype LeastStem = 16;
    if (stem.size() + tail.size() + suffix.size() > maxLength
        && qMin<qsizetype>(stem.size(), LeastStem) + tail.size() + suffix.size() > maxLength) {
        stem = fileName;
        suffix.clear();
    }
    const qsizetype room = maxLength - tail.size() - suffix.size();
    if (room < 1)
        return QByteArray();
    return cutName(stem, room) + tail + suffix;
}

} // namespace

FileReplacer::FileReplacer(const QString& path) : m_path(path) {}

FileReplacer::~FileReplacer()
{
    if (m_way != Way::None)
        cancel();
}

QString FileReplacer::safetyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/Safety copies");
}

bool FileReplacer::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

bool FileReplacer::open()
{
    m_error.clear();
    m_aftermath.clear();
    m_keptCopy.clear();
    const QByteArray native = QFile::encodeName(m_path);
    if (native.isEmpty())
        return fail(systemError(ENOENT));
    m_target = followLinks(native);

    struct stat st;
    if (::stat(m_target.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(systemError(errno));
        // A new file: made whole beside its name and renamed into place, with the
        // permissions (umask, a folder's default ACL) any new file gets there.
        m_existed = false;
        m_fd = createBeside(m_target, 0666, &m_temporary);
        if (m_fd < 0) {
            const int error = errno;
            if (error == EACCES || error == EPERM || error == EROFS)
                return fail(tr("the folder \"%1\" does not let you create files in it (%2). "
                               "Use Save As to save it in another folder")
                                .arg(QFile::decodeName(folderOf(m_target)), systemError(error)));
            return fail(systemError(error));
        }
        m_way = Way::Replace;
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return fail(tr("it is not a regular file"));
    // A file this user may not write is not written, even where replacing it would
    // be allowed: its read-only mode is its owner's word.
    if (::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == EACCES && st.st_uid == ::geteuid())
            return fail(tr("it is read-only (%1). Use Save As to save it under another "
                           "name, or make it writable first")
                            .arg(systemError(error)));
        if (error == EACCES)
            return fail(tr("you do not have permission to write to it (%1). "
                           "Use Save As to save it under another name or in another folder")
                            .arg(systemError(error)));
        if (error == EROFS)
            return fail(tr("it is on a read-only file system (%1). "
                           "Use Save As to save it somewhere else")
                            .arg(systemError(error)));
        return fail(systemError(error));
    }
    m_existed = true;
    m_old = st;
    if (tryReplace(st))
        return true;
    return openInPlace(st);
}

// A fresh file replaces the old one only if it can be everything the old one was
// but its bytes: one name (a second hard link would keep the old bytes), the same
// owner and group, the same mode, the same extended attributes and inode flags;
// and only if the folder takes a new file.
bool FileReplacer::tryReplace(const struct stat& old)
{
    if (old.st_nlink != 1)
        return false;
    if (!pathAttributes(m_target, &m_attributes))
        return false;
    int flags = 0;
    if (!pathFlags(m_target, &flags))
        return false;
    m_fd = createBeside(m_target, 0600, &m_temporary);
    if (m_fd < 0)
        return false;
    // The flags first, while the new file is still this user's and still empty.
    if (!carryFlags(m_fd, flags) || !carry(m_fd, old, m_attributes)) {
        removeTemporary();
        return false;
    }
    m_way = Way::Replace;
    return true;
}

bool FileReplacer::openInPlace(const struct stat& old)
{
    pathAttributes(m_target, &m_attributes);   // put back after writing, where it can
    m_fd = ::open(m_target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0)
        return fail(systemError(errno));
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || st.st_dev != old.st_dev || st.st_ino != old.st_ino) {
        closeQuietly(m_fd);
        return fail(tr("it was replaced while it was being saved"));
    }
    if (!makeSafetyCopy()) {
        closeQuietly(m_fd);
        return false;
    }
    m_way = Way::InPlace;
    return true;
}

// Copies the old bytes to a private file of their own, on disk before the old file
// is touched: into the safety folder, or a private folder made in the temporary
// folder when that one cannot take it.
bool FileReplacer::makeSafetyCopy()
{
    int source = ::open(m_target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (source < 0 || ::fstat(source, &st) != 0) {
        const int error = errno;
        closeQuietly(source);
        return fail(tr("no safety copy of its present content could be made (%1), so it was "
                       "left as it was").arg(systemError(error)));
    }
    if (st.st_dev != m_old.st_dev || st.st_ino != m_old.st_ino) {
        ::close(source);
        return fail(tr("it was replaced while it was being saved"));
    }
    m_old = st;

    int error = 0;
    for (int place = 0; place < 2; ++place) {
        QByteArray folder;
        if (place == 0) {
            const QString data = safetyFolder();
            QDir().mkpath(QFileInfo(data).absolutePath());
            folder = QFile::encodeName(data);
        } else {
            folder = QFile::encodeName(QDir::tempPath()) + "/vorlen-safety-XXXXXX";
            if (!::mkdtemp(folder.data())) {
                error = errno;
                continue;
            }
        }
        const int dir = openPrivateFolder(folder);
        if (dir < 0) {
            error = errno;
            if (place == 1)
                ::rmdir(folder.constData());
            continue;
        }
        QByteArray name;
        int copy = -1;
        const qsizetype maxLength = longestName(dir, folder);
        for (int number = 1; number < 100 && copy < 0; ++number) {
            name = copyName(nameOf(m_target), number, maxLength);
            if (name.isEmpty()) {
                errno = ENAMETOOLONG;
                break;
            }
            copy = ::openat(dir, name.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (copy < 0 && errno != EEXIST)
                break;
        }
        if (copy < 0) {
            error = errno;
        } else if (!copyBytes(source, copy, qint64(st.st_size)) || ::fsync(copy) != 0) {
            error = errno;
            ::close(copy);
            copy = -1;
            ::unlinkat(dir, name.constData(), 0);
        }
        ::close(dir);
        if (copy < 0) {
            if (place == 1)
                ::rmdir(folder.constData());
            continue;
        }
        ::close(source);
        m_safetyFd = copy;
        m_safety = folder + '/' + name;
        m_safetyFolder = place == 1 ? folder : QByteArray();
        return true;
    }
    ::close(source);
    return fail(tr("no safety copy of its present content could be made (%1), so it was "
                   "left as it was").arg(systemError(error)));
}

QString FileReplacer::shortText(qint64 held, qint64 written)
{
    return tr("the new file holds %1 bytes where %2 were written")
        .arg(QLocale::c().toString(held), QLocale::c().toString(written));
}

bool FileReplacer::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return fail(systemError(EBADF));
    if (m_way == Way::InPlace)
        m_touched = true;
    while (size > 0) {
        const ssize_t put = ::write(m_fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return fail(systemError(errno));
        if (put == 0)
            return fail(tr("only part of it could be written"));
        data += put;
        size -= put;
        m_written += put;
    }
    return true;
}

bool FileReplacer::commit(struct stat* left)
{
    struct stat st;
    switch (m_way) {
    case Way::None:
        return fail(systemError(EBADF));
    case Way::Replace: {
        // Writing may have cleared what only its owner's privileges keep (set-id
        // bits, file capabilities): given again, and checked, before the rename.
        if (m_existed && !carry(m_fd, m_old, m_attributes)) {
            removeTemporary();
            return fail(tr("its owner, permissions or attributes could not be kept"));
        }
        if (::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0 || !closeReporting(m_fd)) {
            const int error = errno;
            removeTemporary();
            return fail(systemError(error));
        }
        // The new file takes the old one's place only holding every byte written.
        if (qint64(st.st_size) != m_written) {
            removeTemporary();
            return fail(shortText(st.st_size, m_written));
        }
        if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
            const int error = errno;
            removeTemporary();
            return fail(systemError(error));
        }
        m_temporary.clear();
        break;
    }
    case Way::InPlace: {
        if (::ftruncate(m_fd, off_t(m_written)) != 0) {
            const int error = errno;
            cancel();
            return fail(systemError(error));
        }
        // What writing cleared is given back where this user can (the owner).
        if (::fstat(m_fd, &st) == 0 && (st.st_mode & 07777) != (m_old.st_mode & 07777))
            ::fchmod(m_fd, m_old.st_mode & 07777);
        Attributes now;
        if (fileAttributes(m_fd, &now) && now != m_attributes) {
            for (const auto& attribute : m_attributes) {
                if (!valueOf(now, attribute.first))
                    ::fsetxattr(m_fd, attribute.first.constData(), attribute.second.constData(),
                                size_t(attribute.second.size()), 0);
            }
        }
        if (::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0) {
            const int error = errno;
            cancel();
            return fail(systemError(error));
        }
        if (qint64(st.st_size) != m_written) {
            const qint64 size = st.st_size;
            cancel();
            return fail(shortText(size, m_written));
        }
        // A close that reports lost data (a network file system writes back then)
        // fails the save too: the old bytes are put back through a second
        // descriptor, since the first is gone either way.
        int spare = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (!closeReporting(m_fd)) {
            const int error = errno;
            m_fd = spare;
            cancel();
            return fail(systemError(error));
        }
        closeQuietly(spare);
        dropSafetyCopy();
        break;
    }
    }
    m_way = Way::None;
    if (left)
        *left = st;
    return true;
}

void FileReplacer::cancel()
{
    switch (m_way) {
    case Way::None:
        return;
    case Way::Replace:
        removeTemporary();
        break;
    case Way::InPlace:
        if (m_touched) {
            const bool back = putBack();
            m_restored = back;
            m_keptCopy = QFile::decodeName(m_safety);
            m_aftermath = back ? tr("The file was put back as it was; a copy of its earlier "
                                    "content is kept in \"%1\".").arg(m_keptCopy)
                               : tr("The file may now be incomplete: its earlier content is "
                                    "kept in \"%1\".").arg(m_keptCopy);
            closeQuietly(m_safetyFd);
        } else {
            dropSafetyCopy();
        }
        closeQuietly(m_fd);
        break;
    }
    m_way = Way::None;
}

// Writes the old bytes back over what a failed write left, from the safety copy.
bool FileReplacer::putBack()
{
    bool back = copyBytes(m_safetyFd, m_fd, qint64(m_old.st_size));
    back = ::ftruncate(m_fd, m_old.st_size) == 0 && back;
    struct stat st;
    if (::fstat(m_fd, &st) == 0 && (st.st_mode & 07777) != (m_old.st_mode & 07777))
        ::fchmod(m_fd, m_old.st_mode & 07777);
    return ::fsync(m_fd) == 0 && back;
}

void FileReplacer::dropSafetyCopy()
{
    closeQuietly(m_safetyFd);
    if (!m_safety.isEmpty())
        ::unlink(m_safety.constData());
    if (!m_safetyFolder.isEmpty())
        ::rmdir(m_safetyFolder.constData());
    m_safety.clear();
    m_safetyFolder.clear();
}

void FileReplacer::removeTemporary()
{
    m_way = Way::None;
    closeQuietly(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}
