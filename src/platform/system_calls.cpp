#include "platform/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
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
    };
}

SystemCalls& systemCalls() {
    static SystemCalls calls = realSystemCalls();
    return calls;
}

}  // namespace seamwell
