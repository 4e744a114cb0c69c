/*
 * Tries the candidates in order and returns the first that qualifies, asking about the disk
 * through StartWorld, so the rule itself reads no files.
 */
#include "ui/common/start_folder.h"

#include "platform/folder.h"
#include "platform/folder_access.h"
#include "sync/pair_names.h"

namespace seamwell::ui {

bool holdsGraphics(const std::string& folder) {
    const FolderListing listing = listFolderNames(folder);
    for (const std::string& name : listing.names)
        if (isSchemeName(name)) return true;
    return false;
}

std::string startFolder(const std::string& given, const std::string& current,
                        const std::vector<std::string>& recent, const StartWorld& world) {
    // Returned without asking the world, so a bad `given` is not replaced by a later candidate.
    if (!given.empty()) return given;
    if (!current.empty() && world.holdsGraphics(current)) return current;
    for (const std::string& folder : recent)
        if (world.isFolder(folder)) return folder;
    return {};
}

StartWorld realStartWorld() {
    return {.holdsGraphics = holdsGraphics,
            .isFolder = [](const std::string& path) { return folderError(path) == 0; }};
}

}  // namespace seamwell::ui
