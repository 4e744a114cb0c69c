/*
 * Splits signed nanosecond dates into whole steps, rounded down, to set a file's date and to
 * compare dates coarsely.
 */
#include "platform/file_times.h"

#include <ctime>

#include "platform/system_calls.h"

namespace seamwell {

FileTimestamp floorDivide(FileTimestamp value, FileTimestamp step) {
    FileTimestamp quotient = value / step;
    // Division truncates toward zero: -1 / 1000000000 gives 0, lowered here to -1.
    if (value % step != 0 && value < 0) --quotient;
    return quotient;
}

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    const FileTimestamp seconds = floorDivide(timestamp, kNanosecondsPerSecond);
    times[1].tv_sec = static_cast<std::time_t>(seconds);
    // Never negative, as tv_nsec requires: -1 ns becomes second -1 and rest 999999999.
    times[1].tv_nsec = static_cast<long>(timestamp - seconds * kNanosecondsPerSecond);
    return systemCalls().utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool sameAtResolution(FileTimestamp a, FileTimestamp b, FileTimestamp resolution) {
    if (resolution <= 1) return a == b;
    // Compares steps, not distance: at 2 s, dates 1.9 s and 2.1 s differ.
    return floorDivide(a, resolution) == floorDivide(b, resolution);
}

}  // namespace seamwell
