// The system calls that file access goes through. Tests replace an entry to
// make a read, a write, an fsync or a date change fail on demand; everything
// else in the program calls these and never the libc functions directly.
//
// On Windows the entries keep these shapes over Win32 (system_calls_win32.cpp):
// a descriptor is a C runtime descriptor that owns a Win32 handle, paths are
// UTF-8, errors are errno values; `utimensat` sets the named file's last-write
// time from times[1] (the folder descriptor and the flags are not looked at),
// and `rename` replaces the target in one step, on disk when it returns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace seamwell {

struct SystemCalls {
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*utimensat)(int dirfd, const char* path, const struct timespec times[2], int flags);
    int (*rename)(const char* from, const char* to);
};

// The table in force. Starts out as the real calls.
SystemCalls& systemCalls();

// The real calls, for a test to restore what it replaced.
SystemCalls realSystemCalls();

}  // namespace seamwell
