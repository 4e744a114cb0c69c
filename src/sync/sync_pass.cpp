#include "sync/sync_pass.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/replacement.h"
#include "platform/system_error.h"
#include "sync/folder_names.h"
#include "sync/pair_lines.h"
#include "sync/pair_memory.h"
#include "sync/pair_names.h"
#include "sync/pass_plan.h"
#include "sync/versions.h"
#include "sync/worker_pool.h"

namespace seamwell {

namespace {

// A pair the pass has decided on, in the order of the scheme: a line to give
// as it stands (a pair that failed before any conversion), or a conversion.
struct PlannedPair {
    std::string line = {};
    PendingConversion conversion = {};
    const FoundPair* found = nullptr;  // the pair converted, as the pass found it
    bool bothEdited = false;           // both files were edited since the last sync
    bool replacing = false;            // the destination exists
    bool started = false;              // the conversion was begun before any stop request
    ComparedPair after = {};           // once converted: both files' states
};

// The pairs converted together: their new files are written side by side,
// made durable together, then each put in its place, and the folders'
// renames are made durable once. A batch is kept small enough for its new
// files to stay open and for its sources' bytes to be few. The first batch
// of a pass is one pair and each next one twice as large, so that the first
// line comes as soon as one pair is done, and a pass with one change does
// what it did before batches.
constexpr std::size_t kBatchPairs = 128;
constexpr std::int64_t kBatchSourceBytes = std::int64_t{64} << 20;

// What a pass carries from pair to pair.
struct SyncRun {
    ResultLog& log;
    PassOptions options;
    PassSummary summary;
    // The folder's names, listed once when the pass begins: the scheme's
    // names are looked up in them ignoring letter case, a pair none of whose
    // names is listed is not asked for, and leftovers are looked for only
    // where a temporary name is listed.
    FolderNames names;
    WorkerPool& workers;
    // The working folder as the pass found it: what it holds is read, and
    // written to, only where it is the program's own (or not there yet).
    VersionsFolder work = {};
    // The first working folder found unusable, said in one line at the end.
    VersionsFolder unusable = {};
    // The versions folder, looked at when the first file is to be replaced.
    bool versionsOff = false;  // turned off for the folder by the user
    bool versionsLooked = false;
    VersionsFolder versions = {};
    std::string stamp = {};      // the names of this pass's versions end with it
    PairMemory memory = {};      // read where the plan asks it
    FileTimestamp dateTick = 1;  // the step of the folder's dates (PassSnapshot)
    PassRecord record = {};      // what this pass replaced and created
    // The record on disk: started by this pass's first note, over the record
    // of the last pass that changed anything (kept here, to be put back where
    // this pass changes nothing in the end).
    bool recordStarted = false;
    bool workMade = false;  // `.seamwell` made, for the record
    std::string previousRecord = {};
    // The versions' clean-up of a pass over many pairs, made while it runs.
    std::unique_ptr<VersionsCleanup> cleanup = {};
    std::vector<PlannedPair> batch = {};
    std::size_t batchLimit = 1;  // pairs in the batch being planned
    std::int64_t batchSourceBytes = 0;
};

bool stopRequested(const SyncRun& run) {
    return run.options.stop != nullptr && run.options.stop->load();
}

// The versions folder, made when the pass first needs it.
const VersionsFolder& versionsFolder(SyncRun& run) {
    if (!run.versionsLooked) {
        run.versions = prepareVersionsFolder(run.options.folder);
        run.versionsLooked = true;
    }
    return run.versions;
}

// Where the conversion keeps the file it replaces. Versions turned off for
// the folder keep only an edit that the pair's other side wins over. False,
// with the reason, where the file cannot be kept: the pair is not converted,
// as a file replaced without its old version kept could be an edit lost.
bool placeForOldFile(SyncRun& run, bool bothEdited, ConvertOptions& options,
                     ConversionError& refused, const std::string& destinationName) {
    if (run.versionsOff && !bothEdited) return true;
    const VersionsFolder& versions = versionsFolder(run);
    if (versions.workFolderMissing && folderRefusesNewFiles(versions.error)) {
        // The folder itself takes no new file: no conversion could write there.
        refused = {.fault = ConversionFault::FolderUnwritable,
                   .file = destinationName,
                   .systemError = versions.error,
                   .folder = folderOf(pathIn(run.options.folder, destinationName))};
        return false;
    }
    if (!versions.ready()) {
        if (versions.error == 0 && run.unusable.name.empty()) run.unusable = versions;
        refused = {.fault = ConversionFault::CannotKeepOld,
                   .file = destinationName,
                   .systemError = versions.notFolder ? ENOTDIR : versions.error,
                   .folder = kVersionsFolderName};
        return false;
    }
    options.keepOldIn = versions.path;
    options.keptInName = kVersionsFolderName;
    options.keptSuffix = run.stamp;
    return true;
}

// Both files' states once the pair's batch is done. Where the destination
// is another file than the one the conversion wrote (a save since), the
// memory takes the written one, so that a later pass sees the file there as
// no longer the pass's own. (Read before the batch is done, the states could
// catch another pass's check of the same pair, which swaps its own file in
// for a moment and back.)
void readStatesAfter(PlannedPair& pair) {
    const PendingConversion& c = pair.conversion;
    pair.after = pairStatesNow(pair.found->paths);
    FileState& destination = stateOf(pair.after, directionInfo(c.direction).destination);
    if (destination.device != c.written.device || destination.inode != c.written.inode)
        destination = c.written;
}

// What the pass learns from a converted pair: both files' states after it,
// and what it replaced or created. The memory's file and the record take
// the batch's notes at its end (`notes`).
void noteConversion(SyncRun& run, const PlannedPair& pair, std::string& notes) {
    const PendingConversion& c = pair.conversion;
    const PairPaths& paths = pair.found->paths;
    const Version written = directionInfo(c.direction).destination;
    const std::string& destination = c.destination.name;
    const FileTimestamp now = currentTimestamp();
    const FileState normal = stateToRemember(pair.after.normal, now, run.dateTick);
    const FileState grouted = stateToRemember(pair.after.grouted, now, run.dateTick);
    remember(run.memory, paths.normalName, normal);
    remember(run.memory, paths.groutedName, grouted);
    notes += memoryNote(paths.normalName, normal) + memoryNote(paths.groutedName, grouted);
    // A file replaced without its old version kept cannot be put back.
    if (pair.replacing && c.result.keptAs.empty()) return;
    const std::string kept =
        c.result.keptAs.empty() ? "" : c.result.keptAs.substr(sizeof kVersionsFolderName);
    if (!kept.empty() && run.cleanup != nullptr)
        run.cleanup->kept(kept, c.destination.compared.size);
    run.record.changes.push_back({.created = !pair.replacing,
                                  .name = destination,
                                  .keptAs = kept,
                                  .written = rememberedStateOf(stateOf(pair.after, written))});
}

void runBatch(SyncRun& run);

// The change a conversion about to put its new file in place will have
// made, noted before it does.
PassChange plannedChange(const SyncRun& run, const PlannedPair& pair) {
    const PendingConversion& c = pair.conversion;
    const std::string& destination = c.destination.name;
    const FileState& dated = c.written;
    return {.created = !pair.replacing,
            .name = destination,
            .keptAs = pair.replacing ? destination + run.stamp : "",
            .written = {.inode = dated.inode, .size = dated.size, .modifiedNs = dated.modifiedNs},
            .planned = true};
}

// Notes `changes` in the record on disk; false where it cannot. The pass's
// first note starts the record, which needs the working folder.
bool noteInRecord(SyncRun& run, const PassRecord& changes) {
    if (!run.work.ready()) return false;
    if (!run.workMade && !prepareWorkFolder(run.options.folder).ready()) return false;
    run.workMade = true;
    if (!run.recordStarted) {
        FileState state;
        run.previousRecord = readWholeFile(pathIn(run.options.folder, kPassRecordName), state);
    }
    if (!addToPassRecord(run.options.folder, changes, !run.recordStarted)) return false;
    run.recordStarted = true;
    return true;
}

// The batch's changes, noted on disk before any of its new files takes its
// name: a pass killed among its swaps leaves a record of every file it may
// have replaced. A note that fails is made good by the whole record that the
// pass writes at its end, or said there.
void notePlannedChanges(SyncRun& run, const std::vector<PlannedPair*>& conversions) {
    if (run.options.dryRun) return;
    PassRecord planned;
    for (const PlannedPair* pair : conversions) {
        const PendingConversion& c = pair->conversion;
        // A file replaced without its old version kept cannot be put back.
        if (!c.waiting || (pair->replacing && !c.keepingOld)) continue;
        planned.changes.push_back(plannedChange(run, *pair));
    }
    if (!planned.changes.empty()) noteInRecord(run, planned);
}

// Adds a pair to the batch, which is converted once it is full.
void addToBatch(SyncRun& run, PlannedPair pair) {
    if (pair.line.empty()) {
        const PendingConversion& c = pair.conversion;
        run.batchSourceBytes += c.source.compared.size;
    }
    run.batch.push_back(std::move(pair));
    if (run.batch.size() >= run.batchLimit || run.batchSourceBytes >= kBatchSourceBytes)
        runBatch(run);
}

// Carries out one step of the plan: a conversion joins the batch (with the
// place for the file it replaces), a failure its line, a pair in step the
// memory.
void carryOut(SyncRun& run, const PlannedStep& step) {
    const FoundPair& found = *step.pair;
    switch (step.action) {
        case PlanAction::Nothing:
            return;
        case PlanAction::Remember:
            // As they are: the pass stamped neither file, so neither date is
            // one the pass gave in its own tick.
            remember(run.memory, found.files.normal, found.states.normal);
            remember(run.memory, found.files.grouted, found.states.grouted);
            return;
        case PlanAction::Compare:  // compared and planned again before any step is carried out
            return;
        case PlanAction::Fail:
            addToBatch(run, {.line = step.line});
            return;
        case PlanAction::Convert:
            break;
    }
    const std::string& destination = nameOf(found.paths, directionInfo(step.direction).destination);
    // Member by member: GCC 12 takes a designated initializer of this record
    // for one that leaves its strings uninitialised (-Wmaybe-uninitialized).
    PlannedPair pair;
    pair.bothEdited = step.bothEdited;
    pair.replacing = step.replacing;
    pair.found = &found;
    ConvertOptions options{.folder = run.options.folder, .dryRun = run.options.dryRun};
    ConversionError refused;
    if (!options.dryRun && pair.replacing &&
        !placeForOldFile(run, pair.bothEdited, options, refused, destination))
        pair.line = resultLine(step.direction, found.files.normal, ConversionResult{refused});
    else
        pair.conversion = pendingConversion(step.direction, found.paths, found.states, options);
    addToBatch(run, std::move(pair));
}

// The line of a planned pair, and what the pass learns from it.
void finishPair(SyncRun& run, PlannedPair& pair, std::string& notes) {
    if (!pair.line.empty()) {
        appendLine(run.log, pair.line);
        ++run.summary.failed;
        return;
    }
    const PendingConversion& c = pair.conversion;
    const ConversionResult& conversion = c.result;
    const std::string& destination = c.destination.name;
    appendLine(run.log, resultLine(c.direction, pair.found->paths.normalName, conversion) +
                            (pair.bothEdited && conversion.ok() && !conversion.keptAs.empty()
                                 ? bothEditedRemark(destination, conversion.keptAs)
                                 : std::string()));
    if (conversion.ok() && !run.options.dryRun) noteConversion(run, pair, notes);
    ++(conversion.ok() ? run.summary.converted : run.summary.failed);
}

// Converts the batch's pairs side by side: every new file is written, then
// all are made durable, then each is put in its place right after its own
// last checks, and each folder's renames are made durable once. A stop
// request leaves the pairs not yet begun alone; those begun are finished.
// The lines come in the order of the pairs.
void runBatch(SyncRun& run) {
    std::vector<PlannedPair*> conversions;
    for (PlannedPair& pair : run.batch)
        if (pair.line.empty()) conversions.push_back(&pair);
    // A pass told to take one pair at a time runs on one thread throughout.
    if (run.cleanup == nullptr && conversions.size() > 1 && run.workers.size() > 1 &&
        run.versionsLooked && run.versions.ready())
        run.cleanup = std::make_unique<VersionsCleanup>(run.versions.path, run.stamp);
    run.workers.run(conversions.size(), [&](std::size_t i) {
        if (stopRequested(run)) return;
        conversions[i]->started = true;
        writeConversion(conversions[i]->conversion, conversions[i]->found->kind);
    });
    run.workers.run(conversions.size(),
                    [&](std::size_t i) { makeConversionDurable(conversions[i]->conversion); });
    notePlannedChanges(run, conversions);
    const FolderFlush flush = conversions.size() > 1 ? FolderFlush::ByCaller : FolderFlush::Now;
    run.workers.run(conversions.size(),
                    [&](std::size_t i) { commitConversion(conversions[i]->conversion, flush); });
    std::set<std::string> renamedIn;
    for (const PlannedPair* pair : conversions) {
        if (!pair->conversion.renamedIn.empty()) renamedIn.insert(pair->conversion.renamedIn);
        if (!pair->conversion.keptIn.empty()) renamedIn.insert(pair->conversion.keptIn);
    }
    if (flush == FolderFlush::ByCaller)
        for (const std::string& folder : renamedIn) flushFolder(folder);
    run.workers.run(conversions.size(), [&](std::size_t i) {
        PlannedPair& pair = *conversions[i];
        if (pair.started && pair.conversion.result.ok() && !run.options.dryRun)
            readStatesAfter(pair);
    });
    std::string notes;
    const std::size_t firstChange = run.record.changes.size();
    for (PlannedPair& pair : run.batch)
        if (!pair.line.empty() || pair.started) finishPair(run, pair, notes);
    if (run.work.ready()) noteInMemoryFile(run.options.folder, notes);
    if (firstChange < run.record.changes.size()) {
        if (run.recordStarted)
            notePassChanges(run.options.folder, run.record, firstChange);
        else
            noteInRecord(run, run.record);
    }
    run.batch.clear();
    run.batchSourceBytes = 0;
    run.batchLimit = std::min(run.batchLimit * 2, kBatchPairs);
}

// The record whole, without the planned changes that were not made; where
// the pass changed nothing in the end, the record it found.
bool saveRecordAtEnd(SyncRun& run) {
    const std::string path = pathIn(run.options.folder, kPassRecordName);
    if (!run.record.changes.empty()) return savePassRecord(run.options.folder, run.record);
    return !run.recordStarted || writeWholeFile(path, run.previousRecord, fileState(path));
}

// Saves what the pass remembers and changed, and lets the oldest versions go.
void finishPass(SyncRun& run) {
    if (run.options.dryRun) return;
    const bool anyChange = !run.record.changes.empty();
    // A memory too large to be read is written anew, with what this pass learnt.
    const bool saveMemory = !run.memory.updates.empty() || run.memory.refused;
    if (anyChange || saveMemory || run.recordStarted) {
        // The working folder may not be there yet when nothing was replaced.
        const VersionsFolder work = prepareWorkFolder(run.options.folder);
        if (!work.ready() && work.error == 0 && run.unusable.name.empty()) run.unusable = work;
        if (work.ready()) {
            removeLeftoverTemporaries(work.path);
            if (saveMemory) savePairMemory(run.options.folder, run.memory);
            if (!saveRecordAtEnd(run)) run.summary.recordLost = true;
        } else if (anyChange) {
            run.summary.recordLost = true;
        }
    }
    if (!run.unusable.name.empty()) appendLine(run.log, unusableFolderLine(run.unusable));
    if (run.memory.refused)
        appendLine(run.log, workFileTooLargeLine(kPairMemoryName) + "; this pass writes it anew");
    if (run.summary.recordLost) appendLine(run.log, recordLostLine());
    if (run.cleanup != nullptr)
        run.cleanup->finish(run.workers);
    else if (run.versionsLooked && run.versions.ready())
        cleanUpVersions(run.versions.path, run.stamp, {}, currentTimestamp(), &run.workers);
}

std::string countedLine(int count, const char* singular, const char* plural) {
    return std::to_string(count) + (count == 1 ? singular : plural);
}

// The plan, where it asks to compare pairs whose dates cannot be trusted
// made again with what their content told.
PassPlan planWithContent(PassSnapshot& snapshot, const PairMemory& memory,
                         const PassOptions& options) {
    PassPlan plan = planPass(snapshot, memory, options.dryRun);
    bool compared = false;
    for (const PlannedStep& step : plan.steps) {
        if (step.action != PlanAction::Compare) continue;
        FoundPair& pair =
            snapshot.pairs[static_cast<std::size_t>(step.pair - snapshot.pairs.data())];
        pair.twins = compareTwins(pair.kind, pair.paths, pair.states, options.folder);
        compared = true;
    }
    return compared ? planPass(snapshot, memory, options.dryRun) : plan;
}

}  // namespace

DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath) {
    const FileState normal = fileState(normalPath);
    const FileState grouted = fileState(groutedPath);
    return compareStates(normal, grouted, pairDateStep(normalPath, normal, groutedPath, grouted));
}

