#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <unistd.h>

#include "platform/folder.h"

namespace seamwell {

std::vector<std::string> listFolder(const std::string& folder, int& error) {
    std::vector<std::string> names;
    error = 0;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        error = errno;
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    if (errno != 0) error = errno;
    ::closedir(dir);
    return names;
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
