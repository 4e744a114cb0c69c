// On Windows a file marked read-only may not be replaced; whether a folder
// takes new files is only known by trying, as its access list is not read
// (the replacement names a refusing folder when it meets one).
#include "platform/folder_access.h"

#include <cerrno>

#include <unistd.h>

#include "platform/folder.h"
#include "platform/replacement.h"
#include "platform/system_calls.h"

namespace seamwell {

int folderError(const std::string& path) {
    FileInfo info;
    if (systemCalls().stat(path.c_str(), &info) != 0) return errno;
    return info.kind == FileKind::Folder ? 0 : ENOTDIR;
}

std::string absoluteFolder(const std::string& path) {
    std::string resolved;
    if (systemCalls().realpath(path.empty() ? "." : path.c_str(), &resolved) != 0) return path;
    return resolved;
}

WriteAccess destinationWriteAccess(const std::string& destinationPath) {
    SystemCalls& calls = systemCalls();
    WriteAccess access;
    const ReplacementPlace place = replacementPlace(destinationPath);
    access.links = place.links;
    if (!place.links.refusedLink.empty()) return access;
    if (place.linkError != 0) {
        access.destinationError = place.linkError;
        return access;
    }
    access.folder = folderOf(place.path);
    if (place.lookError == 0 && calls.access(place.path.c_str(), W_OK) != 0) {
        access.destinationError = errno;
        return access;
    }
    // Making a file in a folder takes both the right to write it and to search it.
    if (calls.access(access.folder.c_str(), W_OK | X_OK) != 0) access.folderError = errno;
    return access;
}

}  // namespace seamwell
