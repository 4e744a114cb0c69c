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
#include "sync/pair_names.h"

namespace seamwell {

namespace {

// A burst of change notices (a large file being written) makes a poll at most
// this often.
constexpr std::int64_t kMinPollGapMs = 20;
// The time between polls is at least this many times what a poll costs, so
// that polling takes at most 1% of a core: in a folder of thousands of
// graphics the interval grows instead of the load (4000 names cost about
// 16 ms a poll).
constexpr std::int64_t kPollCostFactor = 100;

// The scheme's names in the folder, by their names as they are on disk, with
// each one's state.
using Snapshot = std::map<std::string, FileState>;

struct Poll {
    Snapshot names;
    int error = 0;
};

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return upperAscii(c); });
    return upper;
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

// The names present in either snapshot whose state is not the same in both.
std::vector<std::string> changedNames(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> changed;
    for (const auto& [name, state] : after) {
        const auto old = before.find(name);
        if (old == before.end() || !(old->second == state)) changed.push_back(name);
    }
    for (const auto& [name, state] : before)
        if (!after.contains(name)) changed.push_back(name);
    return changed;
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

// Whether a pass would find work in a pair that one of `changed` belongs to.
bool anyPairOutOfStep(const std::vector<std::string>& changed, const Snapshot& now,
                      const WatchOptions& options, const WatchHooks& hooks) {
    for (const std::string& name : changed) {
        std::string normal = upperAscii(name);
        if (normal.front() == 'G') normal.erase(0, 1);
        const std::string normalOnDisk = nameOnDisk(now, normal);
        const std::string groutedOnDisk = nameOnDisk(now, groutedName(normal));
        if (normalOnDisk.empty() || groutedOnDisk.empty()) return true;
        if (hooks.pairNeedsSync(pathIn(options.convert.folder, normalOnDisk),
                                pathIn(options.convert.folder, groutedOnDisk)))
            return true;
    }
    return false;
}

bool stopRequested(const WatchOptions& options) {
    return options.convert.stop != nullptr && options.convert.stop->load();
}

// Runs one pass, its lines passed on to `log` behind a line with the local
// time, unless all it says is that everything is up to date.
void reportedPass(const WatchOptions& options, ResultLog& log, const WatchHooks& hooks) {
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
    hooks.runPass(passLog, options.convert);
}

}  // namespace

bool isSchemeName(std::string_view name) {
    std::string upper = upperAscii(name);
    std::string_view rest = upper;
    if (rest.starts_with('G')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() < setDigit(kFirstSet) || rest.front() > setDigit(kLastSet))
        return false;
    rest.remove_prefix(1);
    if (!rest.ends_with(".BMP")) return false;
    rest.remove_suffix(4);
    for (const KindInfo& info : kKinds) {
        if (!rest.starts_with(info.stem)) continue;
        const std::string_view index = rest.substr(std::strlen(info.stem));
        if (info.numbered ? index.size() == 4 && allDigits(index) : index.empty()) return true;
    }
    return false;
}

std::string clockText(std::int64_t localSeconds) {
    constexpr std::int64_t kDay = 24 * 60 * 60;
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
        .waitUntil =
            [&waker, stop, nowMs](std::int64_t deadlineMs) {
                const std::int64_t started = nowMs();
                waker.wait(deadlineMs - started, stop);
                const std::int64_t earliest = std::min(deadlineMs, started + kMinPollGapMs);
                const std::int64_t now = nowMs();
                if (now < earliest) waker.wait(earliest - now, stop, false);
            },
        .listNames = listFolderNames,
        .stateOf = fileState,
        .pairNeedsSync =
            [](const std::string& normalPath, const std::string& groutedPath) {
                const DateVerdict verdict = compareDates(normalPath, groutedPath);
                return verdict == DateVerdict::NormalNewer || verdict == DateVerdict::GroutedNewer;
            },
        .runPass = [](ResultLog& log,
                      const ConvertOptions& options) { return syncPass(log, options); },
        .localTimeText =
            [] {
                // "YYYY-MM-DD HH:MM:SS": the time of day is what a watching user needs.
                const std::string now = localDateText(currentTimestamp());
                return now.size() > 11 ? now.substr(11) : now;
            },
    };
}

WatchOutcome watchFolder(const WatchOptions& options, ResultLog& log, const WatchHooks& hooks) {
    WatchOutcome outcome;
    // `passed` is what the last pass (or the last change found to need none)
    // started from; `seen` is what the last poll found. A pass starts from
    // the poll before it, so an edit made while it runs, even to a pair it has
    // already done, shows as a change afterwards.
    Poll seen = poll(options.convert.folder, hooks);
    if (seen.error != 0) return {.folderError = seen.error, .passes = 0};
    Snapshot passed = seen.names;
    reportedPass(options, log, hooks);
    ++outcome.passes;

    bool pending = false;
    std::int64_t changedAt = hooks.nowMs();
    std::int64_t polledAt = changedAt;
    std::int64_t pollCost = 0;
    while (!stopRequested(options)) {
        const std::int64_t interval = std::max(options.pollMs, kPollCostFactor * pollCost);
        hooks.waitUntil(pending ? changedAt + options.settleMs : polledAt + interval);
        if (stopRequested(options)) break;
        const std::int64_t pollStart = hooks.nowMs();
        Poll now = poll(options.convert.folder, hooks);
        polledAt = hooks.nowMs();
        pollCost = polledAt - pollStart;
        if (now.error != 0) {
            outcome.folderError = now.error;
            return outcome;
        }
        if (now.names != seen.names) {
            seen = std::move(now);
            changedAt = polledAt;
            pending = true;
            continue;
        }
        if (!pending || polledAt - changedAt < options.settleMs) continue;
        pending = false;
        const bool work =
            anyPairOutOfStep(changedNames(passed, seen.names), seen.names, options, hooks);
        passed = seen.names;
        if (!work) continue;
        reportedPass(options, log, hooks);
        ++outcome.passes;
    }
    return outcome;
}

}  // namespace seamwell
