#include "platform/folder.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace seamwell {

FolderListing listFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (systemCalls().listFolder(folder.empty() ? "." : folder.c_str(), &names) != 0)
        return {.names = {}, .error = errno};
    FolderListing result;
    for (std::string& name : names)
        if (name != "." && name != "..") result.names.push_back(std::move(name));
    return result;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool removeFile(const std::string& path) {
    return systemCalls().unlink(path.c_str()) == 0;
}

}  // namespace seamwell
