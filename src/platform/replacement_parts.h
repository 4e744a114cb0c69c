// What each system gives the part of a replacement that all share
// (replacement.cpp): its host and process, for the temporary names
// ".seamwell-HOST-PID-N.tmp" by which a later pass on the same host tells a
// leftover of a dead process from the file of a live one, and what the old
// file had that the new one keeps.
#pragma once

#include <string>

#include "platform/binary_file.h"
#include "platform/replacement.h"

namespace seamwell {

// This host's name as the system gives it ("" where it gives none).
std::string hostName();

// This process's number.
long thisProcess();

// Whether the process `process` of this host still runs. One that may not be
// looked at (another user's) counts as running.
bool processRuns(long process);

// Whether `path` is a regular file itself (not a link, folder or device).
bool isPlainFile(const std::string& path);

// Gives the finished new file, open in `file`, what the old one had that a
// user set (owner, group and permission bits; Windows attributes). Only after
// the last write. False, with errno set, where it cannot.
bool keepOldFileAttributes(BinaryFile& file, const ReplaceTarget& target);

}  // namespace seamwell