FileTimestamp pairDateStep(const std::string& normalPath, const FileState& normal,
                           const std::string& groutedPath, const FileState& grouted) {
    // Only pairs whose dates differ ask for their file systems' resolution.
    if (!normal.exists || !grouted.exists ||
        sameAtResolution(normal.modifiedNs, grouted.modifiedNs, kSharedDateStep))
        return 0;
    return std::max(dateResolution(normalPath), dateResolution(groutedPath));
}

DateVerdict compareStates(const FileState& normal, const FileState& grouted, FileTimestamp step) {
    if (!normal.exists && !grouted.exists) return DateVerdict::NeitherExists;
    if (!grouted.exists) return DateVerdict::NormalNewer;
    if (!normal.exists) return DateVerdict::GroutedNewer;
    return compareExistingDates(normal.modifiedNs, grouted.modifiedNs, step);
}

DateVerdict compareExistingDates(FileTimestamp normal, FileTimestamp grouted, FileTimestamp step) {
    if (sameAtResolution(normal, grouted, std::max(step, kSharedDateStep)))
        return DateVerdict::Same;
    return normal > grouted ? DateVerdict::NormalNewer : DateVerdict::GroutedNewer;
}

std::string summaryLine(const PassSummary& summary, bool dryRun) {
    if (summary.foundNone) {
        const std::string example = tileSheetName(setDigit(kFirstSet), kKinds[0].kind);
        return "The folder holds no graphics to sync (no file named like " + example + " or " +
               groutedName(example) + ").";
    }
    if (dryRun) {
        if (summary.converted == 0 && summary.failed == 0) return "Both versions are up to date.";
        return countedLine(summary.converted, " file would be converted.",
                           " files would be converted.");
    }
    if (summary.failed == 0) return "Both versions are up to date.";
    return countedLine(summary.failed, " file could not be synced.", " files could not be synced.");
}

