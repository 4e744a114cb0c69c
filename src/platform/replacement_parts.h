// What each system gives the part of a replacement that all share
// (replacement.cpp): its host and process, for the temporary names
// ".seamwell-HOST-PID-N.tmp" by which a later pass on the same host tells a
// leftover of a dead process from the file of a live one, and what follows a
// rename.
#pragma once

#include <string>

#include "platform/binary_file.h"

namespace seamwell {

// Whether the seam's `lstat` tells a link as a link, so that what it tells of
// any other name is the file itself (on Windows it tells a link as a file).
#ifdef _WIN32
inline constexpr bool kLstatTellsLinks = false;
#else
inline constexpr bool kLstatTellsLinks = true;
#endif

// This host's name as the system gives it ("" where it gives none).
std::string hostName();

// This process's number.
long thisProcess();

// How many destinations every replacement together may hold open for their
// leases (see holdDestination): 0 where the system has no leases.
int mostHeldDestinations();

// Whether the process `process` of this host still runs. One that may not be
// looked at (another user's) counts as running, as does one the system
// could not be asked about.
bool processRuns(long process);

// Whether `path` is a regular file itself (not a link, folder or device).
bool isPlainFile(const std::string& path);

// Puts the renames made in `folder` on disk, where the renames themselves do
// not. Best effort: the renames have already succeeded.
void syncFolder(const std::string& folder);

// Asks the system to start writing the file's pending bytes to disk without
// waiting for them, where it can. Only a hint: the flush that follows is
// what a promise rests on.
void startWriteback(const BinaryFile& file);

// The errno that tells the user why the new file could not take the place of
// the existing `target`, from the rename's `cause`.
int renameFailureCause(int cause, const std::string& target);

}  // namespace seamwell
