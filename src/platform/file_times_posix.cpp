#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/file_times.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {
// Floor division, so that dates before 1970 split into a second and a
// non-negative nanosecond part as the system wants them.
FileTimestamp floorDivide(FileTimestamp value, FileTimestamp step) {
    FileTimestamp quotient = value / step;
    if (value % step != 0 && value < 0) --quotient;
    return quotient;
}

struct timespec toTimespec(FileTimestamp timestamp) {
    struct timespec time {};
    const FileTimestamp seconds = floorDivide(timestamp, kNanosecondsPerSecond);
    time.tv_sec = static_cast<std::time_t>(seconds);
    time.tv_nsec = static_cast<long>(timestamp - seconds * kNanosecondsPerSecond);
    return time;
}

// File systems (statfs magic numbers) that keep dates more coarsely than in
// nanoseconds. Others keep nanoseconds or, where they do not, read back a
// date that the conversion checks.
struct CoarseFileSystem {
    long magic;
    FileTimestamp resolution;
};
constexpr CoarseFileSystem kCoarseFileSystems[] = {
    {0x4d44, 2 * kNanosecondsPerSecond},   // FAT: even seconds
    {0x2011bab0, 10000000},                // exFAT: 10 ms
    {0x7366746e, 100},                     // NTFS (ntfs3)
    {static_cast<long>(0xff534d42), 100},  // CIFS
    {static_cast<long>(0xfe534d42), 100},  // SMB2/3
    {0x517b, 2 * kNanosecondsPerSecond},   // SMB1
    {0x482b, kNanosecondsPerSecond},       // HFS+
    {0x9660, kNanosecondsPerSecond},       // ISO 9660
};
}  // namespace

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    times[1] = toTimespec(timestamp);
    return systemCalls().utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

FileTimestamp currentTimestamp() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<FileTimestamp>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

FileTimestamp dateResolution(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return 1;
    for (const CoarseFileSystem& system : kCoarseFileSystems)
        if (static_cast<long>(info.f_type) == system.magic) return system.resolution;
    return 1;
}

bool sameAtResolution(FileTimestamp a, FileTimestamp b, FileTimestamp resolution) {
    if (resolution <= 1) return a == b;
    return floorDivide(a, resolution) == floorDivide(b, resolution);
}

std::string localDateText(FileTimestamp timestamp) {
    const std::time_t seconds = toTimespec(timestamp).tv_sec;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return "?";
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "?";
    return text;
}

}  // namespace seamwell
