#include "sync/sync_pass.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/version_names.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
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
    bool notedPlanned = false;         // its planned change is in the record
    ComparedPair after = {};           // once converted: both files' states
};

// The pairs converted together: their new files are written side by side,
// made durable together, then each put in its place, and the folders'
// renames are made durable once. A batch is kept small enough for its
// sources' bytes to be few, and, where each new file is flushed on its own,
// for its new files to stay open until then; where the batch is flushed
// whole, each new file is closed once written, and a larger batch takes
// fewer flushes. The first batch of a pass is one pair and each next one
// twice as large, so that the first line comes as soon as one pair is done,
// and a pass with one change does what it did before batches.
constexpr std::size_t kBatchPairs = 128;
constexpr std::size_t kFlushedBatchPairs = 1024;
constexpr std::int64_t kBatchSourceBytes = std::int64_t{64} << 20;

// What a pass carries from pair to pair.
struct SyncRun {
    ResultLog& log;
    PassOptions options;
    PassSummary summary;
    int pairsPlanned = 0;  // that the plan converts or refuses, for the progress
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
    FileTimestamp dateTick = 0;  // the step of the folder's dates, 0 until asked
    PassRecord record = {};      // what this pass replaced and created
    // The record on disk: this pass's entries begun by its first note, after
    // those of the passes before; written anew at the end where it has grown
    // large (`recordRewrite`), or where there was none to add to and this
    // pass's first note could not start it (`recordLost`, said at the end).
    bool recordStarted = false;
    bool recordRewrite = false;
    bool workMade = false;  // `.seamwell` made, for the record
    // The memory's file: added to after each batch; written whole at the end
    // where there is none to add to, or it has grown large.
    bool memoryRewrite = false;
    std::string memoryNotes = {};          // pairs found in step, noted at the end
    std::size_t replacements = 0;          // the plan's conversions that replace a file
    std::set<std::string> keptFiles = {};  // the files this pass kept versions of
    // The versions the batch kept, for the clean-up at the batch's end.
    std::vector<std::pair<std::string, std::int64_t>> keptInBatch = {};
    std::size_t pairFiles = 0;  // the scheme's files in the folder, for the memory's size
    // The versions folder's names, listed from the start of a whole pass,
    // for the clean-up of a pass that keeps few.
    std::unique_ptr<VersionsListing> listing = {};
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
    options.keptStamp = run.stamp;
    return true;
}

// Both files' states once the pair's batch is done. Where the destination
// is another file than the one the conversion wrote (a save since), the
// memory takes the written one, so that a later pass sees the file there as
// no longer the pass's own. (Read before the batch is done, the states could
// catch another pass's check of the same pair, which swaps its own file in
// for a moment and back.) The source's is the compared state: the
// conversion found it so right before its swap, and a save since is an edit
// the next pass is to see.
void readStatesAfter(PlannedPair& pair) {
    const PendingConversion& c = pair.conversion;
    const Version written = directionInfo(c.direction).destination;
    stateOf(pair.after, sourceVersion(c.direction)) = c.source.compared;
    FileState& destination = stateOf(pair.after, written);
    destination = fileState(c.destination.path);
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
    // The folder's date step, asked once the pass has converted a pair: a
    // pass that only looks leaves the folder as it is.
    if (run.dateTick == 0)
        run.dateTick = dateResolution(run.options.folder.empty() ? "." : run.options.folder);
    const FileState normal = stateToRemember(pair.after.normal, now, run.dateTick);
    const FileState grouted = stateToRemember(pair.after.grouted, now, run.dateTick);
    remember(run.memory, paths.normalName, normal);
    remember(run.memory, paths.groutedName, grouted);
    notes += memoryNote(paths.normalName, normal) + memoryNote(paths.groutedName, grouted);
    // A file replaced without its old version kept cannot be put back.
    if (pair.replacing && c.result.keptAs.empty()) return;
    const std::string kept =
        c.result.keptAs.empty() ? "" : c.result.keptAs.substr(sizeof kVersionsFolderName);
    if (!kept.empty()) run.keptFiles.insert(destination);
    if (!kept.empty() && run.listing != nullptr) run.listing->add(kept);
    if (!kept.empty() && run.cleanup != nullptr)
        run.keptInBatch.emplace_back(kept, c.destination.compared.size);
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
            .keptAs = pair.replacing ? versionFileName(destination, run.stamp) : "",
            .written = {.inode = dated.inode, .size = dated.size, .modifiedNs = dated.modifiedNs},
            .planned = true};
}

