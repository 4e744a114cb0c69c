#include "sync/undo.h"

#include <cerrno>

#include "convert/frame.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/system_error.h"
#include "sync/pair_memory.h"
#include "sync/pair_names.h"
#include "sync/versions.h"

namespace seamwell {

namespace {

// Why an entry of the record is not undone. The record is read back from the
// folder, whose owner (or whoever else may write in it) could have put
// anything there, and an undo may run as root: each entry is taken as a
// stranger's word. It names a pair's file directly in the folder and a
// version of that file directly in the versions folder, or it is not used.
enum class Refusal {
    None,
    NotPairName,     // the entry names no pair's file of the folder
    NotVersionName,  // its old version is no version of it
    Link,            // the file is a link now
    ChangedSince,
    NeverWritten,  // a planned change whose file is not the pass's: it may have stopped before
    VersionGone,
    VersionNotPlain,   // a link, a folder or no regular file
    VersionForeign,    // another user's file
    VersionRevealing,  // restored, it could be read by someone who may not read the version
    CannotMove,
    ChangedWhileRestored,
    CannotRestore,
};

struct Outcome {
    Refusal refusal = Refusal::None;
    int cause = 0;
};

// What an undo looks at, once for all entries.
struct UndoPlace {
    std::string folder;
    std::uint32_t folderOwner = 0;
    std::string versions;  // the versions folder's path
    std::string stamp;     // the names of the versions the undo keeps end with it
    bool dryRun = false;
};

// One change of the record and what undoing it does: its file and old
// version as they were looked at, and why it is left, if it is.
struct UndoStep {
    const PassChange* change = nullptr;
    std::string keepAs = {};  // the name the file the undo replaces or removes is kept by
    std::string path = {};
    OwnCheck file = {};
    OwnCheck version = {};
    Outcome outcome = {};
};

std::string keptName(const std::string& name) {
    return pathIn(kVersionsFolderName, name);
}

std::string withCause(const std::string& text, int cause) {
    return cause == 0 ? text : text + " (" + systemErrorText(cause) + ")";
}

// The reason an entry was not undone, as its line gives it.
std::string refusalText(const Outcome& outcome, const PassChange& change,
                        const std::string& keepAs) {
    const std::string version = "its old version " + keptName(change.keptAs);
    switch (outcome.refusal) {
        case Refusal::None:
            return {};
        case Refusal::NotPairName:
            return "it is not a pair's file in this folder";
        case Refusal::NotVersionName:
            return version + " is not a version of it";
        case Refusal::Link:
            return "it is a link, which an undo does not follow";
        case Refusal::ChangedSince:
            return "it was changed since the last pass";
        case Refusal::NeverWritten:
            return "it is not the file the last pass wrote (that pass was stopped before it "
                   "replaced it, or it was changed since)";
        case Refusal::VersionGone:
            return version + " is gone";
        case Refusal::VersionNotPlain:
            return version + " is not a plain file";
        case Refusal::VersionForeign:
            return version + " belongs to another user";
        case Refusal::VersionRevealing:
            return version + " would be readable by users who may not read it now";
        case Refusal::CannotMove:
            return withCause("it cannot be moved to " + keptName(keepAs), outcome.cause);
        case Refusal::ChangedWhileRestored:
            return "it was changed while it was restored";
        case Refusal::CannotRestore:
            return withCause("it cannot be restored", outcome.cause);
    }
    return {};
}

std::string failedLine(const std::string& name, const std::string& reason) {
    return name + " failed: " + reason + "; left as it is";
}

// Whether `name` is one name, with no folder in it and nothing the system
// would cut it at.
bool plainName(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name != "." && name != "..";
}

// Whether the entry's names are those the pass would have written.
Outcome checkNames(const PassChange& change) {
    if (!plainName(change.name) || !isSchemeName(change.name)) return {Refusal::NotPairName};
    VersionName version;
    if (!change.created && (!plainName(change.keptAs) || !readVersionName(change.keptAs, version) ||
                            version.file != change.name))
        return {Refusal::NotVersionName};
    return {};
}

// The file in the folder, itself: still the one the pass left there.
Outcome checkFile(const PassChange& change, const OwnCheck& file) {
    if (file.error != 0 && file.error != ENOENT) return {Refusal::ChangedSince, file.error};
    if (file.link) return {Refusal::Link};
    if (file.error != 0 || file.info.kind != FileKind::Regular ||
        !stillAsWritten(stateOf(file.info), change))
        return {change.planned ? Refusal::NeverWritten : Refusal::ChangedSince};
    return {};
}

// The kept version, itself: a plain file of the program's own (or of the
// owner of the file it replaces, who could write that file anyway), which
// the file it replaces reveals to nobody new.
Outcome checkVersion(const OwnCheck& version, const FileInfo& current) {
    if (version.error == ENOENT) return {Refusal::VersionGone};
    if (version.error != 0) return {Refusal::CannotRestore, version.error};
    if (version.link || version.info.kind != FileKind::Regular) return {Refusal::VersionNotPlain};
    if (version.foreign && version.info.owner != current.owner) return {Refusal::VersionForeign};
    if (readableByMore(current, version.info)) return {Refusal::VersionRevealing};
    return {};
}

// What a restoration that failed says, as an undo words it.
Outcome fromRestoration(const ConversionError& e) {
    if (e.fault == ConversionFault::ChangedDuringSync) return {Refusal::ChangedWhileRestored};
    if (e.fault == ConversionFault::NotRegularFile) return {Refusal::VersionNotPlain};
    return {Refusal::CannotRestore, e.systemError != 0 ? e.systemError : EIO};
}

// Puts the kept version back in the place of its file through the steps a
// conversion takes: a complete copy of it, dated as it is, replaces the file
// only while the file is still the one looked at and the version too, and
// the file there is kept as a version in turn.
Outcome restoreVersion(const UndoStep& step, const UndoPlace& place) {
    const ConvertOptions options{.folder = place.folder,
                                 .keepOldIn = place.versions,
                                 .keptInName = kVersionsFolderName,
                                 .keptSuffix = place.stamp};
    PendingConversion restoration = pendingRestoration(
        {.name = keptName(step.change->keptAs),
         .path = pathIn(place.versions, step.change->keptAs),
         .compared = stateOf(step.version.info)},
        {.name = step.change->name, .path = step.path, .compared = stateOf(step.file.info)},
        options);
    writeRestoration(restoration);
    makeConversionDurable(restoration);
    commitConversion(restoration, FolderFlush::Now);
    return restoration.result.ok() ? Outcome{} : fromRestoration(restoration.result.error);
}

// Takes a file the pass created out of the folder, into the versions.
Outcome removeCreated(const std::string& path, const UndoPlace& place, const std::string& keepAs) {
    if (place.dryRun) return {};
    if (prepareVersionsFolder(place.folder).ready() &&
        moveToNewName(path, pathIn(place.versions, keepAs)))
        return {};
    return {Refusal::CannotMove, errno};
}

// Decides what undoing one change does, from the files as they are now:
// restore its file, remove it, or nothing, and why.
UndoStep planStep(const PassChange& change, const UndoPlace& place) {
    UndoStep step{.change = &change, .keepAs = change.name + place.stamp};
    if (Outcome names = checkNames(change); names.refusal != Refusal::None) {
        step.outcome = names;
        return step;
    }
    step.path = pathIn(place.folder, change.name);
    step.file = lookAtOwn(step.path, place.folderOwner);
    if (Outcome f = checkFile(change, step.file); f.refusal != Refusal::None) {
        step.outcome = f;
        return step;
    }
    if (change.created) return step;
    step.version = lookAtOwn(pathIn(place.versions, change.keptAs), place.folderOwner);
    step.outcome = checkVersion(step.version, step.file.info);
    return step;
}

// Carries out a step that may be taken: what it did, or why it could not.
Outcome carryOut(const UndoStep& step, const UndoPlace& place) {
    if (step.outcome.refusal != Refusal::None || place.dryRun) return step.outcome;
    if (step.change->created) return removeCreated(step.path, place, step.keepAs);
    if (!prepareVersionsFolder(place.folder).ready()) return {Refusal::CannotRestore, EACCES};
    return restoreVersion(step, place);
}

// The line of an entry undone, or that would be.
std::string doneLine(const PassChange& change, bool dryRun, const std::string& keepAs) {
    if (change.created)
        return (dryRun ? "would remove " : "removed ") + change.name + " (kept as " +
               keptName(keepAs) + ")";
    return (dryRun ? "would restore " : "restored ") + change.name + " from " +
           keptName(change.keptAs);
}

// Whether an entry could never be undone: its names are none the pass writes.
bool malformed(const Outcome& outcome) {
    return outcome.refusal == Refusal::NotPairName || outcome.refusal == Refusal::NotVersionName;
}

// The texts bring their own leading blank: 1 gives "1 file undone.", while 0 and 3 take the
// plural.
std::string counted(int count, const char* singular, const char* plural) {
    return std::to_string(count) + (count == 1 ? singular : plural);
}

}  // namespace

UndoSummary undoLastPass(ResultLog& log, const std::string& folder, bool dryRun) {
    UndoSummary summary;
    // The record is read only from a working folder that is the program's own.
    const VersionsFolder versions = lookAtVersionsFolder(folder);
    if (!versions.ready()) {
        appendLine(log, "Nothing undone: " + unusableFolderLine(versions) + ".");
        summary.failed = 1;
        return summary;
    }
    const PassRecord record = readPassRecord(folder);
    if (record.refused) {
        appendLine(log,
                   "Nothing undone: " + workFileTooLargeLine(kPassRecordName) + "; remove it.");
        summary.failed = 1;
        return summary;
    }
    if (record.changes.empty()) {
        appendLine(log, "Nothing to undo.");
        return summary;
    }
    const UndoPlace place{.folder = folder,
                          .folderOwner = folderOwnerOf(folder),
                          .versions = versions.path,
                          .stamp = passStamp(currentTimestamp()),
                          .dryRun = dryRun};
    // The plan first, from the files as they are, then each step carried out
    // (a dry run gives the plan's lines).
    std::vector<UndoStep> plan;
    for (const PassChange& change : record.changes) plan.push_back(planStep(change, place));
    PassRecord left;
    for (const UndoStep& step : plan) {
        const PassChange& change = *step.change;
        const Outcome outcome = carryOut(step, place);
        const bool done = outcome.refusal == Refusal::None;
        appendLine(log, done ? doneLine(change, dryRun, step.keepAs)
                             : failedLine(change.name, refusalText(outcome, change, step.keepAs)));
        ++(done ? summary.undone : summary.failed);
        // What failed stays to be tried again, unless it never could be.
        if (!done && !malformed(outcome)) left.changes.push_back(change);
    }
    // What is undone cannot be undone again.
    if (!dryRun) savePassRecord(folder, left);
    std::string last = counted(summary.undone, dryRun ? " file would be undone." : " file undone.",
                               dryRun ? " files would be undone." : " files undone.");
    if (summary.failed > 0) {
        // Appended piece by piece: GCC 12 warns of an overlapping copy in
        // `" " + counted(...)` that cannot happen (-Wrestrict).
        last += ' ';
        last +=
            counted(summary.failed, " file could not be undone.", " files could not be undone.");
    }
    appendLine(log, last);
    return summary;
}

}  // namespace seamwell
