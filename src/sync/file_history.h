// A file's history: the versions of it that passes kept, and putting one of
// them back the way a pass writes a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_times.h"
#include "sync/result_log.h"

namespace seamwell {

// One kept version of a file.
struct FileVersion {
    std::string id;          // its stamp without the ".v": "20270104-140210-4242-000001@host"
    std::string keptAs;      // its name in the versions folder
    FileTimestamp date = 0;  // the pass that kept it
    std::string host;
    std::int64_t size = 0;
};

// Why a history cannot be given: a name that is not a pair's file, or a
// versions folder that is not the program's own (`line` says which).
struct FileHistory {
    std::string name;  // the file, as the folder spells it (as given where it has none)
    std::vector<FileVersion> versions;  // newest first
    bool notPairName = false;
    std::string problem;  // the versions folder cannot be trusted: what to do
};

// The versions of `name` ("1TIL0000.BMP", any letter case) kept in the
// versions folder of `folder` ("" meaning the current folder): plain files
// of the program's own only, newest first.
FileHistory fileHistory(const std::string& folder, const std::string& name);

// "20270104-140210-4242-000001@host  2027-01-04 14:02:10 UTC  host  1418 bytes":
// the id first, for a script to take.
std::string historyLine(const FileVersion& version);

// The kept version of `history` whose id is `id`, or null.
const FileVersion* findVersion(const FileHistory& history, const std::string& id);

// Writes `version` of the history's file back over the file in `folder`, as
// a pass writes a file: a complete new file put in its place only if the
// file there is still the one looked at, dated now, the file it replaces
// kept as a version; the twin is left out of step, so that the next pass
// converts the restored file into it. Appends its lines to `log`; false
// when it was not restored (a line says why).
bool restoreFileVersion(ResultLog& log, const std::string& folder, const FileHistory& history,
                        const FileVersion& version);

}  // namespace seamwell
