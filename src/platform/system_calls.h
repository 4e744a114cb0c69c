// The system calls that file access goes through. Tests replace an entry to
// make any call of a conversion fail on demand, or to act at the moment it is
// made (an editor saving a file meanwhile); everything else in the program
// calls these and never the libc functions directly.
//
// On Windows the entries keep these shapes over Win32 (system_calls_win32.cpp):
// a descriptor is a C runtime descriptor that owns a Win32 handle, paths are
// UTF-8, errors are errno values. `stat` fills what Windows has (type, size,
// whole-second date, links, volume; no usable inode: ask `fileState`);
// `utimensat` sets the named file's last-write time from times[1] (the folder
// descriptor and the flags are not looked at); `rename` replaces the target
// in one step, on disk when it returns; `fchown` does nothing; `fchmod` sets
// or clears the read-only attribute; `renameExchange` fails with ENOSYS;
// `freeSpace` is what GetDiskFreeSpaceEx gives the caller.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#ifdef _WIN32
// The POSIX names the seam's shapes use, where the Windows C runtime lacks them.
typedef unsigned int uid_t;
typedef unsigned int gid_t;
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0  // links are refused before a file is opened (followOwnLinks)
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // opening a file never waits on Windows
#endif
#endif

namespace seamwell {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*stat)(const char* path, struct stat* info);
    int (*lstat)(const char* path, struct stat* info);
    int (*fstat)(int fd, struct stat* info);
    int (*access)(const char* path, int mode);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsync)(int fd);
    int (*utimensat)(int dirfd, const char* path, const struct timespec times[2], int flags);
    int (*rename)(const char* from, const char* to);
    // rename that fails with EEXIST instead of replacing a file at `to`; may
    // fail with EINVAL where the file system cannot do it.
    int (*renameNoReplace)(const char* from, const char* to);
    // Swaps the two names' files in one step; may fail with EINVAL where the
    // file system cannot do it.
    int (*renameExchange)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // The bytes the user may still write in the file system of the folder
    // `path`, or -1 with errno set.
    long long (*freeSpace)(const char* path);
};

// The table in force. Starts out as the real calls.
SystemCalls& systemCalls();

// The real calls, for a test to restore what it replaced.
SystemCalls realSystemCalls();

}  // namespace seamwell
