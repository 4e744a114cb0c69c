#include "sync/pass_plan.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/folder.h"
#include "sync/pair_lines.h"
#include "sync/pair_names.h"
#include "sync/sync_pass.h"

namespace seamwell {

namespace {

bool stopRequested(const SnapshotScope& scope) {
    return scope.stop != nullptr && scope.stop->load();
}

// Whether `only` holds a pair of the numbered run of `built` further on: the
// numbered names of one run share their first four characters (the set's
// digit and the stem), and their four-digit indexes sort as numbers.
bool laterInRun(const std::set<std::string>& only, const std::string& built) {
    const auto next = only.upper_bound(built);
    return next != only.end() && next->size() == built.size() &&
           next->compare(0, 4, built, 0, 4) == 0;
}

// Whether neither file of the pair exists. Names a caller handed in may miss
// a file made since it looked; where that would end a numbered run before a
// pair the pass is to sync, the disk is asked.
bool neitherExists(const SnapshotScope& scope, GraphicsKind kind, const std::string& builtNormal,
                   const std::string& builtGrouted) {
    if (!listedAsAbsent(scope.names, builtNormal) || !listedAsAbsent(scope.names, builtGrouted))
        return false;
    if (!scope.namesKnown || !kindInfo(kind).numbered || !laterInRun(*scope.only, builtNormal))
        return true;
    return !fileState(pathIn(scope.folder, builtNormal)).exists &&
           !fileState(pathIn(scope.folder, builtGrouted)).exists;
}

// Adds the pair of `builtNormal` to the snapshot where it has a file (or a
// name that clashes). False where neither file exists, which ends a run.
bool findPair(const SnapshotScope& scope, GraphicsKind kind, const std::string& builtNormal,
              PassSnapshot& snapshot, std::map<std::uint64_t, FileTimestamp>& resolutions) {
    const std::string builtGrouted = groutedName(builtNormal);
    // What the listing does not hold is not looked at: neither file exists.
    if (neitherExists(scope, kind, builtNormal, builtGrouted)) return false;
    if (scope.only != nullptr && !scope.only->contains(builtNormal)) return true;
    FoundPair found;
    found.kind = kind;
    found.files = pairFiles(scope.names, builtNormal, builtGrouted);
    if (!found.files.clashed()) {
        found.paths = pairPaths(scope.folder, found.files.normal, found.files.grouted);
        found.states = pairStatesNow(found.paths);
        const FileState& n = found.states.normal;
        const FileState& g = found.states.grouted;
        if (n.error == 0 && g.error == 0 && !n.exists && !g.exists) return false;
        found.dateStep = pairDateStep(found.paths.normalPath, n, found.paths.groutedPath, g,
                                      resolutions, !scope.dryRun);
        if (scope.noticed != nullptr) {
            found.normalNoticed = scope.noticed->contains(found.files.normal);
            found.groutedNoticed = scope.noticed->contains(found.files.grouted);
        }
    }
    snapshot.pairs.push_back(std::move(found));
    return true;
}

// What the pass remembers of a pair's two files; null where it has no memory
// of one of them.
struct RememberedPair {
    const RememberedState* normal = nullptr;
    const RememberedState* grouted = nullptr;
    bool known() const { return normal != nullptr && grouted != nullptr; }
};

RememberedPair rememberedPair(const PairMemory& memory, const PairFiles& files) {
    const auto normal = memory.files.find(files.normal);
    if (normal == memory.files.end()) return {};
    const auto grouted = memory.files.find(files.grouted);
    if (grouted == memory.files.end()) return {};
    return {.normal = &normal->second, .grouted = &grouted->second};
}

// Whether the pair's two files both changed since the pass remembered them
// right after syncing them. A pair without a memory is not.
bool editedOnBothSides(const RememberedPair& memory, const ComparedPair& now) {
    return memory.known() && editedSince(now.normal, *memory.normal) &&
           editedSince(now.grouted, *memory.grouted);
}

// Whether the memory of the file was taken in the tick of its date
// (kUnsureChange), and the file is still the one remembered, of its size and
// date: a save later in that tick would have left it so.
bool unsureSince(const FileState& now, const RememberedState& remembered) {
    return remembered.changedNs == kUnsureChange && now.exists && now.inode == remembered.inode &&
           now.size == remembered.size && now.modifiedNs == remembered.modifiedNs;
}

// Whether the file still has the date the pass remembered but is another
// file, or of another size, or (where the memory knows its change time)
// changed since.
bool editedUnderRememberedDate(const FileState& now, const RememberedState& remembered) {
    if (remembered.changedNs != kUnsureChange) return editedUnderSameDate(now, remembered);
    return now.exists && now.modifiedNs == remembered.modifiedNs &&
           (now.size != remembered.size || now.inode != remembered.inode);
}

// A pair whose dates compare the same, where one file is no longer the one
// the pass left there: on a file system with whole-second dates (or
// coarser), an edit in the second of the conversion keeps the date the pass
// stamped. That file is the newer one. (Not every such file system says so:
// ext4 with small inodes keeps whole seconds.) Only a date in whole seconds
// can be one that a save kept by chance.
DateVerdict sameDateVerdict(const RememberedPair& memory, const ComparedPair& now) {
    if (!memory.known() || memory.normal->modifiedNs % kNanosecondsPerSecond != 0)
        return DateVerdict::Same;
    const bool normalEdited = editedUnderRememberedDate(now.normal, *memory.normal);
    const bool groutedEdited = editedUnderRememberedDate(now.grouted, *memory.grouted);
    if (normalEdited == groutedEdited) return DateVerdict::Same;
    return normalEdited ? DateVerdict::NormalNewer : DateVerdict::GroutedNewer;
}

// Which files of a pair in step by its dates could have been saved again
// unseen, in the tick in which the pass remembered them.
struct UnsureFiles {
    bool normal = false;
    bool grouted = false;
    bool any() const { return normal || grouted; }
};

UnsureFiles unsureFiles(const RememberedPair& memory, const ComparedPair& now) {
    if (!memory.known()) return {};
    return {.normal = unsureSince(now.normal, *memory.normal),
            .grouted = unsureSince(now.grouted, *memory.grouted)};
}

// What the content of a pair whose dates cannot be trusted tells: the pair
// in step, or the file that may have been saved since is the newer one
// (where only one may, or a watch was told of a save of only one), or a
// failure line where the dates cannot tell which.
void planUnsurePair(const FoundPair& pair, const UnsureFiles& unsure, bool dryRun,
                    PlannedStep& step) {
    switch (pair.twins) {
        case TwinsContent::NotCompared:
            step.action = PlanAction::Compare;
            return;
        case TwinsContent::Match:
        case TwinsContent::Unknown:
            // Remembered again, now in a later tick, the pair is trusted by its dates.
            step.action = dryRun ? PlanAction::Nothing : PlanAction::Remember;
            return;
        case TwinsContent::Differ:
            break;
    }
    bool normalNewer = unsure.normal && !unsure.grouted;
    bool groutedNewer = unsure.grouted && !unsure.normal;
    if (!normalNewer && !groutedNewer && pair.normalNoticed != pair.groutedNoticed) {
        normalNewer = pair.normalNoticed;
        groutedNewer = pair.groutedNoticed;
    }
    if (!normalNewer && !groutedNewer) {
        step.action = PlanAction::Fail;
        step.line = unsureSaveLine(pair.files);
        return;
    }
    step.action = PlanAction::Convert;
    step.direction = normalNewer ? Direction::Engrout : Direction::Degrout;
    step.replacing = true;
}

// The verdict of the pair's dates, both states read without error.
DateVerdict datesVerdict(const FoundPair& pair) {
    return compareStates(pair.states.normal, pair.states.grouted, pair.dateStep);
}

bool wholeSeconds(const FoundPair& pair) {
    return pair.states.normal.modifiedNs % kNanosecondsPerSecond == 0;
}

bool statesUnreadable(const FoundPair& pair) {
    return pair.states.normal.error != 0 || pair.states.grouted.error != 0;
}

PlannedStep stepFor(const FoundPair& pair, const PairMemory& memory, bool dryRun) {
    PlannedStep step{.pair = &pair};
    if (pair.files.clashed()) {
        step.action = PlanAction::Fail;
        step.line = nameClashLine(pair.files);
        return step;
    }
    // Only a file that does not exist is missing: a state that cannot be read
    // would otherwise turn the pair's direction round, or skip it.
    if (statesUnreadable(pair)) {
        const bool onNormal = pair.states.normal.error != 0;
        const ConversionError unreadable{
            .fault = ConversionFault::StateUnreadable,
            .file = onNormal ? pair.files.normal : pair.files.grouted,
            .systemError = onNormal ? pair.states.normal.error : pair.states.grouted.error};
        step.action = PlanAction::Fail;
        step.line = resultLine(onNormal ? Direction::Engrout : Direction::Degrout,
                               pair.files.normal, ConversionResult{unreadable});
        return step;
    }
    DateVerdict verdict = datesVerdict(pair);
    // Only a pair to convert, or one whose dates could hide an edit, asks the memory.
    const RememberedPair remembered = verdict != DateVerdict::Same || wholeSeconds(pair)
                                          ? rememberedPair(memory, pair.files)
                                          : RememberedPair{};
    if (verdict == DateVerdict::Same) verdict = sameDateVerdict(remembered, pair.states);
    if (verdict == DateVerdict::Same) {
        if (const UnsureFiles unsure = unsureFiles(remembered, pair.states); unsure.any()) {
            planUnsurePair(pair, unsure, dryRun, step);
            return step;
        }
        // A pair in step that the pass has no memory of yet is remembered as it is.
        if (!dryRun && wholeSeconds(pair) && !remembered.known())
            step.action = PlanAction::Remember;
        return step;
    }
    step.action = PlanAction::Convert;
    step.direction = verdict == DateVerdict::NormalNewer ? Direction::Engrout : Direction::Degrout;
    step.bothEdited = editedOnBothSides(remembered, pair.states);
    step.replacing = stateOf(pair.states, directionInfo(step.direction).destination).exists;
    return step;
}

}  // namespace

PassSnapshot readSnapshot(const SnapshotScope& scope) {
    PassSnapshot snapshot;
    // Each file system's date step, asked once (a pass's pairs mostly share one).
    std::map<std::uint64_t, FileTimestamp> resolutions;
    for (int set = kFirstSet; set <= kLastSet; ++set) {
        const char digit = setDigit(set);
        for (const KindInfo& info : kKinds) {
            if (info.numbered) continue;
            if (stopRequested(scope)) break;
            findPair(scope, info.kind, tileSheetName(digit, info.kind), snapshot, resolutions);
        }
        for (const KindInfo& info : kKinds) {
            if (!info.numbered) continue;
            for (std::int32_t index = 0; index < kIndexLimit && !stopRequested(scope); ++index)
                if (!findPair(scope, info.kind, numberedName(digit, info.kind, index), snapshot,
                              resolutions))
                    break;
        }
    }
    snapshot.stopped = stopRequested(scope);
    return snapshot;
}

namespace {

bool pairNeedsMemory(const FoundPair& pair) {
    return !pair.files.clashed() && !statesUnreadable(pair) &&
           (wholeSeconds(pair) || datesVerdict(pair) != DateVerdict::Same);
}

}  // namespace

bool planNeedsMemory(const PassSnapshot& snapshot) {
    return std::any_of(snapshot.pairs.begin(), snapshot.pairs.end(), pairNeedsMemory);
}

std::size_t pairsNeedingMemory(const PassSnapshot& snapshot) {
    return static_cast<std::size_t>(
        std::count_if(snapshot.pairs.begin(), snapshot.pairs.end(), pairNeedsMemory));
}

std::size_t pairsOutOfStep(const PassSnapshot& snapshot) {
    return static_cast<std::size_t>(
        std::count_if(snapshot.pairs.begin(), snapshot.pairs.end(), [](const FoundPair& pair) {
            return !pair.files.clashed() && !statesUnreadable(pair) &&
                   datesVerdict(pair) != DateVerdict::Same;
        }));
}

std::unordered_set<std::string> namesNeedingMemory(const PassSnapshot& snapshot) {
    std::unordered_set<std::string> names;
    for (const FoundPair& pair : snapshot.pairs) {
        if (!pairNeedsMemory(pair)) continue;
        names.insert(pair.files.normal);
        names.insert(pair.files.grouted);
    }
    return names;
}

FileState stateToRemember(const FileState& state, FileTimestamp now, FileTimestamp tick) {
    FileState remembered = state;
    const FileTimestamp step = std::max<FileTimestamp>(tick, 1);
    if (state.exists && floorDivide(state.modifiedNs, step) >= floorDivide(now, step) - 1)
        remembered.changedNs = kUnsureChange;
    return remembered;
}

PassPlan planPass(const PassSnapshot& snapshot, const PairMemory& memory, bool dryRun) {
    PassPlan plan;
    plan.steps.reserve(snapshot.pairs.size());
    for (const FoundPair& pair : snapshot.pairs)
        plan.steps.push_back(stepFor(pair, memory, dryRun));
    return plan;
}

}  // namespace seamwell
