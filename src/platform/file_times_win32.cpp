// Dates through the Win32 calls: the C runtime's localtime is wrong under Wine
// with named time zones, and std::filesystem drops the sub-second part. A
// Windows file's date is a count of 100-nanosecond ticks since 1601.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/file_times.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

constexpr FileTimestamp kNanosecondsPerTick = 100;

// File systems (by the name GetVolumeInformationW gives) that keep dates more
// coarsely than the 100 ns of a FILETIME.
struct CoarseFileSystem {
    const wchar_t* name;
    FileTimestamp resolution;
};
constexpr CoarseFileSystem kCoarseFileSystems[] = {
    {L"FAT", 2 * kNanosecondsPerSecond},    // even seconds
    {L"FAT32", 2 * kNanosecondsPerSecond},  // even seconds
    {L"exFAT", 10000000},                   // 10 ms
};

}  // namespace

FileTimestamp currentTimestamp() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (win32::ticksOf(now) - win32::kTicksTo1970) * kNanosecondsPerTick;
}

// The file system's name is asked through a handle on the file: asked by
// volume path, Wine reads the device for a label and says so on standard error.
FileTimestamp dateResolution(const std::string& path, bool) {
    HANDLE handle =
        CreateFileW(win32::widen(path.empty() ? std::string(".") : path).c_str(),
                    FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kNanosecondsPerTick;
    wchar_t system[MAX_PATH + 1] = {};
    const bool named = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr,
                                                     system, MAX_PATH + 1);
    CloseHandle(handle);
    if (!named) return kNanosecondsPerTick;
    for (const CoarseFileSystem& coarse : kCoarseFileSystems)
        if (lstrcmpiW(system, coarse.name) == 0) return coarse.resolution;
    return kNanosecondsPerTick;
}

std::string localDateText(FileTimestamp timestamp) {
    const FileTimestamp ticks = floorDivide(timestamp, kNanosecondsPerTick) + win32::kTicksTo1970;
    if (ticks < 0) return "?";
    const FILETIME utc = win32::fileTimeOf(ticks);
    FILETIME local{};
    SYSTEMTIME parts{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", parts.wYear, parts.wMonth,
                  parts.wDay, parts.wHour, parts.wMinute, parts.wSecond);
    return text;
}

bool datesLostByRename(const std::string&) {
    return false;
}

bool setFileTimestamp(const std::string& path, FileTimestamp timestamp) {
    // Only the last-write time is set (system_calls.h): the access time stays
    // as it is without being read, which Wine would count as an access.
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    const FileTimestamp seconds = floorDivide(timestamp, kNanosecondsPerSecond);
    times[1].tv_sec = static_cast<std::time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(timestamp - seconds * kNanosecondsPerSecond);
    return systemCalls().utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace seamwell