// Adds `lines` to the record on disk, durably where `durable`; false where
// it cannot. The pass's first note begins its entries, which needs the
// working folder; where there is no record yet, it is written anew, durably.
bool noteInRecord(SyncRun& run, const PassRecord& changes, const std::string& lines, bool durable) {
    if (!run.work.ready()) return false;
    if (!run.workMade && !prepareWorkFolder(run.options.folder).ready()) return false;
    run.workMade = true;
    std::int64_t size = 0;
    if (run.recordStarted) {
        if (!addToPassRecord(run.options.folder, lines, durable, &size)) return false;
        run.recordRewrite = run.recordRewrite || size > kRecordRewriteBytes;
        return true;
    }
    if (addToPassRecord(run.options.folder, passRecordStart(run.stamp) + lines, durable, &size)) {
        run.recordStarted = true;
        run.recordRewrite = size > kRecordRewriteBytes;
        return true;
    }
    if (!savePassRecord(run.options.folder, changes)) return false;
    run.recordStarted = true;
    return true;
}

// The batch's changes, noted in the record before any of its new files takes
// its name: a pass killed among its swaps leaves a record of every file it
// may have replaced. Not flushed here: the flush of the batch's new files
// puts the note on disk with them (`flushBatch`); where it cannot, the note
// is flushed on its own. A note that fails is made good by the whole record
// that the pass writes at its end, or said there. True where a note was made.
bool notePlannedChanges(SyncRun& run, const std::vector<PlannedPair*>& conversions,
                        bool flushedWithFiles) {
    if (run.options.dryRun) return false;
    PassRecord planned;
    std::vector<PlannedPair*> noted;
    for (PlannedPair* pair : conversions) {
        const PendingConversion& c = pair->conversion;
        // A file replaced without its old version kept cannot be put back.
        if (!c.waiting || (pair->replacing && !c.keepingOld)) continue;
        planned.changes.push_back(plannedChange(run, *pair));
        noted.push_back(pair);
    }
    if (planned.changes.empty() ||
        !noteInRecord(run, planned, passRecordLines(planned, 0), !flushedWithFiles))
        return false;
    for (PlannedPair* pair : noted) pair->notedPlanned = true;
    return true;
}

// The folders whose names the batch's conversions change: where their new
// files take their names, and where the old files are kept.
struct BatchFolders {
    std::set<std::string> renamedIn;
    std::set<std::string> keptIn;
};

BatchFolders batchFolders(const std::vector<PlannedPair*>& conversions) {
    BatchFolders folders;
    for (const PlannedPair* pair : conversions) {
        const PendingConversion& c = pair->conversion;
        if (!c.renamedIn.empty()) folders.renamedIn.insert(c.renamedIn);
        if (!c.keptIn.empty()) folders.keptIn.insert(c.keptIn);
    }
    return folders;
}

