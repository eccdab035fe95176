// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fails, for tests: loaded with LD_PRELOAD (see ChildCase.h), it acts
// on files below the folder VORLEN_DISK_FAULT_FOLDER names, and only while
// VORLEN_DISK_FAULT says what goes wrong:
//   fsync        fsync and fdatasync fail with EIO
//   close        close lets the descriptor go but reports EIO (as NFS can)
//   short-write  each write takes at most half of what it is given
// Everything else goes on to the next library (the C library, or the address
// sanitizer's own wrapper of it).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The same function in the next library that has it.
template<typename Function>
Function* next(Function*, const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// Whether fault is the one asked for, and fd a file below the folder.
bool hits(int fd, const char* fault)
{
    const char* wanted = std::getenv("VORLEN_DISK_FAULT");
    const char* folder = std::getenv("VORLEN_DISK_FAULT_FOLDER");
    if (!wanted || !folder || std::strcmp(wanted, fault) != 0)
        return false;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const size_t prefix = std::strlen(folder);
    return std::strncmp(path, folder, prefix) == 0 && path[prefix] == '/';
}

} // namespace

extern "C" {

// Found by the tests with dlsym(): the shim is loaded.
__attribute__((visibility("default"))) int vorlen_disk_faults = 1;

__attribute__((visibility("default"))) int fsync(int fd)
{
    static auto real = next(&::fsync, "fsync");
    if (hits(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static auto real = next(&::fdatasync, "fdatasync");
    if (hits(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int close(int fd)
{
    static auto real = next(&::close, "close");
    const bool fails = hits(fd, "close");
    const int result = real(fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return result;
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    static auto real = next(&::write, "write");
    if (size > 1 && hits(fd, "short-write"))
        size /= 2;
    return real(fd, data, size);
}

} // extern "C"
