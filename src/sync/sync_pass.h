// The sync pass: every pair of the naming scheme in one folder, each converted
// from its newer file into its older one.
#pragma once

#include <cstdint>
#include <string>

#include "convert/frame.h"
#include "grout/kind_table.h"
#include "sync/folder_names.h"
#include "sync/result_log.h"

namespace seamwell {

enum class DateVerdict : int {
    NeitherExists = 0,
    Same = 1,
    NormalNewer = 2,
    GroutedNewer = 3,
};

// How one pass went: pairs converted (or, in a dry run, that would be) and
// pairs that failed.
struct PassSummary {
    int converted = 0;
    int failed = 0;
    bool stopped = false;  // ended early on request, without its summary line
};

// What a pass carries from pair to pair.
struct SyncRun {
    ResultLog& log;
    ConvertOptions options;
    PassSummary summary;
    // The folder's names, listed once when the pass begins: the scheme's
    // names are looked up in them ignoring letter case, a pair none of whose
    // names is listed is not asked for, and leftovers are looked for only
    // where a temporary name is listed.
    FolderNames names;
};

// Compares the two files' dates at full precision: a missing file is older
// than any date, whatever the date. Where the pair's file system keeps dates
// more coarsely (two seconds on FAT), dates in the same step compare `Same`:
// a copy there cannot carry its source's date more exactly.
DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath);
// The same on states already read.
DateVerdict compareDates(const std::string& normalPath, const FileState& normal,
                         const std::string& groutedPath, const FileState& grouted);

// Syncs the four tile sheets of one set.
void syncTileSheets(char digit, SyncRun& run);

// Syncs one numbered pair; returns true when it ends the run (neither file exists).
bool syncNumbered(char digit, GraphicsKind kind, std::int32_t index, SyncRun& run);

// Runs a whole pass over every set and appends the summary line: "Both
// versions are up to date." when nothing failed, otherwise how many files could
// not be synced. A dry run converts nothing and says how many would be. A stop
// request (`ConvertOptions::stop`) ends the pass before its next pair, with
// `stopped` set and no summary line.
PassSummary syncPass(ResultLog& log, const ConvertOptions& options = {});

// The pass's last line for a summary.
std::string summaryLine(const PassSummary& summary, bool dryRun);

}  // namespace seamwell