// Puts the batch's new files, and the record's note, on disk with one flush
// of each file system they are written to. A conversion whose file system
// could not be flushed is given up: one of the writes there failed.
void flushBatch(SyncRun& run, const std::vector<PlannedPair*>& conversions, bool recordNoted) {
    std::map<std::string, int> flushFailure;  // by folder; 0: flushed
    if (recordNoted) flushFailure[run.options.folder.empty() ? "." : run.options.folder] = 0;
    for (const PlannedPair* pair : conversions)
        if (pair->conversion.waiting)
            flushFailure[folderOf(pair->conversion.replacement.target.path)] = 0;
    for (auto& [folder, failure] : flushFailure)
        if (!flushFileSystem(folder)) failure = errno != 0 ? errno : EIO;
    for (PlannedPair* pair : conversions) {
        PendingConversion& c = pair->conversion;
        if (!c.waiting) continue;
        const int failure = flushFailure[folderOf(c.replacement.target.path)];
        if (failure != 0)
            abandonConversion(c, {.failure = ReplaceFailure::WriteFailed, .systemError = failure});
    }
}

// Once the batch's new files are in place: each keeping folder is flushed,
// then the old files' temporary names go, then each folder's renames are
// flushed, once for all the batch's files.
void settleBatch(const std::vector<PlannedPair*>& conversions) {
    const BatchFolders folders = batchFolders(conversions);
    for (const std::string& folder : folders.keptIn) flushFolder(folder);
    for (PlannedPair* pair : conversions) removeSwappedOut(pair->conversion.replacement);
    for (const std::string& folder : folders.renamedIn)
        if (!folders.keptIn.contains(folder)) flushFolder(folder);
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
            run.memoryNotes += memoryNote(found.files.normal, found.states.normal) +
                               memoryNote(found.files.grouted, found.states.grouted);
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

void tellProgress(const SyncRun& run) {
    if (run.log.onProgress)
        run.log.onProgress(run.summary.converted + run.summary.failed, run.pairsPlanned);
}

// Adds `notes` to the memory's file; where there is none, or it has grown
// large, the memory is written whole at the end of the pass instead.
void noteMemory(SyncRun& run, const std::string& notes) {
    if (notes.empty()) return;
    std::int64_t size = 0;
    if (!noteInMemoryFile(run.options.folder, notes, &size) ||
        memoryWantsRewrite(size, run.pairFiles))
        run.memoryRewrite = true;
}

// What the batch taught and changed, added to the work files: the memory's
// lines, and the record's entries of the changes made, with the planned
// entries of those not made taken back. Not flushed: a note lost leaves the
// planned entry standing (see PassChange), and a memory entry lost makes the
// next pass take the pair as one it has no memory of.
void noteBatchInWorkFiles(SyncRun& run, const std::vector<PlannedPair*>& conversions,
                          const std::string& notes, std::size_t firstChange) {
    if (!run.work.ready()) return;
    noteMemory(run, notes);
    if (!run.recordStarted) {
        if (firstChange < run.record.changes.size())
            noteInRecord(run, run.record, passRecordLines(run.record, firstChange), false);
        return;
    }
    std::string lines = passRecordLines(run.record, firstChange);
    for (const PlannedPair* pair : conversions) {
        const PendingConversion& c = pair->conversion;
        if (pair->notedPlanned && !c.result.ok()) lines += passRecordTakeBack(c.destination.name);
    }
    if (!lines.empty()) noteInRecord(run, run.record, lines, false);
}

// Finds room for the batch's files with one look at each folder's file
// system: where it has plenty to spare, for more than the largest files
// these sources could make, the conversions need not ask it each. Where it
// is tight, each asks for its own exact need and is refused by name.
void findRoom(const std::vector<PlannedPair*>& conversions) {
    // A new file and the copy of a source that is not read as it is: neither
    // is larger than a few times the source (8 bits a pixel from 4, and a
    // grout line a tile).
    const auto mostBytesFor = [](const PendingConversion& c) {
        constexpr std::int64_t kGrowth = 6;
        constexpr std::int64_t kHeaderBytes = 8 * 1024;
        return kGrowth * c.source.compared.size + kHeaderBytes;
    };
    std::map<std::string, std::int64_t> needs;
    for (const PlannedPair* pair : conversions) {
        const PendingConversion& c = pair->conversion;
        needs[folderOf(c.destination.path)] += mostBytesFor(c);
    }
    std::map<std::string, bool> plenty;
    for (const auto& [folder, bytes] : needs) {
        const std::int64_t free = freeSpace(folder);
        plenty[folder] = free >= 0 && free / 2 > bytes;
    }
    for (PlannedPair* pair : conversions) {
        PendingConversion& c = pair->conversion;
        c.options.roomFound = plenty[folderOf(c.destination.path)];
    }
}

// Converts the batch's pairs side by side: every new file is written, then
// all are dated, noted in the record and put on disk by one flush, then each
// is put in its place right after its own last checks, and each folder's
// renames are made durable once. A stop request leaves the pairs not yet
// begun alone; those begun are finished. The lines come in the order of the
// pairs.
void runBatch(SyncRun& run) {
    std::vector<PlannedPair*> conversions;
    for (PlannedPair& pair : run.batch)
        if (pair.line.empty()) conversions.push_back(&pair);
    // A pass told to take one pair at a time runs on one thread throughout.
    if (run.cleanup == nullptr && conversions.size() > 1 && run.workers.size() > 1 &&
        keepsManyVersions(run.replacements) && run.versionsLooked && run.versions.ready())
        run.cleanup = std::make_unique<VersionsCleanup>(run.versions.path, run.stamp);
    const bool flushWhole = !run.options.dryRun && fileSystemsFlushWhole();
    if (conversions.size() > 1) findRoom(conversions);
    // Where the batch is flushed whole, each file is dated right after its
    // writing; otherwise all are written before any is flushed, so that the
    // disk takes them together.
    run.workers.run(conversions.size(), [&](std::size_t i) {
        if (stopRequested(run)) return;
        conversions[i]->started = true;
        conversions[i]->conversion.replacement.flushedByCaller = flushWhole;
        writeConversion(conversions[i]->conversion, conversions[i]->found->kind);
        if (flushWhole) makeConversionDurable(conversions[i]->conversion);
    });
    if (!flushWhole)
        run.workers.run(conversions.size(),
                        [&](std::size_t i) { makeConversionDurable(conversions[i]->conversion); });
    const bool noted = notePlannedChanges(run, conversions, flushWhole);
    if (flushWhole) flushBatch(run, conversions, noted);
    run.workers.run(conversions.size(), [&](std::size_t i) {
        commitConversion(conversions[i]->conversion, FolderFlush::ByCaller);
    });
    settleBatch(conversions);
    run.workers.run(conversions.size(), [&](std::size_t i) {
        PlannedPair& pair = *conversions[i];
        if (pair.started && pair.conversion.result.ok() && !run.options.dryRun)
            readStatesAfter(pair);
    });
    std::string notes;
    const std::size_t firstChange = run.record.changes.size();
    for (PlannedPair& pair : run.batch)
        if (!pair.line.empty() || pair.started) finishPair(run, pair, notes);
    if (!run.batch.empty()) tellProgress(run);
    noteBatchInWorkFiles(run, conversions, notes, firstChange);
    if (run.cleanup != nullptr) run.cleanup->kept(run.keptInBatch);
    run.keptInBatch.clear();
    run.batch.clear();
    run.batchSourceBytes = 0;
    run.batchLimit =
        std::min(run.batchLimit * 2, fileSystemsFlushWhole() ? kFlushedBatchPairs : kBatchPairs);
}

// Saves what the pass remembers and changed, and lets the oldest versions go.
void finishPass(SyncRun& run) {
    if (run.options.dryRun) return;
    const bool anyChange = !run.record.changes.empty();
    if (!run.memoryNotes.empty() && run.work.ready() && !run.memoryRewrite)
        noteMemory(run, run.memoryNotes);
    // A memory too large to be read is written anew, with what this pass learnt.
    const bool saveMemory =
        (run.memoryRewrite && !run.memory.updates.empty()) || run.memory.refused;
    const bool saveRecord = anyChange && (run.recordRewrite || !run.recordStarted);
    if (anyChange || saveMemory || run.recordStarted) {
        // The working folder may not be there yet when nothing was replaced.
        const VersionsFolder work = prepareWorkFolder(run.options.folder);
        if (!work.ready() && work.error == 0 && run.unusable.name.empty()) run.unusable = work;
        if (work.ready()) {
            removeLeftoverTemporaries(work.path);
            if (saveMemory) savePairMemory(run.options.folder, run.memory);
            if (saveRecord && !savePassRecord(run.options.folder, run.record))
                run.summary.recordLost = true;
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
        cleanUpAfterKeeping(run.versions.path, run.stamp, run.keptFiles, run.workers, {},
                            currentTimestamp(), run.listing.get());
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

FileTimestamp pairDateStep(const std::string& normalPath, const FileState& normal,
                           const std::string& groutedPath, const FileState& grouted,
                           std::map<std::uint64_t, FileTimestamp>& resolutions, bool mayMeasure) {
    if (!normal.exists || !grouted.exists ||
        sameAtResolution(normal.modifiedNs, grouted.modifiedNs, kSharedDateStep))
        return 0;
    const auto resolutionOf = [&](const std::string& path, const FileState& state) {
        const auto [known, added] = resolutions.try_emplace(state.device, 0);
        if (added) known->second = dateResolution(path, mayMeasure);
        return known->second;
    };
    return std::max(resolutionOf(normalPath, normal), resolutionOf(groutedPath, grouted));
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

std::string progressText(int done, int total, std::int64_t elapsedMs) {
    std::string text =
        std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " file" : " files");
    if (done <= 0 || done >= total || elapsedMs < 1000) return text;
    const std::int64_t leftSeconds = (elapsedMs * (total - done) / done + 999) / 1000;
    if (leftSeconds < 90) return text + ", about " + std::to_string(leftSeconds) + " s left";
    return text + ", about " + std::to_string((leftSeconds + 30) / 60) + " min left";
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
                                          .noticed = options.noticed,
                                          .dryRun = options.dryRun});
    // A whole pass that is to convert a few pairs may keep a version of any
    // file: the versions folder's names are read while the pass reads its
    // memory and converts. (One that converts many looks at the folder while
    // it converts, see VersionsCleanup; one that syncs the pairs it is told
    // of keeps few, and lists at its end; so does one told to take one pair
    // at a time, which runs on one thread throughout.)
    const std::size_t outOfStep = !options.dryRun && only == nullptr ? pairsOutOfStep(snapshot) : 0;
    if (outOfStep > 0 && !keepsManyVersions(outOfStep) && run.work.ready() && !run.versionsOff &&
        run.workers.size() > 1)
        run.listing =
            std::make_unique<VersionsListing>(pathIn(options.folder, kVersionsFolderName));
    // The memory, read only where a pair asks it: a pass over pairs in step
    // with dates finer than a second never does.
    // A pass that asks of a few pairs has their entries searched for.
    const std::size_t asking =
        !options.dryRun && run.work.ready() ? pairsNeedingMemory(snapshot) : 0;
    if (asking > 0 && 2 * asking <= kNamesSearchedFor) {
        const std::unordered_set<std::string> asked = namesNeedingMemory(snapshot);
        run.memory = readPairMemory(options.folder, &asked);
    } else if (asking > 0) {
        run.memory = readPairMemory(options.folder);
    }
    run.pairFiles = 2 * snapshot.pairs.size();
    const PassPlan plan = planWithContent(snapshot, run.memory, options);
    for (const PlannedStep& step : plan.steps) {
        run.replacements += step.action == PlanAction::Convert && step.replacing;
        if (step.action == PlanAction::Convert || step.action == PlanAction::Fail)
            ++run.pairsPlanned;
    }
    tellProgress(run);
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
