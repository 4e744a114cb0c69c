#include "platform/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace seamwell {

namespace {
int openFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int renameExchange(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}
long long freeSpace(const char* path) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0) return -1;
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}
}  // namespace

SystemCalls realSystemCalls() {
    return SystemCalls{
        .open = openFile,
        .close = ::close,
        .stat = ::stat,
        .lstat = ::lstat,
        .fstat = ::fstat,
        .access = ::access,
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
        .freeSpace = freeSpace,
    };
}

SystemCalls& systemCalls() {
    static SystemCalls calls = realSystemCalls();
    return calls;
}

}  // namespace seamwell
