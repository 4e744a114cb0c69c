/*
 * Reads a file's state by name or by open descriptor through systemCalls() and converts the result
 * in one shared place. A failed call gives a default state, with exists false and at most the
 * error set.
 */
#include <cerrno>

#include <sys/stat.h>

#include "platform/file_state.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {
FileState fromStat(const struct stat& info) {
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.device = static_cast<std::uint64_t>(info.st_dev);
    state.inode = static_cast<std::uint64_t>(info.st_ino);
    state.size = static_cast<std::int64_t>(info.st_size);
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 5 s and 7 ns give
    // 5000000007.
    state.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    state.changedNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return state;
}
}  // namespace

FileState fileState(const std::string& path) {
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) != 0) {
        FileState state;
        // ENOTDIR means a parent in the path is no folder, so the file cannot exist.
        state.error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return state;
    }
    return fromStat(info);
}

FileState openFileState(int descriptor) {
    struct stat info {};
    if (systemCalls().fstat(descriptor, &info) != 0) {
        FileState state;
        // No errno is taken for a missing file here, unlike the lookup by name.
        state.error = errno;
        return state;
    }
    return fromStat(info);
}

}  // namespace seamwell
