#include "platform/file_state.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace seamwell {

FileState stateOf(const FileInfo& info) {
    return {.exists = true,
            .regular = info.kind == FileKind::Regular,
            .device = info.device,
            .inode = info.inode,
            .size = info.size,
            .modifiedNs = info.modifiedNs,
            .changedNs = info.changedNs,
            .error = 0};
}

FileState fileState(const std::string& path) {
    FileInfo info;
    if (systemCalls().stat(path.c_str(), &info) == 0) return stateOf(info);
    // A name that leads nowhere is a missing file, not a failure.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return {.error = missing ? 0 : errno};
}

}  // namespace seamwell
