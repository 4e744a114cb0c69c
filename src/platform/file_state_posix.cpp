#include <cerrno>

#include <sys/stat.h>

#include "platform/file_state.h"

namespace seamwell {

FileState fileState(const std::string& path) {
    FileState state;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        state.error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return state;
    }
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.device = static_cast<std::uint64_t>(info.st_dev);
    state.inode = static_cast<std::uint64_t>(info.st_ino);
    state.size = static_cast<std::int64_t>(info.st_size);
    state.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return state;
}

}  // namespace seamwell
