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

// What a file or folder that the program reads back from its own working
// folder is, looked at itself (a link is not followed): one of the program's
// own, or why not. Only what the running user, root or `folderOwner` (the
// owner of the folder a pass works in, who may change anything in it anyway)
// owns is taken, the same users whose links are followed; a folder that
// others may write is not taken either, as anyone could put or swap files in
// it. On Windows, where files carry no POSIX owner, only a link is refused.
struct OwnCheck {
    FileInfo info = {};
    int error = 0;              // errno where it cannot be looked at; ENOENT: missing
    bool link = false;          // it is a link (or, on Windows, a junction or mount point)
    bool foreign = false;       // another user owns it
    bool openToOthers = false;  // a folder others may write
    bool ok() const { return error == 0 && !link && !foreign && !openToOthers; }
};
OwnCheck lookAtOwn(const std::string& path, std::uint32_t folderOwner);

// The owner of the folder `folder` ("" meaning the current folder), links
// followed: the folder is the caller's choice. 0 where it cannot be read.
std::uint32_t folderOwnerOf(const std::string& folder);

// Whether a copy of the file `original` that takes the owner, group and
// permission bits of `copy` could be read by someone who may not read
// `original`. Never on Windows, where a copy takes its folder's access.
bool readableByMore(const FileInfo& copy, const FileInfo& original);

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
