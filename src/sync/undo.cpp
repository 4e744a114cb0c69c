#include "sync/undo.h"

#include <cerrno>

#include "convert/frame.h"
#include "platform/binary_file.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/replacement.h"
#include "platform/system_calls.h"
#include "platform/system_error.h"
#include "sync/pair_memory.h"
#include "sync/versions.h"

namespace seamwell {

namespace {

std::string keptName(const std::string& name) {
    return std::string(kVersionsFolderName) + "/" + name;
}

std::string failedLine(const std::string& name, const std::string& reason) {
    return name + " failed: " + reason + "; left as it is";
}

std::string withCause(const std::string& text, int cause) {
    return cause == 0 ? text : text + " (" + systemErrorText(cause) + ")";
}

// Puts the kept version `versionPath` in the place of `path`, which must
// still be `current`; the file there goes to `keepAs`. 0, or the errno.
int restoreVersion(const std::string& path, const std::string& versionPath,
                   const FileState& current, const std::string& keepAs) {
    BinaryFile version = BinaryFile::openForRead(versionPath);
    if (!version.isOpen()) return version.error() != 0 ? version.error() : ENOENT;
    const FileState kept = version.state();
    Replacement replacement;
    if (ReplaceError e = beginReplacement(path, BinaryFile::kDefaultBufferSize, replacement);
        !e.ok())
        return e.systemError != 0 ? e.systemError : EIO;
    replacement.keepOldAs = keepAs;
    for (std::int64_t i = 0; i < kept.size; ++i) replacement.file.writeByte(version.readByte());
    if (version.error() != 0) {
        abandonReplacement(replacement);
        return version.error();
    }
    if (ReplaceError e = prepareReplacement(replacement, kept.modifiedNs); !e.ok())
        return e.systemError != 0 ? e.systemError : EIO;
    if (ReplaceError e = commitReplacement(replacement, current); !e.ok())
        return e.failure == ReplaceFailure::Changed ? EAGAIN
                                                    : (e.systemError != 0 ? e.systemError : EIO);
    return 0;
}

// Undoes one change; true when done. The line says what happened.
bool undoChange(const PassChange& change, const std::string& folder, const std::string& stamp,
                bool dryRun, std::string& line) {
    const std::string path = pathIn(folder, change.name);
    const FileState current = fileState(path);
    if (!current.exists || !current.regular || rememberedStateOf(current) != change.written) {
        line = failedLine(change.name, "it was changed since the last pass");
        return false;
    }
    const std::string versions = pathIn(folder, kVersionsFolderName);
    const std::string keepAs = change.name + stamp;
    if (change.created) {
        line = (dryRun ? "would remove " : "removed ") + change.name + " (kept as " +
               keptName(keepAs) + ")";
        if (dryRun) return true;
        if (prepareVersionsFolder(folder).ready() &&
            systemCalls().renameNoReplace(path.c_str(), pathIn(versions, keepAs).c_str()) == 0)
            return true;
        line =
            failedLine(change.name, withCause("it cannot be moved to " + keptName(keepAs), errno));
        return false;
    }
    const std::string versionPath = pathIn(versions, change.keptAs);
    // The version itself, never where a link in its place would lead.
    FileInfo version;
    if (systemCalls().lstat(versionPath.c_str(), &version) != 0 ||
        version.kind != FileKind::Regular) {
        line = failedLine(change.name, "its old version " + keptName(change.keptAs) + " is gone");
        return false;
    }
    line = (dryRun ? "would restore " : "restored ") + change.name + " from " +
           keptName(change.keptAs);
    if (dryRun) return true;
    const int cause = prepareVersionsFolder(folder).ready()
                          ? restoreVersion(path, versionPath, current, pathIn(versions, keepAs))
                          : EACCES;
    if (cause == 0) return true;
    line = failedLine(change.name, cause == EAGAIN ? "it was changed while it was restored"
                                                   : withCause("it cannot be restored", cause));
    return false;
}

std::string counted(int count, const char* singular, const char* plural) {
    return std::to_string(count) + (count == 1 ? singular : plural);
}

}  // namespace

UndoSummary undoLastPass(ResultLog& log, const std::string& folder, bool dryRun) {
    const PassRecord record = readPassRecord(folder);
    UndoSummary summary;
    if (record.changes.empty()) {
        appendLine(log, "Nothing to undo.");
        return summary;
    }
    const std::string stamp = passStamp(currentTimestamp());
    PassRecord left;
    for (const PassChange& change : record.changes) {
        std::string line;
        const bool done = undoChange(change, folder, stamp, dryRun, line);
        appendLine(log, line);
        ++(done ? summary.undone : summary.failed);
        if (!done) left.changes.push_back(change);
    }
    // What is undone cannot be undone again; what failed stays to be tried.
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
