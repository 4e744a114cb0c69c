#include <cerrno>

#include <dirent.h>

#include "platform/folder.h"
#include "platform/system_calls.h"

namespace seamwell {

FolderListing listFolderNames(const std::string& folder) {
    FolderListing result;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        result.error = errno;
        return result;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") result.names.push_back(name);
    }
    if (errno != 0) {
        result.error = errno;
        result.names.clear();
    }
    ::closedir(dir);
    return result;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool removeFile(const std::string& path) {
    return systemCalls().unlink(path.c_str()) == 0;
}

}  // namespace seamwell
