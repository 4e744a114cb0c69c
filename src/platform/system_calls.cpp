#include "platform/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace seamwell {

SystemCalls realSystemCalls() {
    return SystemCalls{
        .pread = ::pread,
        .pwrite = ::pwrite,
        .fsync = ::fsync,
        .utimensat = ::utimensat,
        .rename = ::rename,
    };
}

SystemCalls& systemCalls() {
    static SystemCalls calls = realSystemCalls();
    return calls;
}

}  // namespace seamwell
