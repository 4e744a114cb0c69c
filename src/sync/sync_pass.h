// The sync pass: every pair of the naming scheme in one folder, each converted
// from its newer file into its older one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/frame.h"
#include "platform/file_times.h"
#include "sync/pass_summary.h"
#include "sync/result_log.h"

namespace seamwell {

// What a pass is told: the folder, whether to write, when to stop, and how
// many pairs to convert side by side. Each conversion is told its own part
// (`ConvertOptions`).
struct PassOptions {
    std::string folder = {};  // empty: the current folder
    bool dryRun = false;      // tell what would be converted, touching nothing
    // When set and it turns true (from another thread or a signal handler),
    // the pass ends after the pairs in progress: no file is ever left half-written.
    const std::atomic<bool>* stop = nullptr;
    unsigned workers = 0;  // 0: as many as suit the machine
    // Names (as on disk) that a watch was told were written although their
    // states stayed the same: where the dates of such a pair cannot tell
    // which file was saved, these can.
    const std::set<std::string>* noticed = nullptr;
};

enum class DateVerdict : int {
    NeitherExists = 0,
    Same = 1,
    NormalNewer = 2,
    GroutedNewer = 3,
};

// The finest step in which dates compare, on every system: Windows keeps
// dates in ticks of 100 ns and reads a finer date (from a Linux disk, through
// Wine or a network share) cut down to its tick. Compared in whole ticks, two
// dates get the same verdict from both systems, and a pair stamped by either
// is in step on both. A real edit is never taken for "in step": it lands
// later than its twin's date by far more than one tick.
inline constexpr FileTimestamp kSharedDateStep = 100;

// The verdict on the dates of two files that both exist: `Same` when they
// fall in one step of `step` nanoseconds (of kSharedDateStep at least),
// otherwise which one is newer.
DateVerdict compareExistingDates(FileTimestamp normal, FileTimestamp grouted, FileTimestamp step);

// Compares the two files' dates: a missing file is older than any date,
// whatever the date. Dates compare in steps of kSharedDateStep, or of the
// pair's file system where it keeps dates more coarsely (two seconds on FAT):
// a copy there cannot carry its source's date more exactly.
DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath);

// The same in two parts, on states already read: the step in which the
// pair's dates compare (its file systems', asked only where both files exist
// and their dates are not the same in kSharedDateStep; 0 otherwise), and the
// verdict on the states in that step.
FileTimestamp pairDateStep(const std::string& normalPath, const FileState& normal,
                           const std::string& groutedPath, const FileState& grouted);
// The same, asking each file system (by device) once: `resolutions` holds
// what was asked so far, for the one pass that fills it.
FileTimestamp pairDateStep(const std::string& normalPath, const FileState& normal,
                           const std::string& groutedPath, const FileState& grouted,
                           std::map<std::uint64_t, FileTimestamp>& resolutions,
                           bool mayMeasure = true);
DateVerdict compareStates(const FileState& normal, const FileState& grouted, FileTimestamp step);

// Runs a whole pass over every set and appends the summary line: "Both
// versions are up to date." when nothing failed, otherwise how many files could
// not be synced; in a folder without one file of the scheme, that it holds no
// graphics to sync. A dry run converts nothing and says how many would be. A stop
// request (`PassOptions::stop`) ends the pass once the pairs in progress
// are done, with `stopped` set and no summary line. Pairs are converted side
// by side (`PassOptions::workers`), and their lines come in the order of
// the pairs, as from one pair after another. With `only`, the pass syncs those pairs
// alone (normal names as built, in upper case), the way a whole pass would
// sync them; it never says that the folder holds no graphics. With `only`,
// `known` may give the folder's names as the caller last found them (the
// watch): the pass then lists nothing, and looks at those pairs' files alone.
PassSummary syncPass(ResultLog& log, const PassOptions& options = {},
                     const std::set<std::string>* only = nullptr,
                     const std::vector<std::string>* known = nullptr);

// The pass's last line for a summary.
std::string summaryLine(const PassSummary& summary, bool dryRun);

// How many files a real pass converted, as the dry run's summary counts what
// it would convert: "3 files converted."
std::string convertedLine(const PassSummary& summary);

// How far a pass is, after `elapsedMs` of it: "12 of 300 files", and once
// the files done so far tell (a second of work, one file done),
// ", about 40 s left" or ", about 3 min left".
std::string progressText(int done, int total, std::int64_t elapsedMs);

// The line of a pass whose record could not be written whole (`recordLost`).
std::string recordLostLine();

}  // namespace seamwell
