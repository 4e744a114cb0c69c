#include "sync/watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "grout/kind_table.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "sync/pair_names.h"

namespace seamwell {

namespace {

// A burst of change notices (a large file being written) makes the loop look
// at most this often: where the host names the files, a look is one file's
// state, and a save's last step is seen a moment after it is made.
constexpr std::int64_t kMinPollGapMs = 20;
constexpr std::int64_t kMinNamedLookGapMs = 4;
// The time between polls is at least this many times the work a poll costs
// (processor time, not waiting on a share), so that polling takes at most 1%
// of a core: in a folder of thousands of graphics the interval grows instead
// of the load, up to kLongestPollGapMs. Where the host names each change, a
// poll only catches what a notice missed, and takes at most 0.25% below that
// ceiling (4000 names cost about 8 ms a poll, which the ceiling holds to
// about 0.3%).
constexpr std::int64_t kPollCostFactor = 100;
constexpr std::int64_t kNamedPollCostFactor = 400;

// The scheme's names in the folder, by their names as they are on disk, with
// each one's state.
using Snapshot = std::map<std::string, FileState>;

struct Poll {
    Snapshot names;
    int error = 0;
};

Poll poll(const std::string& folder, const WatchHooks& hooks) {
    Poll result;
    const FolderListing listing = hooks.listNames(folder);
    if (listing.error != 0) {
        result.error = listing.error;
        return result;
    }
    for (const std::string& name : listing.names)
        if (isSchemeName(name)) result.names.emplace(name, hooks.stateOf(pathIn(folder, name)));
    return result;
}

// The pair a name of the scheme belongs to: its normal name in upper case.
std::string pairOf(const std::string& name) {
    std::string normal = upperAscii(name);
    if (normal.front() == 'G') normal.erase(0, 1);
    return normal;
}

// What the loop knows of the folder.
struct Watched {
    Snapshot seen;  // the scheme's names with their states, as last looked at
    // The names whose state changed since their pair was last found settled,
    // each with when it was last seen changing.
    std::map<std::string, std::int64_t> changedAt;
    std::int64_t lastChangeAt = 0;  // when the loop last saw any of them change
    std::int64_t polledAt = 0;      // when the folder was last listed
    std::int64_t pollWorkUs = 0;    // the work that took
    bool changesNamed = false;      // as the hooks tell
    // Names a notice told of whose states stayed the same, each with a date
    // in whole seconds: a save in the tick of the last pass may leave it so.
    std::set<std::string> noticedUnchanged;
};

std::int64_t workUs(const WatchHooks& hooks) {
    return hooks.workUs ? hooks.workUs() : hooks.nowMs() * 1000;
}

// Notes what a look at `name` found at `atMs`: a change makes its pair wait
// for the settle time again.
void note(Watched& watched, const std::string& name, const FileState& state, std::int64_t atMs) {
    const bool gone = !state.exists && state.error == 0;
    const auto old = watched.seen.find(name);
    if (old == watched.seen.end() ? gone : old->second == state) return;
    if (gone)
        watched.seen.erase(old);
    else
        watched.seen[name] = state;
    watched.changedAt[name] = atMs;
    watched.lastChangeAt = std::max(watched.lastChangeAt, atMs);
}

void lookAt(Watched& watched, const std::string& name, const WatchOptions& options,
            const WatchHooks& hooks) {
    note(watched, name, hooks.stateOf(pathIn(options.convert.folder, name)), hooks.nowMs());
}

// Looks at a name a notice told of. One whose state stayed the same, dated
// in whole seconds, is taken as changed all the same, and its pass is told.
void lookAtNoticed(Watched& watched, const std::string& name, const WatchOptions& options,
                   const WatchHooks& hooks) {
    const FileState state = hooks.stateOf(pathIn(options.convert.folder, name));
    const std::int64_t now = hooks.nowMs();
    const auto old = watched.seen.find(name);
    if (old != watched.seen.end() && old->second == state && state.exists &&
        state.modifiedNs % kNanosecondsPerSecond == 0) {
        watched.noticedUnchanged.insert(name);
        watched.changedAt[name] = now;
        watched.lastChangeAt = std::max(watched.lastChangeAt, now);
        return;
    }
    note(watched, name, state, now);
}

// Lists the folder and looks at every name of the scheme in it; returns the
// listing's errno, or 0.
int pollFolder(Watched& watched, const WatchOptions& options, const WatchHooks& hooks) {
    const std::int64_t started = workUs(hooks);
    const Poll now = poll(options.convert.folder, hooks);
    watched.polledAt = hooks.nowMs();
    watched.pollWorkUs = workUs(hooks) - started;
    if (now.error != 0) return now.error;
    std::vector<std::string> gone;
    for (const auto& [name, state] : watched.seen)
        if (!now.names.contains(name)) gone.push_back(name);
    for (const std::string& name : gone) note(watched, name, FileState{}, watched.polledAt);
    for (const auto& [name, state] : now.names) note(watched, name, state, watched.polledAt);
    return 0;
}

// The time between two listings of the folder.
std::int64_t pollInterval(const Watched& watched, const WatchOptions& options) {
    const std::int64_t factor = watched.changesNamed ? kNamedPollCostFactor : kPollCostFactor;
    const std::int64_t forWork = std::max(options.pollMs, factor * watched.pollWorkUs / 1000);
    return std::min(forWork, std::max(options.pollMs, kLongestPollGapMs));
}

// The last change of each changed pair.
std::map<std::string, std::int64_t> changedPairs(const Watched& watched) {
    std::map<std::string, std::int64_t> pairs;
    for (const auto& [name, atMs] : watched.changedAt) {
        std::int64_t& last = pairs.try_emplace(pairOf(name), atMs).first->second;
        last = std::max(last, atMs);
    }
    return pairs;
}

// When the settled pairs of a folder that keeps changing are synced all the
// same: a pair is never held back longer than this after its own settle time.
std::int64_t holdLimit(std::int64_t lastChangeMs, const WatchOptions& options) {
    return lastChangeMs + 2 * options.settleMs;
}

// When the loop next has something to do: the next listing, the moment a
// changed pair may have settled, or the moment the settled ones are due.
std::int64_t nextDeadline(const Watched& watched, const WatchOptions& options, std::int64_t now) {
    std::int64_t deadline = watched.polledAt + pollInterval(watched, options);
    const std::int64_t quiet = watched.lastChangeAt + options.settleMs;
    for (const auto& [pair, lastMs] : changedPairs(watched)) {
        const std::int64_t settled = lastMs + options.settleMs;
        const std::int64_t released = std::min(holdLimit(lastMs, options), quiet);
        deadline = std::min(deadline, settled > now ? settled : released);
    }
    return deadline;
}

// The pairs to sync now, taken out of the changed ones: those whose files
// have stayed the same for the settle time. They are gathered while other
// files keep changing, so that saves close together give one pass, but no
// longer than the hold limit. Each name of a settled pair is looked at once
// more first: a file written with no notice is still caught changing.
std::set<std::string> settledPairs(Watched& watched, const WatchOptions& options,
                                   const WatchHooks& hooks) {
    std::vector<std::string> due;
    for (const auto& [name, atMs] : watched.changedAt)
        if (hooks.nowMs() - atMs >= options.settleMs) due.push_back(name);
    for (const std::string& name : due) lookAt(watched, name, options, hooks);
    const std::int64_t now = hooks.nowMs();
    std::set<std::string> settled;
    bool heldLongEnough = now - watched.lastChangeAt >= options.settleMs;
    for (const auto& [pair, lastMs] : changedPairs(watched)) {
        if (now - lastMs < options.settleMs) continue;
        settled.insert(pair);
        heldLongEnough = heldLongEnough || now >= holdLimit(lastMs, options);
    }
    if (!heldLongEnough) return {};
    std::erase_if(watched.changedAt,
                  [&](const auto& entry) { return settled.contains(pairOf(entry.first)); });
    return settled;
}

// The one name on disk that matches `upperName` ignoring case: the name
// itself when there is none, empty when there are several (for the pass to
// report).
std::string nameOnDisk(const Snapshot& names, const std::string& upperName) {
    std::string found;
    for (const auto& [name, state] : names) {
        if (upperAscii(name) != upperName) continue;
        if (!found.empty()) return {};
        found = name;
    }
    return found.empty() ? upperName : found;
}

// Those of `pairs` that a pass would find work in: a pair out of step, or
// one of whose files a notice told with its state unchanged.
std::set<std::string> pairsOutOfStep(const std::set<std::string>& pairs, const Watched& watched,
                                     const WatchOptions& options, const WatchHooks& hooks) {
    const Snapshot& now = watched.seen;
    std::set<std::string> outOfStep;
    for (const std::string& normal : pairs) {
        const std::string normalOnDisk = nameOnDisk(now, normal);
        const std::string groutedOnDisk = nameOnDisk(now, groutedName(normal));
        if (normalOnDisk.empty() || groutedOnDisk.empty() ||
            watched.noticedUnchanged.contains(normalOnDisk) ||
            watched.noticedUnchanged.contains(groutedOnDisk) ||
            hooks.pairNeedsSync(pathIn(options.convert.folder, normalOnDisk),
                                pathIn(options.convert.folder, groutedOnDisk)))
            outOfStep.insert(normal);
    }
    return outOfStep;
}

bool stopRequested(const WatchOptions& options) {
    return options.convert.stop != nullptr && options.convert.stop->load();
}

// Runs one pass (over `only` where set), its lines passed on to `log` behind
// a line with the local time, unless all it says is that everything is up to
// date.
void reportedPass(const WatchOptions& options, ResultLog& log, const WatchHooks& hooks,
                  const std::set<std::string>* only, const Snapshot& seen,
                  const std::set<std::string>* noticed = nullptr) {
    const std::string quietLine = summaryLine(PassSummary{}, false);
    bool introduced = false;
    bool quietHeld = false;
    ResultLog passLog;
    passLog.onLine = [&](const std::string& line) {
        if (!introduced && !quietHeld && line == quietLine) {
            quietHeld = true;
            return;
        }
        if (!introduced) {
            appendLine(log, "-- " + hooks.localTimeText());
            if (quietHeld) appendLine(log, quietLine);
            introduced = true;
        }
        appendLine(log, line);
    };
    // A pass over some pairs takes the names the loop knows: a save among
    // thousands of files lists none of them again.
    std::vector<std::string> known;
    if (only != nullptr) {
        known.reserve(seen.size());
        for (const auto& [name, state] : seen) known.push_back(name);
    }
    PassOptions passOptions = options.convert;
    passOptions.noticed = noticed;
    hooks.runPass(passLog, passOptions, only, only != nullptr ? &known : nullptr);
}

}  // namespace

std::string clockText(std::int64_t localSeconds) {
    constexpr std::int64_t kDay = std::int64_t{24} * 60 * 60;
    const std::int64_t secondOfDay = (localSeconds % kDay + kDay) % kDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return text;
}

WatchHooks realWatchHooks(FolderWaker& waker, const std::atomic<bool>* stop) {
    const auto nowMs = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    return WatchHooks{
        .nowMs = nowMs,
        .workUs = threadWorkUs,
        .waitUntil =
            [&waker, stop, nowMs](std::int64_t deadlineMs) {
                const std::int64_t started = nowMs();
                FolderNotices notices = waker.wait(deadlineMs - started, stop);
                const std::int64_t gap =
                    waker.namesChanges() && !notices.unnamed ? kMinNamedLookGapMs : kMinPollGapMs;
                const std::int64_t earliest = std::min(deadlineMs, started + gap);
                const std::int64_t now = nowMs();
                if (now < earliest) waker.wait(earliest - now, stop, false);
                return notices;
            },
        .listNames = listFolderNames,
        .stateOf = fileState,
        .pairNeedsSync =
            [](const std::string& normalPath, const std::string& groutedPath) {
                const DateVerdict verdict = compareDates(normalPath, groutedPath);
                return verdict == DateVerdict::NormalNewer || verdict == DateVerdict::GroutedNewer;
            },
        .runPass =
            [](ResultLog& log, const PassOptions& options, const std::set<std::string>* only,
               const std::vector<std::string>* known) {
                return syncPass(log, options, only, known);
            },
        .localTimeText =
            [] {
                // "YYYY-MM-DD HH:MM:SS": the time of day is what a watching user needs.
                const std::string now = localDateText(currentTimestamp());
                return now.size() > 11 ? now.substr(11) : now;
            },
        .changesNamed = waker.namesChanges(),
    };
}

WatchOutcome watchFolder(const WatchOptions& options, ResultLog& log, const WatchHooks& hooks) {
    if (log.keepAtMost == 0 || log.keepAtMost > kWatchLinesKept) log.keepAtMost = kWatchLinesKept;
    WatchOutcome outcome;
    // A pass starts from what the loop last looked at: an edit made while it
    // runs, even to a pair it has already done, shows as a change afterwards,
    // and so do its own writes, which leave their pairs in step.
    Watched watched;
    watched.changesNamed = hooks.changesNamed;
    if (const int error = pollFolder(watched, options, hooks); error != 0)
        return {.folderError = error, .passes = 0};
    watched.changedAt.clear();
    reportedPass(options, log, hooks, nullptr, watched.seen);
    ++outcome.passes;

    while (!stopRequested(options)) {
        const FolderNotices notices =
            hooks.waitUntil(nextDeadline(watched, options, hooks.nowMs()));
        if (stopRequested(options)) break;
        if (notices.unnamed || hooks.nowMs() - watched.polledAt >= pollInterval(watched, options)) {
            if (const int error = pollFolder(watched, options, hooks); error != 0) {
                outcome.folderError = error;
                return outcome;
            }
        } else {
            const std::set<std::string> named(notices.names.begin(), notices.names.end());
            for (const std::string& name : named)
                if (isSchemeName(name)) lookAtNoticed(watched, name, options, hooks);
        }
        const std::set<std::string> settled = settledPairs(watched, options, hooks);
        const std::set<std::string> work = pairsOutOfStep(settled, watched, options, hooks);
        std::set<std::string> noticed;
        std::erase_if(watched.noticedUnchanged, [&](const std::string& name) {
            if (!settled.contains(pairOf(name))) return false;
            noticed.insert(name);
            return true;
        });
        if (work.empty()) continue;
        reportedPass(options, log, hooks, &work, watched.seen, &noticed);
        ++outcome.passes;
    }
    return outcome;
}

}  // namespace seamwell
