/*
 * Compares, for each file a pass would write or the last pass wrote, the file before with the file
 * after, and hands the result to the caller's sink one file at a time. The planned path reads
 * names, snapshot and, where needed, pair memory, plans a dry run, and converts each chosen step
 * into a scratch file. The other path converts nothing: it takes names from the pass record and
 * opens the kept version and the present file. Both filter by `only` before opening a picture's
 * files, and return how many times the sink was called.
 */
#include "sync/change_pictures.h"

#include "convert/frame.h"
#include "grout/conversion_error.h"
#include "platform/binary_file.h"
#include "platform/folder.h"
#include "sync/folder_names.h"
#include "sync/pair_memory.h"
#include "sync/pair_names.h"
#include "sync/pass_plan.h"
#include "sync/versions.h"

namespace seamwell {

namespace {

// One planned conversion: the destination now, against what the pass would write.
FileChange plannedChange(const std::string& folder, const PlannedStep& step) {
    const FoundPair& pair = *step.pair;
    const Version written = destinationVersion(step.direction);
    FileChange change{.name = nameOf(pair.paths, written), .problem = {}, .picture = {}};
    // The scratch file takes the place of the destination, so the conversion can run in full while
    // the real file stays available as the picture before.
    BinaryFile after = BinaryFile::createScratch();
    ConversionError error;
    if (!after.isOpen()) {
        error = {.fault = ConversionFault::WriteFailed, .file = {}, .systemError = after.error()};
    } else {
        ConvertOptions options;
        options.folder = folder;
        error =
            previewConversion(pair.kind, step.direction, pair.paths, pair.states, options, after);
    }
    BinaryFile before = BinaryFile::openForRead(pathOf(pair.paths, written));
    // A failed conversion still yields a picture: the unopened `none` stands for the file after,
    // so the sheet can show what is there now beside the reason in `problem`.
    if (!error.ok()) {
        change.problem = describeError(error);
        BinaryFile none;
        change.picture =
            compareVersions(pair.kind, written, before, change.name, none, change.name);
        return change;
    }
    change.picture = compareVersions(pair.kind, written, before, change.name, after, change.name);
    return change;
}

// Whether `name` is a single name, with no folder in it.
bool plainName(const std::string& name) {
    // The length 3 is needed: without it the string would end at the NUL and a name holding one
    // would pass. The test keeps a name joined to a folder from leading out of it.
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name != "." && name != "..";
}

// Whether `name` is the file asked for (all of them when none is).
bool asked(const std::string& only, const std::string& name) {
    return only.empty() || upperAscii(only) == upperAscii(name);
}

}  // namespace

int plannedChanges(const std::string& folder, const FileChangeSink& sink, const std::string& only) {
    const FolderNames names = readFolderNames(folder);
    const PassSnapshot snapshot = readSnapshot({.folder = folder, .names = names, .dryRun = true});
    PairMemory memory;
    // Memory is read only when the plan depends on it and the work folder is ready; otherwise
    // planPass gets an empty PairMemory.
    if (lookAtWorkFolder(folder).ready() && planNeedsMemory(snapshot))
        memory = readPairMemory(folder);
    const PassPlan plan = planPass(snapshot, memory, true);
    int given = 0;
    for (const PlannedStep& step : plan.steps) {
        // The name is tested before plannedChange is called, so a file that was not asked for
        // costs no conversion.
        if (step.action != PlanAction::Convert ||
            !asked(only, nameOf(step.pair->paths, destinationVersion(step.direction))))
            continue;
        // The change is a temporary that ends with this call; a sink that wants it later must copy
        // it.
        sink(plannedChange(folder, step));
        ++given;
    }
    return given;
}

int lastPassChanges(const std::string& folder, const FileChangeSink& sink,
                    const std::string& only) {
    const VersionsFolder versions = lookAtVersionsFolder(folder);
    if (!versions.ready()) return 0;
    const PassRecord record = readPassRecord(folder);
    int given = 0;
    for (const PassChange& entry : record.changes) {
        // The record is read back from the folder: only a pair's file in it,
        // and a version of that file in the versions folder, are looked at.
        GraphicsKind kind{};
        Version version{};
        // readSchemeName also fills `kind` and `version`, which compareVersions needs below, so no
        // entry gets past here with them unset.
        if (!asked(only, entry.name) || !plainName(entry.name) ||
            !readSchemeName(entry.name, kind, version))
            continue;
        VersionName kept;
        // The kept name must parse as a version name and carry exactly this entry's file name,
        // letter case included; otherwise the entry is shown without a picture before.
        const bool keptOne = !entry.created && plainName(entry.keptAs) &&
                             readVersionName(entry.keptAs, kept) && kept.file == entry.name;
        BinaryFile before =
            keptOne ? BinaryFile::openForRead(pathIn(versions.path, entry.keptAs)) : BinaryFile();
        BinaryFile after = BinaryFile::openForRead(pathIn(folder, entry.name));
        // With versions turned off, nothing shows the file before.
        FileChange change{.name = entry.name,
                          .problem = entry.created || keptOne ? std::string()
                                                              : "the file it replaced was not kept",
                          .picture = {}};
        change.picture = compareVersions(kind, version, before, entry.keptAs, after, entry.name);
        sink(change);
        ++given;
    }
    return given;
}

}  // namespace seamwell
