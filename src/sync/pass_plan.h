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
#include "platform/file_times.h"
#include "sync/folder_names.h"
#include "sync/pair_memory.h"

namespace seamwell {

// One pair of the scheme as the pass found it: its files' names and paths
// and both states, read once. `dateStep` is the coarser of the two files'
// date resolutions, read only where their dates differ.
struct FoundPair {
    GraphicsKind kind = GraphicsKind::UnmaskedTiles16;
    PairFiles files;
    PairPaths paths;
    ComparedPair states;
    FileTimestamp dateStep = 0;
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

// The plan for the snapshot: each pair's direction, or why it fails, or
// nothing to do. `memory` is what the pass remembers of the pairs it synced
// (empty where it has none); `dryRun` remembers nothing new.
PassPlan planPass(const PassSnapshot& snapshot, const PairMemory& memory, bool dryRun);

}  // namespace seamwell
