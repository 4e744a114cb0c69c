// The seam's calls on POSIX systems: libc's, with the stat calls' answers in
// the seam's own record.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/system_calls.h"

namespace seamwell {

namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

void describe(const struct stat& status, FileInfo* info) {
    *info = {.kind = kindOf(status.st_mode),
             .device = static_cast<std::uint64_t>(status.st_dev),
             .inode = static_cast<std::uint64_t>(status.st_ino),
             .size = static_cast<std::int64_t>(status.st_size),
             .modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                           static_cast<std::int64_t>(status.st_mtim.tv_nsec),
             .changedNs = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(status.st_ctim.tv_nsec),
             .accessedNs = static_cast<std::int64_t>(status.st_atim.tv_sec) * 1000000000 +
                           static_cast<std::int64_t>(status.st_atim.tv_nsec),
             .mode = static_cast<std::uint32_t>(status.st_mode & 07777),
             .owner = static_cast<std::uint32_t>(status.st_uid),
             .group = static_cast<std::uint32_t>(status.st_gid),
             .links = static_cast<std::uint64_t>(status.st_nlink)};
}

int openFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int statPath(const char* path, FileInfo* info) {
    struct stat status {};
    if (::stat(path, &status) != 0) return -1;
    describe(status, info);
    return 0;
}

int lstatPath(const char* path, FileInfo* info) {
    struct stat status {};
    if (::lstat(path, &status) != 0) return -1;
    describe(status, info);
    return 0;
}

int statDescriptor(int fd, FileInfo* info) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    describe(status, info);
    return 0;
}

int resolvePath(const char* path, std::string* resolved) {
    char buffer[PATH_MAX];
    if (::realpath(path, buffer) == nullptr) return -1;
    *resolved = buffer;
    return 0;
}

int listFolder(const char* path, std::vector<std::string>* names) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    names->clear();
    int cause = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            cause = errno;
            break;
        }
        names->push_back(entry->d_name);
    }
    ::closedir(dir);
    errno = cause;
    return cause == 0 ? 0 : -1;
}

int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int renameExchange(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

// syncfs(2) reports a write of the file system that failed since the
// descriptor was opened (Linux 5.8 on): the folder is opened right before.
int syncFileSystem(const char* path) {
#ifdef __linux__
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::syncfs(fd);
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return result;
#else
    (void)path;
    errno = ENOSYS;
    return -1;
#endif
}

// The kernel tells the holder of a lease of a waiting writer by SIGIO, which
// ends a process that does not expect it: the holder asks instead
// (leaseBroken). The kernel makes the holder the file's owner as it grants
// the lease, so a writer that comes before the owner is cleared would still
// send the signal: it is ignored, unless the process has a use for it.
// Returns whether this program ignores it so: then the lease's owner may
// stay as the kernel sets it.
bool ignoreLeaseSignal() {
    static const bool ignored = [] {
        struct sigaction current {};
        return ::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
               std::signal(SIGIO, SIG_IGN) != SIG_ERR;
    }();
    return ignored;
}

int leaseOn(int fd) {
    const bool ignored = ignoreLeaseSignal();
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return -1;
    // No signal from here on, for a process with its own use for SIGIO.
    if (!ignored) ::fcntl(fd, F_SETOWN, 0);
    return 0;
}

int openLease(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (leaseOn(fd) != 0) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

// A writer that waits has broken the lease: the kernel then shows it as gone.
int leaseBroken(int lease) {
    const int held = ::fcntl(lease, F_GETLEASE);
    if (held < 0) return -1;
    return held == F_UNLCK ? 1 : 0;
}

int makeFolder(const char* path) {
    return ::mkdir(path, 0700);
}

int signalProcess(long process, int signal) {
    return ::kill(static_cast<pid_t>(process), signal);
}

int readLink(const char* path, std::string* target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path, buffer, sizeof buffer);
    if (length < 0) return -1;
    if (static_cast<std::size_t>(length) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target->assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

long long freeSpace(const char* path) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0) return -1;
    // A file system of no blocks at all (fusefat) tells nothing of its room:
    // the writes' own errors guard it.
    if (info.f_blocks == 0) {
        errno = ENOTSUP;
        return -1;
    }
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

}  // namespace

SystemCalls realSystemCalls() {
    return SystemCalls{
        .open = openFile,
        .close = ::close,
        .stat = statPath,
        .lstat = lstatPath,
        .fstat = statDescriptor,
        .access = ::access,
        .realpath = resolvePath,
        .listFolder = listFolder,
        .pread = ::pread,
        .pwrite = ::pwrite,
        .fchown = ::fchown,
        .fchmod = ::fchmod,
        .fsync = ::fsync,
        .utimensat = ::utimensat,
        .rename = ::rename,
        .renameNoReplace = renameNoReplace,
        .renameExchange = renameExchange,
        .unlink = ::unlink,
        .link = ::link,
        .syncFileSystem = syncFileSystem,
        .makeFolder = makeFolder,
        .openLease = openLease,
        .leaseOn = leaseOn,
        .leaseBroken = leaseBroken,
        .kill = signalProcess,
        .readlink = readLink,
        .freeSpace = freeSpace,
    };
}

int openScratchFile(ScratchPlace place) {
    if (place == ScratchPlace::Disk) {
        const char* folder = std::getenv("TMPDIR");
        const int fd = ::open(folder != nullptr && folder[0] != '\0' ? folder : "/tmp",
                              O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // A file system without unnamed files: memory it is.
        if (fd >= 0) return fd;
    }
    return memfd_create("seamwell-scratch", MFD_CLOEXEC);
}

}  // namespace seamwell
