#include "platform/file_times.h"

#include <ctime>

#include "platform/system_calls.h"

namespace seamwell {

FileTimestamp floorDivide(FileTimestamp value, FileTimestamp step) {
    FileTimestamp quotient = value / step;
    if (value % step != 0 && value < 0) --quotient;
    return quotient;
}

namespace {

struct timespec timespecOf(FileTimestamp timestamp) {
    struct timespec time {};
    const FileTimestamp seconds = floorDivide(timestamp, kNanosecondsPerSecond);
    time.tv_sec = static_cast<std::time_t>(seconds);
    time.tv_nsec = static_cast<long>(timestamp - seconds * kNanosecondsPerSecond);
    return time;
}

}  // namespace

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    // Both times are given: some drivers (exFAT and FAT through FUSE) do not
    // honour UTIME_OMIT and store the time of the call instead. The access
    // time is given back as it was read just before.
    FileInfo info;
    if (systemCalls().stat(path.c_str(), &info) != 0) return false;
    const struct timespec times[2] = {timespecOf(info.accessedNs), timespecOf(timestamp)};
    return systemCalls().utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool sameAtResolution(FileTimestamp a, FileTimestamp b, FileTimestamp resolution) {
    if (resolution <= 1) return a == b;
    return floorDivide(a, resolution) == floorDivide(b, resolution);
}

bool keptAtResolution(FileTimestamp stored, FileTimestamp wanted, FileTimestamp resolution) {
    if (stored == wanted) return true;
    if (resolution <= 1) return false;
    const FileTimestamp apart = stored > wanted ? stored - wanted : wanted - stored;
    return floorDivide(stored, resolution) * resolution == stored && apart < resolution;
}

}  // namespace seamwell
