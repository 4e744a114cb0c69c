// What a pass may do in a folder, asked of the system without touching a file:
// whether a name is a folder, and whether a destination could be replaced.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_calls.h"

namespace seamwell {

// 0 when `path` names a folder (links followed), otherwise the errno that
// says why not: ENOTDIR for something that is not a folder.
int folderError(const std::string& path);

// `path` made absolute, links resolved; `path` itself when that fails.
std::string absoluteFolder(const std::string& path);

// Where a pair's file name leads, and whether the links on the way may be
// followed. A folder others can write may hold a link planted there to make
// the pass read or overwrite a file its planter may not: only links the
// running user made are followed (and the system's own, root's, which give
// nobody anything root could not do anyway), for every link met, in the name
// itself and in the targets of links. On Windows no symbolic link, junction
// or mount point in the name is followed, whoever made it; other reparse
// points (cloud placeholders, deduplicated files) are files like any other.
struct LinkCheck {
    std::string path;         // where the name leads, its links resolved (the name itself if none)
    std::string refusedLink;  // the first link that may not be followed, "" for none
    bool anyLinkRefused = false;  // refused for being a link at all (Windows), not for its owner
    int error = 0;  // errno when the way cannot be read; ENOENT for a link that leads nowhere
    bool followed() const { return refusedLink.empty() && error == 0; }
};

// Checks the links from `path`'s last component on; the folder part (the
// folder a pass was given) is the caller's choice and is taken as it is. A
// missing file gives its own path and no error.
LinkCheck followOwnLinks(const std::string& path);

// The bytes that the user may still write in `folder`'s file system ("" the
// current folder's), or -1 where the system does not tell.
inline std::int64_t freeSpace(const std::string& folder) {
    return systemCalls().freeSpace(folder.empty() ? "." : folder.c_str());
}

// Whether a destination could be replaced the way a conversion replaces it: a
// new file made beside it, then renamed over it. A destination that is a
// symbolic link is judged by its target, in the target's folder.
struct WriteAccess {
    int destinationError = 0;  // errno when the existing destination may not be written
    int folderError = 0;       // errno when its folder takes no new file
    std::string folder;        // the folder the new file would be made in
    LinkCheck links;           // a link of another user in the destination's name stops here
};

// The checks of `WriteAccess` for `destinationPath`, in that order: a
// destination the user may not write is named before its folder.
WriteAccess destinationWriteAccess(const std::string& destinationPath);

}  // namespace seamwell
