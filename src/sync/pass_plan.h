// What a pass does, decided before it does any of it: the folder read once
// into a snapshot (each pair of the scheme that has a file, with both files'
// states), then turned into a plan by a plain function of that snapshot and
// the pass's memory. The pass carries the plan out; a dry run tells it.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/frame.h"
#include "convert/twin_check.h"
#include "platform/file_times.h"
#include "sync/folder_names.h"
#include "sync/pair_memory.h"

namespace seamwell {

// One pair of the scheme as the pass found it: its files' names and paths
// and both states, read once. `dateStep` is the coarser of the two files'
// date resolutions, read only where their dates differ. `twins` is what a
// comparison of the two files' content found, where the plan asked for one;
// `noticed` says which files a watch was told were written although their
// states stayed the same.
struct FoundPair {
    GraphicsKind kind = GraphicsKind::UnmaskedTiles16;
    PairFiles files;
    PairPaths paths;
    ComparedPair states;
    FileTimestamp dateStep = 0;
    TwinsContent twins = TwinsContent::NotCompared;
    bool normalNoticed = false;
    bool groutedNoticed = false;
};

struct PassSnapshot {
    std::vector<FoundPair> pairs;  // in the order of the scheme
    bool stopped = false;          // a stop request came while it was read
};

// Where the snapshot looks: every pair of the scheme, or only those of
// `only` (normal names as built, in upper case), the others walked past as
// if in step. `namesKnown` says that `names` came from a caller, who may
// not have seen a file made since: a numbered run is then ended only where
// the disk agrees, when a pair to sync lies further on.
struct SnapshotScope {
    const std::string& folder;
    const FolderNames& names;
    const std::set<std::string>* only = nullptr;
    bool namesKnown = false;
    const std::atomic<bool>* stop = nullptr;
    // Names (as on disk) that a watch was told were written although their
    // states stayed the same.
    const std::set<std::string>* noticed = nullptr;
    bool dryRun = false;  // then no file system's date step is measured by a file
};

// Reads the scheme's pairs from the folder: a pair none of whose names the
// listing holds is not looked at, and a numbered run ends at the first index
// where neither file exists.
PassSnapshot readSnapshot(const SnapshotScope& scope);

// What the plan does with one pair.
enum class PlanAction : std::uint8_t {
    Nothing,   // in step
    Remember,  // in step, and to be remembered as it is (no memory of it yet)
    Convert,   // its newer file into the older one
    Fail,      // a failure line as it stands (a name clash, an unreadable state)
    Compare,   // in step by dates that cannot be trusted: its content is compared, then planned
               // again
};

struct PlannedStep {
    PlanAction action = PlanAction::Nothing;
    const FoundPair* pair = nullptr;
    Direction direction = Direction::Engrout;
    bool bothEdited = false;  // both files were edited since the last sync
    bool replacing = false;   // the destination exists
    std::string line = {};    // for Fail
};

struct PassPlan {
    std::vector<PlannedStep> steps;  // one for every pair found, in its order
};

// Whether planning the snapshot asks the memory at all: only a pair to
// convert, or one whose dates could hide an edit (whole seconds), does.
bool planNeedsMemory(const PassSnapshot& snapshot);

// How many pairs planning the snapshot asks the memory of.
std::size_t pairsNeedingMemory(const PassSnapshot& snapshot);

// How many pairs' dates differ, so that planning the snapshot is to convert
// them (unless they fail), before the memory is asked.
std::size_t pairsOutOfStep(const PassSnapshot& snapshot);

// The files, by name as the folder spells them, whose memory planning the
// snapshot asks: the memory read for a pass holds no more.
std::unordered_set<std::string> namesNeedingMemory(const PassSnapshot& snapshot);

// The change time remembered for a file of a pair the pass converted, whose
// date lay in the tick of the pass (or the tick before: the clock may have
// moved on between the file's save and the look at it): a save later in that
// tick would leave its date, size, identity and (to the tick) change time as
// they were, so the next pass compares the pair's content instead of
// trusting its dates. No file has this change time. (A pair in step that
// the pass only remembers is taken as it is: the pass stamped neither date.)
inline constexpr std::int64_t kUnsureChange = -1;

// `state` as the memory takes it at `now`, on a file system of dates in
// steps of `tick`: with kUnsureChange where its date lies in the tick of
// `now` or the one before.
FileState stateToRemember(const FileState& state, FileTimestamp now, FileTimestamp tick);

// The plan for the snapshot: each pair's direction, or why it fails, or
// nothing to do. `memory` is what the pass remembers of the pairs it synced
// (empty where it has none); `dryRun` remembers nothing new.
PassPlan planPass(const PassSnapshot& snapshot, const PairMemory& memory, bool dryRun);

}  // namespace seamwell
