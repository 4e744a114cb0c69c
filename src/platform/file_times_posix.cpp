#include <ctime>

#include <sys/vfs.h>

#include "platform/file_times.h"

namespace seamwell {

namespace {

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

std::string localDateText(FileTimestamp timestamp) {
    const auto seconds = static_cast<std::time_t>(floorDivide(timestamp, kNanosecondsPerSecond));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return "?";
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "?";
    return text;
}

}  // namespace seamwell
