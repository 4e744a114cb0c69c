// Opening and closing the descriptor under a BinaryFile: the part of it that
// differs between the systems. Everything else goes through the system-call
// seam (platform/system_calls.h).
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace seamwell {

enum class OpenIntent {
    Read,           // an existing file, for reading; others may read it meanwhile, not write it
    CreateNew,      // a new file, for reading and writing; fails when the name is taken
    CreateOrEmpty,  // a new or emptied file, for reading and writing
};

// Opens `path`, which must be a regular file, and gives its length. `mode` is
// the permission bits of a file created (less the umask; Windows has none).
// Returns the descriptor, or -1 with errno set.
int openRegularFile(const std::string& path, OpenIntent intent, mode_t mode, std::int64_t& length);

// Closes a descriptor from openRegularFile. Returns 0, or -1 with errno set.
int closeFile(int fd);

}  // namespace seamwell
