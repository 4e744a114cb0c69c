// What the replacements of the different systems share, and what each system
// gives the shared part. The temporary files are named
// ".seamwell-HOST-PID-N.tmp": the leading dot keeps them from ever reading as
// graphics names, and the host and process let a later pass on the same host
// tell a leftover of a dead process from the file of a live one.
#pragma once

#include <string>

#include "platform/binary_file.h"
#include "platform/replacement.h"

namespace seamwell {

// The name (without folder) for the `counter`th temporary file of `process` on `host`.
std::string temporaryFileName(const std::string& host, long process, unsigned counter);

// The host and process of a temporary name; false for any other name.
bool parseTemporaryName(const std::string& name, std::string& host, long& process);

// A host name as temporary names carry it: only characters that are safe in a
// file name on every file system a share may sit on; "localhost" for none.
std::string hostTagOf(const std::string& hostName);

// Gives the finished new file, open in `file`, what the old one had that a
// user set (owner, group and permission bits; Windows attributes). Only after
// the last write. False, with errno set, where it cannot.
bool keepOldFileAttributes(BinaryFile& file, const ReplaceTarget& target);

}  // namespace seamwell
