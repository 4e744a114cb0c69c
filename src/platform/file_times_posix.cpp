#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/file_times.h"
#include "platform/replacement.h"
#include "platform/system_calls.h"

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

// The steps a file system may keep dates in, finest first: nanoseconds,
// 100 ns (NTFS), microseconds, milliseconds, 10 ms (exFAT), seconds (ext4
// with small inodes, ext3, SFTP), two seconds (FAT).
constexpr FileTimestamp kDateSteps[] = {
    1, 100, 1000, 1000000, 10000000, kNanosecondsPerSecond, 2 * kNanosecondsPerSecond};

// The step in which `stored` keeps `wanted`, of those above: the finest of
// which `stored` is a multiple and less than one step away (rounded down,
// up or to the nearest); 0 where none is (a driver that keeps no date given).
FileTimestamp stepOfStoredDate(FileTimestamp wanted, FileTimestamp stored) {
    for (const FileTimestamp step : kDateSteps) {
        const FileTimestamp apart = wanted > stored ? wanted - stored : stored - wanted;
        if (stored - floorDivide(stored, step) * step == 0 && apart < step) return step;
    }
    return 0;
}

// The step measured in the folder `folder`: a file made there is given a
// date that only nanoseconds could keep whole (an odd second, 987654321 ns)
// and its date read back; 0 where that cannot be done (a folder that may not
// be written) or the date is none of the steps. Outside the system-call seam,
// as statfs is: it is made once a file system, and a failure reads as the
// finest step.
FileTimestamp measuredDateStep(const std::string& folder) {
    const std::string probe = temporaryNameBeside(folder + "/probe");
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    ::close(fd);
    const FileTimestamp wanted =
        (floorDivide(currentTimestamp(), kNanosecondsPerSecond) | 1) * kNanosecondsPerSecond +
        987654321;
    struct stat before {};
    FileTimestamp step = 0;
    if (::stat(probe.c_str(), &before) == 0) {
        const struct timespec times[2] = {
            before.st_atim,
            {.tv_sec = static_cast<std::time_t>(floorDivide(wanted, kNanosecondsPerSecond)),
             .tv_nsec = 987654321}};
        struct stat after {};
        if (::utimensat(AT_FDCWD, probe.c_str(), times, 0) == 0 &&
            ::stat(probe.c_str(), &after) == 0)
            step = stepOfStoredDate(
                wanted, static_cast<FileTimestamp>(after.st_mtim.tv_sec) * kNanosecondsPerSecond +
                            after.st_mtim.tv_nsec);
    }
    ::unlink(probe.c_str());
    return step;
}

// The folder `path` is, or the one it is in.
std::string folderAt(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return path;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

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

FileTimestamp currentTimestamp() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<FileTimestamp>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

FileTimestamp dateResolution(const std::string& path, bool mayMeasure) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return 1;
    for (const CoarseFileSystem& system : kCoarseFileSystems)
        if (static_cast<long>(info.f_type) == system.magic) return system.resolution;
    // Any other file system is asked by a file of its own, once: ext4 keeps
    // whole seconds in small inodes, and a FUSE driver or a share says
    // nothing of its step.
    const std::string folder = folderAt(path);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return 1;
    static std::mutex guard;
    static std::map<dev_t, FileTimestamp> measured;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto known = measured.find(status.st_dev); known != measured.end())
        return known->second;
    if (!mayMeasure) return 1;
    const FileTimestamp step = measuredDateStep(folder);
    if (step == 0) return 1;
    measured.emplace(status.st_dev, step);
    return step;
}

namespace {

// The type of the file system mounted where `folder` is, as the mount table
// names it ("fuse.fusefat"): the mount whose point is the longest that holds
// the folder's real path. Empty where it cannot be told.
std::string mountedTypeOf(const std::string& folder) {
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr) return {};
    const std::string path = real;
    std::free(real);
    std::ifstream table("/proc/self/mountinfo");
    std::string best;
    std::string type;
    for (std::string line; std::getline(table, line);) {
        // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS... - TYPE SOURCE ..."
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> word && word != "-") {
        }
        std::string mountedType;
        fields >> mountedType;
        const bool holds = path == point ||
                           (path.starts_with(point) && (point == "/" || path[point.size()] == '/'));
        if (holds && point.size() >= best.size()) {
            best = point;
            type = mountedType;
        }
    }
    return type;
}

}  // namespace

bool datesLostByRename(const std::string& folder) {
    constexpr long kFuse = 0x65735546;
    static std::mutex guard;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto found = known.find(folder); found != known.end()) return found->second;
    struct statfs info {};
    const bool lost = ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
                      static_cast<long>(info.f_type) == kFuse &&
                      mountedTypeOf(folder) == "fuse.fusefat";
    if (known.size() < 64) known.emplace(folder, lost);
    return lost;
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
