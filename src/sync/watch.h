// The watch mode: a pass at once, then another whenever a graphics file of the
// naming scheme was saved, until asked to stop.
//
// The folder is polled: its names are listed, those of the scheme (either
// version, any letter case) are kept, and each one's state (identity, size,
// date to the nanosecond) is read. Polling works on every file system,
// network drives and emulated ones included; where the host tells of changes
// (inotify) a change comes sooner, and where it names the file, only that
// file is looked at again: a name outside the scheme costs nothing. Each pair
// is acted on once its files have stayed the same for the settle time, so
// that a save in several steps is converted once, in its final form, saves
// of several files close together give one pass, and saves elsewhere in the
// folder never hold back a pair that has settled. A pass after the first
// syncs only the pairs that settled out of step.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/frame.h"
#include "platform/file_state.h"
#include "platform/folder_watch.h"
#include "sync/pair_names.h"
#include "sync/result_log.h"
#include "sync/sync_pass.h"

namespace seamwell {

struct WatchOptions {
    PassOptions convert;          // the folder and the stop flag of every pass; no dry run
    std::int64_t settleMs = 300;  // how long a pair's files must stay unchanged before its pass
    // The time between two polls when nothing is pending, unless a poll's
    // work calls for longer (in a folder of thousands of graphics), up to
    // kLongestPollGapMs.
    std::int64_t pollMs = 500;
};

// The world a watch runs in, replaceable so that a test can run one on a fake
// clock and a fake folder.
struct WatchHooks {
    std::function<std::int64_t()> nowMs;  // a steady clock
    // The processor time the loop's thread has used, in microseconds: what a
    // poll costs in work, not the time it waits on a share. Unset: the
    // steady clock's time stands for it.
    std::function<std::int64_t()> workUs = {};
    // Waits until the clock reads `deadlineMs`, or less long (a wake-up, a
    // signal), and tells what it heard of the folder's changes: the loop
    // looks at what it is told of and takes the rest as it comes.
    std::function<FolderNotices(std::int64_t deadlineMs)> waitUntil;
    std::function<FolderListing(const std::string& folder)> listNames;
    std::function<FileState(const std::string& path)> stateOf;
    // Whether the pass would convert the pair (its two files out of step).
    std::function<bool(const std::string& normalPath, const std::string& groutedPath)>
        pairNeedsSync;
    // A pass over the folder, or over the pairs of `only` (normal names in
    // upper case) where it is set, with `known` the scheme's names in the
    // folder as the loop last looked at them.
    std::function<PassSummary(ResultLog& log, const PassOptions& options,
                              const std::set<std::string>* only,
                              const std::vector<std::string>* known)>
        runPass;
    std::function<std::string()> localTimeText;  // "14:02:31"
    // Whether the waits name every file that changes (or say that they
    // cannot): the folder is then listed less often, to catch what a notice
    // missed.
    bool changesNamed = false;
};

// The longest time between two polls, however much work a poll is: a save
// made on another machine into a shared folder, of which no change notice
// tells, is seen within it (and the settle time, and a poll's own time).
inline constexpr std::int64_t kLongestPollGapMs = 3000;

// The real world: the steady clock, a wait that the folder's changes and the
// stop flag cut short, the host's folder listing and file states, the date
// comparison and the pass of the engine, the local wall clock. `waker` must
// outlive the hooks.
WatchHooks realWatchHooks(FolderWaker& waker, const std::atomic<bool>* stop);

// How a watch ended: asked to stop (`folderError` 0), or the folder could no
// longer be listed (its errno).
struct WatchOutcome {
    int folderError = 0;
    int passes = 0;  // passes run, the first one included
};

// The lines a watch keeps in its log, the newest: it may run for weeks.
inline constexpr std::size_t kWatchLinesKept = 5000;

// Runs the watch until `options.convert.stop` turns true or the folder cannot
// be listed. Each pass's lines go to `log`, introduced by one line "-- " and
// the local time; a pass with nothing to say (only "Both versions are up to
// date.") adds nothing. The log keeps the newest `kWatchLinesKept` lines (or
// fewer, where its own bound is lower). A pair is synced only when a change leaves it out of
// step: the pass's own writes (a destination dated like its source) start
// none, and a file that failed is tried again when it changes again.
WatchOutcome watchFolder(const WatchOptions& options, ResultLog& log, const WatchHooks& hooks);

// "HH:MM:SS" of a local wall-clock time in seconds (as `FileTimestamp` counts).
std::string clockText(std::int64_t localSeconds);

}  // namespace seamwell
