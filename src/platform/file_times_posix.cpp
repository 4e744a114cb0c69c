#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_times.h"
#include "platform/system_calls.h"

namespace seamwell {

// Both directions use the offset in force now, not the one in force at the
// file's date: copying a date from one file to another then always reads back
// equal, also across a daylight-saving change between the two dates.
std::int64_t currentUtcOffsetSeconds() {
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

FileTimestamp getFileTimestamp(const std::string& path) {
    return getFileTimestamp(path, currentUtcOffsetSeconds());
}

FileTimestamp getFileTimestamp(const std::string& path, std::int64_t utcOffsetSeconds) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) + utcOffsetSeconds;
}

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    times[1].tv_sec = static_cast<std::time_t>(timestamp - currentUtcOffsetSeconds());
    times[1].tv_nsec = 0;
    return systemCalls().utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace seamwell
