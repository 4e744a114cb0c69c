// Replacing a file by a complete new one: the new file is written beside the
// one it replaces, gets its attributes, and takes its place in one step, so the
// destination is at every moment either the old file or the whole new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/binary_file.h"

namespace seamwell {

// Where a replacement goes: the destination itself, or the target of a
// destination that is a symbolic link (the link stays).
struct ReplaceTarget {
    std::string path;
    bool exists = false;
    // What the new file takes over: on POSIX systems the permission bits, the
    // owner and the group; on Windows the file attributes.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// Finds where a replacement of `destinationPath` goes and what it keeps.
// Returns 0, or the errno that says why the destination may not be replaced
// (a file the user may not write is not replaced behind their back).
int resolveTarget(const std::string& destinationPath, ReplaceTarget& target);

// A new file beside `target`, named so that it can never be taken for a
// graphics file: those names begin with a digit or "G". On failure the result
// is not open and `error()` says why.
BinaryFile createTemporary(const ReplaceTarget& target, std::size_t bufferSize,
                           std::string& tempPath);

// Gives the finished new file what the old one had (see ReplaceTarget). Only
// after the last write. Returns false, with errno set, when that fails.
bool keepOwnerAndMode(BinaryFile& file, const ReplaceTarget& target);

// Puts the closed file `tempPath` in the place of the target, through the
// system-call seam, and makes the change durable. Returns 0, or the errno of
// the failure, when the target is left as it was.
int replaceWithTemporary(const std::string& tempPath, const ReplaceTarget& target);

// Removes a temporary file that will not be used.
void removeTemporary(const std::string& tempPath);

}  // namespace seamwell
