/*
 * A single stat call decides; it follows links, so a dangling link gives ENOENT.
 */
#include <cerrno>

#include <sys/stat.h>

#include "platform/folder_check.h"

namespace seamwell {

int folderError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace seamwell
