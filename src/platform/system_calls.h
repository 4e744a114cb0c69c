// The system calls that file access and every check that a replacement is
// safe go through, on each system. Tests replace an entry to make any call of
// a conversion fail on demand, or to act at the moment it is made (an editor
// saving a file meanwhile); everything else in the platform layer calls these.
//
// Outside the seam, each for its reason:
// - the host's name and this process's number (the temporary files' names):
//   nothing a check rests on fails there;
// - the file system's date resolution (statfs, GetVolumeInformationByHandleW):
//   a failure reads as the finest step, which the date check is strictest on;
// - the folder watch's change notices and stop signals: only hints that end a
//   wait sooner, the pass finds what changed;
// - the clock, the words for an error, signal dispositions and the command
//   line;
// - on Windows, the look whether another program holds a file open, made only
//   to word a rename that already failed.
//
// The entries keep the POSIX shapes (errors are errno values). On Windows
// (system_calls_win32.cpp) a descriptor is a C runtime descriptor that owns a
// Win32 handle, paths are UTF-8; `lstat` looks at a link itself but tells it
// as a file or a folder, never as a link; `realpath` makes a path absolute
// without resolving links; `utimensat` sets the named file's last-write time from times[1] (the
// folder descriptor and the flags are not looked at); `rename` replaces the
// target in one step, on disk when it returns; `fchown` does nothing;
// `fchmod` gives the file the attributes in `mode` (0 leaves them);
// `renameExchange`, `link`, `syncFileSystem`, `openLease` and `leaseOn` fail with ENOSYS;
// `readlink` fails with EINVAL (links are not followed there); `freeSpace` is what
// GetDiskFreeSpaceEx gives the caller.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>  // before the entries: on Windows it renames `stat` and `fstat`
#include <sys/types.h>
#include <time.h>

#include "platform/file_state.h"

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
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
#ifndef UTIME_OMIT
#define UTIME_OMIT ((1l << 30) - 2l)
#endif
#endif

namespace seamwell {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*stat)(const char* path, FileInfo* info);
    int (*lstat)(const char* path, FileInfo* info);
    int (*fstat)(int fd, FileInfo* info);
    int (*access)(const char* path, int mode);
    // `path` made absolute, every link on the way resolved.
    int (*realpath)(const char* path, std::string* resolved);
    // The names in the folder `path`, in the order the system lists them
    // ("." and ".." may be among them).
    int (*listFolder)(const char* path, std::vector<std::string>* names);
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
    // Gives the file `from` the second name `to` (a hard link); fails with
    // EEXIST where `to` is taken, and with EPERM, EXDEV, EMLINK, ENOSYS or
    // EOPNOTSUPP where the file system gives no file another name.
    int (*link)(const char* from, const char* to);
    // Puts every pending write of the file system that holds the folder
    // `path` on disk, files and names; fails with ENOSYS where the system
    // cannot, or reports the first write that failed.
    int (*syncFileSystem)(const char* path);
    // Makes the folder `path`, private to its owner; fails with EEXIST where
    // the name is taken. On Windows the folder is made hidden.
    int (*makeFolder)(const char* path);
    // Opens `path` to read with a read lease on it: the system makes a
    // program that opens the file to write wait until the lease ends (its
    // descriptor is closed). Fails with EAGAIN where someone has the file open
    // to write right now.
    int (*openLease)(const char* path);
    // Takes the same lease on `fd`, a file this program has open to read
    // only; 0 on success. The descriptor stays the caller's: closing it ends
    // the lease.
    int (*leaseOn)(int fd);
    // 1 when a program waits to open the leased file to write, 0 when none.
    int (*leaseBroken)(int lease);
    // With `signal` 0: whether the process `process` runs (0), does not
    // (ESRCH), or runs but may not be looked at (EPERM).
    int (*kill)(long process, int signal);
    // The target of the symbolic link `path`, as it is written in the link.
    int (*readlink)(const char* path, std::string* target);
    // The bytes the user may still write in the file system of the folder
    // `path`, or -1 with errno set.
    long long (*freeSpace)(const char* path);
};

// The table in force. Starts out as the real calls.
SystemCalls& systemCalls();

// The real calls, for a test to restore what it replaced.
SystemCalls realSystemCalls();

// Where a scratch file's bytes are kept: in memory (a picture of one file),
// or on the disk of the system's temporary folder (what may grow large).
enum class ScratchPlace { Memory, Disk };

// A descriptor of a new, empty file that no folder names, open to read and
// write, gone once closed: in memory where the system offers it (Linux),
// otherwise, and for `Disk`, a temporary file of the system's that is removed
// on closing. Outside the seam: nothing a pass writes goes there. -1 with
// errno set on failure.
int openScratchFile(ScratchPlace place);

}  // namespace seamwell
