// What each system gives the part of a replacement that all share
// (replacement.cpp): its host and process, for the temporary names
// ".seamwell-HOST-PID-N.tmp" by which a later pass on the same host tells a
// leftover of a dead process from the file of a live one, and what follows a
// rename.
#pragma once

#include <string>

namespace seamwell {

// This host's name as the system gives it ("" where it gives none).
std::string hostName();

// This process's number.
long thisProcess();

// Whether the process `process` of this host still runs. One that may not be
// looked at (another user's) counts as running, as does one the system
// could not be asked about.
bool processRuns(long process);

// Whether `path` is a regular file itself (not a link, folder or device).
bool isPlainFile(const std::string& path);

// Puts a rename into the folder of `path` on disk, where the rename itself
// does not. Best effort: the rename has already succeeded.
void syncFolder(const std::string& path);

// The errno that tells the user why the new file could not take the place of
// the existing `target`, from the rename's `cause`.
int renameFailureCause(int cause, const std::string& target);

}  // namespace seamwell
