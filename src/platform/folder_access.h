// What a pass may do in a folder, asked of the system without touching a file:
// whether a name is a folder, and whether a destination could be replaced.
#pragma once

#include <string>

namespace seamwell {

// 0 when `path` names a folder (links followed), otherwise the errno that
// says why not: ENOTDIR for something that is not a folder.
int folderError(const std::string& path);

// `path` made absolute, links resolved; `path` itself when that fails.
std::string absoluteFolder(const std::string& path);

// Whether a destination could be replaced the way a conversion replaces it: a
// new file made beside it, then renamed over it. A destination that is a
// symbolic link is judged by its target, in the target's folder.
struct WriteAccess {
    int destinationError = 0;  // errno when the existing destination may not be written
    int folderError = 0;       // errno when its folder takes no new file
    std::string folder;        // the folder the new file would be made in
};

// The checks of `WriteAccess` for `destinationPath`, in that order: a
// destination the user may not write is named before its folder.
WriteAccess destinationWriteAccess(const std::string& destinationPath);

}  // namespace seamwell
