#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder.h"
#include "platform/folder_access.h"

namespace seamwell {

namespace {}  // namespace

int folderError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string absoluteFolder(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.empty() ? "." : path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

WriteAccess destinationWriteAccess(const std::string& destinationPath) {
    WriteAccess access;
    std::string target = destinationPath;
    struct stat link {};
    const bool exists = ::lstat(destinationPath.c_str(), &link) == 0;
    if (exists && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(destinationPath.c_str(), resolved) == nullptr) {
            access.destinationError = errno;
            return access;
        }
        target = resolved;
    }
    access.folder = folderOf(target);
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        access.destinationError = errno;
        return access;
    }
    // Making a file in a folder takes both the right to write it and to search it.
    if (::access(access.folder.c_str(), W_OK | X_OK) != 0) access.folderError = errno;
    return access;
}

}  // namespace seamwell
