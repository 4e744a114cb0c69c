// Dates through the Win32 calls: the C runtime's localtime is wrong under Wine
// with named time zones, and std::filesystem drops the sub-second part.
#include <ctime>

#include "platform/file_times.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

// Whole seconds since 1970-01-01 00:00:00 UTC, rounded down.
std::int64_t secondsSince1970(const FILETIME& time) {
    const std::int64_t ticks = win32::ticksOf(time) - win32::kTicksTo1970;
    const std::int64_t seconds = ticks / win32::kTicksPerSecond;
    return ticks % win32::kTicksPerSecond < 0 ? seconds - 1 : seconds;
}

}  // namespace

// As on the other systems: the offset in force now, in both directions.
std::int64_t currentUtcOffsetSeconds() {
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
    const std::int64_t difference = win32::ticksOf(local) - win32::ticksOf(utc);
    // Offsets are whole minutes; rounding keeps a tick between the two reads out.
    return (difference + (difference < 0 ? -30 : 30) * win32::kTicksPerSecond) /
           (60 * win32::kTicksPerSecond) * 60;
}

FileTimestamp getFileTimestamp(const std::string& path) {
    return getFileTimestamp(path, currentUtcOffsetSeconds());
}

FileTimestamp getFileTimestamp(const std::string& path, std::int64_t utcOffsetSeconds) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return secondsSince1970(data.ftLastWriteTime) + utcOffsetSeconds;
}

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    struct timespec times[2] = {};
    times[1].tv_sec = static_cast<std::time_t>(timestamp - currentUtcOffsetSeconds());
    times[1].tv_nsec = 0;
    return systemCalls().utimensat(0, path.c_str(), times, 0) == 0;
}

}  // namespace seamwell
