#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <unistd.h>

#include "platform/folder.h"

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

std::string hiddenFileBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + ".seamwell-" + std::to_string(::getpid()) + "-source-" +
           std::to_string(counter++) + ".tmp";
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace seamwell
