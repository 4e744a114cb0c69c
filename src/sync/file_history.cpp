/*
 * Lists the kept versions of one file and puts a chosen one back. fileHistory reads the versions
 * folder and returns entries that name their kept file; findVersion picks one by id, and
 * restoreFileVersion takes that entry with its history. Nothing is held open between these calls,
 * so the restore looks at the folder, the version and the present file afresh. It copies into a
 * replacement file and commits only against the state it saw, and each way out adds a line to the
 * log.
 */
#include "sync/file_history.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "convert/version_names.h"
#include "platform/binary_file.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"
#include "platform/system_error.h"
#include "sync/pair_names.h"
#include "sync/versions.h"

namespace seamwell {

namespace {

// Whether `name` is one name, with no folder in it.
bool plainName(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name != "." && name != "..";
}

// The folder's own spelling of `name`, where it holds a file of that name in
// another letter case; `name` itself otherwise.
std::string folderSpelling(const std::string& folder, const std::string& name) {
    // An exact match is sought through the whole listing before a match in another case, because a
    // disk that tells case apart can hold both spellings.
    const std::string upper = upperAscii(name);
    for (const std::string& listed : listFolderNames(folder.empty() ? "." : folder).names)
        if (listed == name) return listed;
    for (const std::string& listed : listFolderNames(folder.empty() ? "." : folder).names)
        if (upperAscii(listed) == upper) return listed;
    return name;
}

// "2027-01-04 14:02:10 UTC" from the id's "20270104-140210".
std::string dateOfId(const std::string& id) {
    // A shorter id is returned as it stands, since the cuts below need 15 characters; the dash at
    // place 8 is skipped.
    if (id.size() < 15) return id;
    return id.substr(0, 4) + "-" + id.substr(4, 2) + "-" + id.substr(6, 2) + " " + id.substr(9, 2) +
           ":" + id.substr(11, 2) + ":" + id.substr(13, 2) + " UTC";
}

std::string versionsName(const std::string& keptAs) {
    return pathIn(kVersionsFolderName, keptAs);
}

}  // namespace

// The name is checked before anything on disk is read. An unusable versions folder sets `problem`,
// so an empty list with neither `problem` nor `notPairName` means that no version was found.
FileHistory fileHistory(const std::string& folder, const std::string& name) {
    FileHistory history;
    history.name = name;
    if (!plainName(name) || !isSchemeName(name)) {
        history.notPairName = true;
        return history;
    }
    history.name = folderSpelling(folder, name);
    const VersionsFolder versions = lookAtVersionsFolder(folder);
    if (!versions.ready()) {
        history.problem = unusableFolderLine(versions);
        return history;
    }
    const std::uint32_t owner = folderOwnerOf(folder);
    const std::string upper = upperAscii(history.name);
    for (const std::string& kept : listFolderNames(versions.path).names) {
        VersionName version;
        // Compared without letter case, so versions kept while the file was spelt differently
        // still belong to it.
        if (!readVersionName(kept, version) || upperAscii(version.file) != upper) continue;
        const OwnCheck own = lookAtOwn(pathIn(versions.path, kept), owner);
        // Links, folders and files that fail the ownership check are passed over without a word;
        // they do not make the history fail.
        if (!own.ok() || own.info.kind != FileKind::Regular) continue;
        // Dropping the first two characters takes off the ".v", leaving the id that findVersion
        // compares.
        history.versions.push_back({.id = version.stamp.substr(2),
                                    .keptAs = kept,
                                    .date = version.date,
                                    .host = version.host,
                                    .size = own.info.size});
    }
    // Versions with the same date are ordered by id, so the result does not depend on the order of
    // the listing.
    std::sort(history.versions.begin(), history.versions.end(),
              [](const FileVersion& a, const FileVersion& b) {
                  if (a.date != b.date) return a.date > b.date;
                  return a.id > b.id;
              });
    return history;
}

// The date shown is cut from the id rather than taken from `version.date`, so the two columns
// agree.
std::string historyLine(const FileVersion& version) {
    return printableText(version.id) + "  " + dateOfId(version.id) + "  " +
           printableText(version.host) + "  " + std::to_string(version.size) + " bytes";
}

// The id must match exactly. The pointer leads into `history.versions`, so it lasts only while
// that history lives and its list is unchanged.
const FileVersion* findVersion(const FileHistory& history, const std::string& id) {
    for (const FileVersion& version : history.versions)
        if (version.id == id) return &version;
    return nullptr;
}

// `history` must be one whose name was accepted by fileHistory, since the name is joined to the
// folder and split into its pair without a further check. Every check comes before the new file is
// begun, and the old file stays in place until the commit.
bool restoreFileVersion(ResultLog& log, const std::string& folder, const FileHistory& history,
                        const FileVersion& version) {
    const std::string& name = history.name;
    const auto refuse = [&](const std::string& why) {
        appendLine(log, name + " not restored: " + why + "; left as it is");
        return false;
    };
    // The folder is prepared, not just looked at, because the replaced file is to be kept there
    // too.
    const VersionsFolder versions = prepareVersionsFolder(folder);
    if (!versions.ready()) return refuse(unusableFolderLine(versions));
    const std::uint32_t owner = folderOwnerOf(folder);
    const std::string versionPath = pathIn(versions.path, version.keptAs);
    // Looked at again because the history may be old by now: the version can have been removed or
    // replaced since it was listed.
    const OwnCheck kept = lookAtOwn(versionPath, owner);
    if (!kept.ok() || kept.info.kind != FileKind::Regular)
        return refuse(versionsName(version.keptAs) + " is no plain file of the program's own");
    const std::string path = pathIn(folder, name);
    const OwnCheck current = lookAtOwn(path, owner);
    if (current.link) return refuse("it is a link, which a restore does not follow");
    if (current.error != 0 && current.error != ENOENT)
        return refuse(systemErrorText(current.error));
    // An absent file is no failure: the empty state records that nothing was there, and the commit
    // compares against that.
    const FileState compared = current.error == ENOENT ? FileState{} : stateOf(current.info);
    // The restored file keeps the bits of the file it replaces: a version
    // fewer users may read is not handed to more of them.
    if (compared.exists && readableByMore(current.info, kept.info))
        return refuse(versionsName(version.keptAs) +
                      " would be readable by users who may not read it now");

    BinaryFile source = BinaryFile::openForRead(versionPath);
    if (!source.isOpen()) return refuse("cannot read " + versionsName(version.keptAs));
    const FileState opened = source.state();
    // The checks above were made on a path; equal inode and device show that the opened file is
    // the very one they were made on.
    if (opened.inode != kept.info.inode || opened.device != kept.info.device)
        return refuse(versionsName(version.keptAs) + " changed while it was read");
    Replacement replacement;
    if (ReplaceError e = beginReplacement(path, BinaryFile::kDefaultBufferSize, replacement);
        !e.ok())
        return refuse("it cannot be written (" + systemErrorText(e.systemError) + ")");
    const std::string keepAs = versionFileName(name, passStamp(currentTimestamp()));
    // Set only when there is a file to keep; its new version is stamped with the present time,
    // apart from the one being restored.
    if (compared.exists) replacement.keepOldAs = pathIn(versions.path, keepAs);
    // Copies at most one buffer at a time, so memory use does not grow with the file. The size is
    // the one seen at opening, and an empty version skips the loop and restores an empty file.
    for (std::int64_t left = opened.size; left > 0;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::int64_t>(left, BinaryFile::kDefaultBufferSize));
        const unsigned char* bytes = source.readSpan(piece);
        unsigned char* into = replacement.file.writeSpan(piece);
        std::copy(bytes, bytes + piece, into);
        left -= static_cast<std::int64_t>(piece);
    }
    // Read errors are gathered and tested once after the loop. A file that shrank meanwhile shows
    // as cut short, and the partial copy is dropped before it can replace anything.
    if (source.error() != 0 || source.cutShort()) {
        abandonReplacement(replacement);
        return refuse(versionsName(version.keptAs) + " could not be read whole");
    }
    // Dated now, the restored file is the newer of its pair: the next pass
    // converts it into its twin, as it would a fresh edit.
    if (ReplaceError e = prepareReplacement(replacement, currentTimestamp()); !e.ok())
        return refuse("it cannot be written (" + systemErrorText(e.systemError) + ")");
    // `compared` is what the file looked like before the copy; if it differs by now, the commit
    // fails with Changed and the newer content stays.
    if (ReplaceError e = commitReplacement(replacement, compared); !e.ok())
        return refuse(e.failure == ReplaceFailure::Changed
                          ? "it was changed while it was restored"
                          : "it cannot be replaced (" + systemErrorText(e.systemError) + ")");
    GraphicsKind kind{};
    Version which{};
    readSchemeName(name, kind, which);
    // The grouted name is the normal one with a letter in front, so "G1TIL0000.BMP" gives
    // "1TIL0000.BMP" by dropping it; the other way round groutedName builds it.
    const std::string twin = which == Version::Grouted ? name.substr(1) : groutedName(name);
    std::string line = "restored " + name + " from " + versionsName(version.keptAs);
    // Where no file was there before, nothing was kept and the line must not name a version.
    if (compared.exists) line += " (the file it replaced is kept as " + versionsName(keepAs) + ")";
    appendLine(log, line);
    appendLine(log, twin + " is now out of step with it: the next pass converts " + name +
                        " into " + twin + ".");
    return true;
}

}  // namespace seamwell
