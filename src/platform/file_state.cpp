#include "platform/file_state.h"

#include <cerrno>

#include "platform/replacement_parts.h"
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

FileState namedFileState(const std::string& path, bool& noLink) {
    noLink = false;
    if (!kLstatTellsLinks) return fileState(path);
    FileInfo info;
    if (systemCalls().lstat(path.c_str(), &info) == 0) {
        if (info.kind == FileKind::Link) return fileState(path);
        noLink = true;
        return stateOf(info);
    }
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    noLink = missing;
    return {.error = missing ? 0 : errno};
}

}  // namespace seamwell
