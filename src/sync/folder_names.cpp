#include "sync/folder_names.h"

#include "platform/folder.h"
#include "platform/replacement.h"
#include "sync/pair_names.h"

namespace seamwell {

namespace {

bool hasUpperCaseLetter(const std::string& name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

bool hasLowerCaseLetter(const std::string& name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// The names that match `built`, where one of them has a lower-case letter;
// null where the name is found as built, if at all.
const std::vector<std::string>* matches(const FolderNames& names, const std::string& built) {
    if (names.folded.empty()) return nullptr;
    const auto found = names.folded.find(upperAscii(built));
    return found == names.folded.end() ? nullptr : &found->second;
}

}  // namespace

bool listedAsAbsent(const FolderNames& names, const std::string& built) {
    return names.listed && !names.present.contains(upperAscii(built));
}

FolderNames readFolderNames(const std::string& folder) {
    const FolderListing listed = listFolderNames(folder);
    if (listed.error != 0) {
        FolderNames unread;
        unread.folder = folder;
        return unread;
    }
    return folderNamesOf(folder, listed.names);
}

FolderNames folderNamesOf(const std::string& folder, const std::vector<std::string>& listed) {
    FolderNames names;
    names.folder = folder;
    names.listed = true;
    // Made once at its size: a folder of thousands of files would otherwise
    // grow the set, and rehash it, a dozen times.
    names.present.reserve(listed.size());
    for (const std::string& name : listed) {
        if (!names.hasTemporaries && isTemporaryName(name)) names.hasTemporaries = true;
        if (!hasLowerCaseLetter(name)) {
            names.present.insert(name);
            continue;
        }
        const auto upper = names.present.insert(upperAscii(name)).first;
        names.folded[*upper].push_back(name);
    }
    if (names.folded.empty()) return names;
    for (const std::string& name : listed) {
        if (hasLowerCaseLetter(name)) continue;
        const auto found = names.folded.find(upperAscii(name));
        if (found != names.folded.end()) found->second.push_back(name);
    }
    return names;
}

PairFiles pairFiles(const FolderNames& names, const std::string& builtNormal,
                    const std::string& builtGrouted) {
    PairFiles files;
    files.normal = builtNormal;
    files.grouted = builtGrouted;
    const std::vector<std::string>* normal = matches(names, builtNormal);
    const std::vector<std::string>* grouted = matches(names, builtGrouted);
    if (normal == nullptr && grouted == nullptr) return files;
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
    // A built name that no name with a lower-case letter matches is in the
    // folder as built, or not at all.
    if (grouted == nullptr && listedAsAbsent(names, builtGrouted))
        files.grouted = (hasUpperCaseLetter(files.normal) ? "G" : "g") + files.normal;
    if (normal == nullptr && listedAsAbsent(names, builtNormal))
        files.normal = files.grouted.substr(1);
    return files;
}

}  // namespace seamwell
