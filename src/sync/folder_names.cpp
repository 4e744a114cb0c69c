#include "sync/folder_names.h"

#include "platform/folder.h"

namespace seamwell {

namespace {

// ASCII letters only: the names of the scheme are ASCII, and the game's
// disks fold no other letters.
std::string upperCase(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool hasUpperCaseLetter(const std::string& name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

// The real names that match `built`: none, one, or several (a clash).
const std::vector<std::string>* matches(const FolderNames& names, const std::string& built) {
    const auto found = names.byUpperCase.find(upperCase(built));
    return found == names.byUpperCase.end() ? nullptr : &found->second;
}

}  // namespace

FolderNames readFolderNames(const std::string& folder) {
    FolderNames names;
    int error = 0;
    std::vector<std::string> listed = listFolder(folder, error);
    names.listed = error == 0;
    if (!names.listed) return names;
    names.byUpperCase.reserve(listed.size());
    for (std::string& name : listed) names.byUpperCase[upperCase(name)].push_back(std::move(name));
    return names;
}

PairFiles pairFiles(const FolderNames& names, const std::string& builtNormal,
                    const std::string& builtGrouted) {
    PairFiles files;
    files.normal = builtNormal;
    files.grouted = builtGrouted;
    if (!names.listed) return files;
    const std::vector<std::string>* normal = matches(names, builtNormal);
    const std::vector<std::string>* grouted = matches(names, builtGrouted);
    for (const auto* found : {normal, grouted}) {
        if (found != nullptr && found->size() > 1) {
            files.clashOnNormal = found == normal;
            files.clash = (*found)[0];
            files.clashWith = (*found)[1];
            return files;
        }
    }
    if (normal != nullptr) files.normal = normal->front();
    if (grouted != nullptr) files.grouted = grouted->front();
    if (normal != nullptr && grouted == nullptr)
        files.grouted = (hasUpperCaseLetter(files.normal) ? "G" : "g") + files.normal;
    if (grouted != nullptr && normal == nullptr) files.normal = files.grouted.substr(1);
    return files;
}

}  // namespace seamwell