std::string recordLostLine() {
    return std::string("The record of this pass could not be written whole in ") + kPassRecordName +
           ": --undo cannot take back all that it did.";
}

std::string convertedLine(const PassSummary& summary) {
    return countedLine(summary.converted, " file converted.", " files converted.");
}

PassSummary syncPass(ResultLog& log, const PassOptions& options, const std::set<std::string>* only,
                     const std::vector<std::string>* known) {
    // Under a file-size limit (ulimit -f) a write past it would kill the
    // process mid-conversion, in the window as in the command. Ignored, the
    // write fails with EFBIG and the pair is reported as "File too large".
    reportFileSizeLimitAsError();
    WorkerPool workers(options.workers != 0 ? options.workers : defaultWorkers());
    const bool namesKnown = only != nullptr && known != nullptr;
    SyncRun run{.log = log,
                .options = options,
                .summary = {},
                .names = namesKnown ? folderNamesOf(options.folder, *known)
                                    : readFolderNames(options.folder),
                .workers = workers};
    // Temporary files of passes that were killed on this host: nobody needs
    // them, and they may be as large as the sheets. The listing tells whether
    // there may be any.
    run.stamp = passStamp(currentTimestamp());
    if (!options.dryRun) run.work = lookAtWorkFolder(options.folder);
    // A file turning versions off counts only in a working folder of the program's own.
    if (!options.dryRun && run.work.ready()) run.versionsOff = versionsTurnedOff(options.folder);
    // One may hold the old file of a pass killed right after its swap: it is
    // kept as a version where versions are kept, and where they are wanted
    // but cannot be kept it stays for a later pass.
    if (!options.dryRun && (!run.names.listed || run.names.hasTemporaries)) {
        if (run.versionsOff)
            removeLeftoverTemporaries(options.folder);
        else if (versionsFolder(run).ready())
            removeLeftoverTemporaries(options.folder, run.versions.path, run.stamp);
    }
    PassSnapshot snapshot = readSnapshot({.folder = options.folder,
                                          .names = run.names,
                                          .only = only,
                                          .namesKnown = namesKnown,
                                          .stop = options.stop,
                                          .noticed = options.noticed});
    run.dateTick = snapshot.dateTick;
    // The memory, read only where a pair asks it: a pass over pairs in step
    // with dates finer than a second never does.
    if (!options.dryRun && run.work.ready() && planNeedsMemory(snapshot))
        run.memory = readPairMemory(options.folder);
    const PassPlan plan = planWithContent(snapshot, run.memory, options);
    for (const PlannedStep& step : plan.steps) {
        if (stopRequested(run)) break;
        carryOut(run, step);
    }
    runBatch(run);
    finishPass(run);
    if (stopRequested(run)) {
        run.summary.stopped = true;
        return run.summary;
    }
    run.summary.foundNone = snapshot.pairs.empty() && only == nullptr;
    appendLine(log, summaryLine(run.summary, options.dryRun));
    return run.summary;
}

}  // namespace seamwell
