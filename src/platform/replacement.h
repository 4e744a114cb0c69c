// Replacing a file as a whole. The new file is written beside the one it
// replaces, under a temporary name, and takes its place in one rename only
// once it is complete, on disk, dated, and the file in its place is still the
// one the caller compared. A crash leaves the old file or the new one, never
// a mix, and at most a temporary file that a later pass removes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/binary_file.h"
#include "platform/file_state.h"
#include "platform/file_times.h"
#include "platform/folder_access.h"

namespace seamwell {

// Which step of a replacement failed.
enum class ReplaceFailure {
    None,
    CannotCreate,    // the destination may not be written, or the new file cannot be made
    NotRegular,      // the destination is a FIFO, device, socket or folder
    WriteFailed,     // the new file cannot be written out or flushed to disk
    CannotKeepMode,  // the new file cannot take the old one's permission bits
    DateNotSet,      // the new file cannot take the date, or not at this file system's resolution
    Changed,         // the destination is no longer the file that was compared
    RenameFailed,    // the new file cannot take the destination's place
    // The folder takes no new file (it may not be written, or lies on a
    // read-only file system): the folder is the cause, not the destination.
    FolderRefuses,
    // The old file cannot be moved to where it is to be kept: nothing was
    // replaced, as a replacement that keeps the old file never goes on
    // without it.
    CannotKeepOld,
    // The destination is or passes through a link that may not be followed
    // (see `followOwnLinks`).
    ForeignLink,
};

struct ReplaceError {
    ReplaceFailure failure = ReplaceFailure::None;
    int systemError = 0;
    std::string folder = {};  // for FolderRefuses
    LinkCheck links = {};     // for ForeignLink: the link not followed
    // Where a file found under the temporary name that is not the new one (a
    // save that landed in the destination's place while the new file was
    // swapped in, and went out with the swap back) was put: where the old
    // file was to be kept, or else beside the destination under its name
    // followed by ".saved-" and the temporary name's middle, or, where it
    // could go to neither, the temporary name itself. Empty where there was
    // none.
    std::string savedAside = {};
    bool ok() const { return failure == ReplaceFailure::None; }
};

// What the new file replaces: the destination itself, or the target of a
// destination that is a symbolic link (the link stays).
struct ReplaceTarget {
    std::string path;
    bool exists = false;
    // What the new file takes over from the old one (see FileInfo).
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 0;  // hard links to the old file, itself included
};

// Where a replacement of a destination puts its new file: in the place of the
// destination itself, or of the file that a destination which is a symbolic
// link leads to (the link stays). Every replacement and every prediction of
// one looks here.
struct ReplacementPlace {
    std::string path;      // the destination, or where its link leads
    int lookError = 0;     // errno where the name could not be looked at; ENOENT: nothing has it
    int linkError = 0;     // errno where the destination is a link that cannot be followed
    LinkCheck links = {};  // a link of the way that may not be followed (see followOwnLinks)
    // What the system told of the destination, where it is no link: the
    // file in its place, looked at once.
    bool ownInfo = false;
    FileInfo info = {};
};
ReplacementPlace replacementPlace(const std::string& destinationPath);

// A replacement in progress: write the new file's bytes to `file`, then
// `prepareReplacement`, then `commitReplacement`, or `abandonReplacement`.
struct Replacement {
    ReplaceTarget target;
    std::string temporaryPath;
    BinaryFile file;
    FileTimestamp datedAs = 0;  // the date the new file really got
    FileState dated = {};       // the new file as it was once dated
    // Where the old file goes, by a second name (a hard link) or else a
    // rename, instead of being removed; empty: it is removed. The name must
    // be free and on the same file system.
    std::string keepOldAs = {};
    // The new file as it was made: only the file of this identity (and, once
    // dated, as `dated` left it) is ever removed from the temporary name.
    FileState made = {};
    std::string savedAside = {};  // see ReplaceError
    // Set by the caller before `finishWriting`: the caller puts the new file
    // on disk (`flushFileSystem`) before `makeDurable`, which then does not
    // flush it again. Where that flush fails, the caller clears it again.
    bool flushedByCaller = false;
    // Once committed with FolderFlush::ByCaller: the temporary name that
    // still holds the old file, kept under `keepOldAs` as well, for
    // `removeSwappedOut` once the caller has flushed the keeping folder.
    std::string swappedOut = {};
    // The destination, open to read, as the caller found it the compared
    // file (`holdDestination`): the lease before the swap is taken on it
    // rather than on the name opened again. Closed when the replacement is
    // committed or abandoned.
    BinaryFile destination = {};
};

// Keeps `opened`, the destination the caller has open to read by its own
// name and found to be the file compared, in `replacement` for the lease at
// the commit, where few enough are kept already; otherwise closes it. The
// descriptors kept at once are bounded, as a batch of many replacements
// waits between its writing and its commits.
void holdDestination(Replacement& replacement, BinaryFile opened);

// Whether `holdDestination` keeps any: where the system has no leases, a
// caller closes the destination as soon as it has read it.
bool holdsDestinations();

// A fresh name for a temporary file in the folder of `path`: it begins with
// "." (so it never reads as a graphics name) and shows this host and this
// process, so that a later pass on this host can tell a leftover of a dead
// process from the file of a live one. Every temporary file the program makes
// takes its name from here.
std::string temporaryNameBeside(const std::string& path);

// This host's name as the temporary names carry it: only letters, digits,
// "-", "." and "_".
const std::string& hostTag();

// Whether `name` (without folder) has the form `temporaryNameBeside` gives.
bool isTemporaryName(const std::string& name);

// Whether a failure to create a file, with errno `cause`, is the folder's
// refusal (rather than a full disk or too many open files).
bool folderRefusesNewFiles(int cause);

// Starts replacing `destinationPath`: checks that it is a regular file the
// user may write (or absent) and creates the new file beside its target.
// `opened`, where the caller has the destination open by that very name
// (not through a link), is what the system told of it then, which spares
// looking at it again; the check right before the swap still finds any
// file put in its place since.
ReplaceError beginReplacement(const std::string& destinationPath, std::size_t bufferSize,
                              Replacement& replacement, const FileInfo* opened = nullptr);

// Writes out what is pending and gives the new file the old one's owner and
// permission bits. Unless the caller flushes, the system is asked to start
// putting the file on disk, so that many files written in turn reach it
// together; the file stays open.
ReplaceError finishWriting(Replacement& replacement);

// Flushes the written new file to disk (unless `flushedByCaller`), closes it
// and dates it `date`. The
// date it really got is read back into `datedAs`: it must be `date` at the
// resolution of its file system, or the step fails. Replacements of
// different files may make themselves durable at the same time.
ReplaceError makeDurable(Replacement& replacement, FileTimestamp date);

// `finishWriting`, then `makeDurable`.
ReplaceError prepareReplacement(Replacement& replacement, FileTimestamp date);

// When the rename that puts a new file in place is made durable: by the
// replacement itself, or by the caller (`flushFolder`), once for the many
// files it replaced in one folder.
enum class FolderFlush { Now, ByCaller };

// Puts the prepared new file in the destination's place, if the file there is
// still `compared` (the same file, size and date; or still no file when
// `compared.exists` is false), and flushes the folder unless the caller does.
// The check is made right before the new file is swapped in, and again on the
// old file the swap took out, so that a save by rename in between is swapped
// back; a new destination is only put where no file has appeared. (A file
// system that cannot swap gets a plain rename right after the check.) With
// FolderFlush::ByCaller, an old file kept by a second name also keeps its
// temporary name until `removeSwappedOut`.
ReplaceError commitReplacement(Replacement& replacement, const FileState& compared,
                               FolderFlush flush = FolderFlush::Now);

// Puts the renames made in `folder` ("" meaning the current folder) on disk,
// where the renames themselves do not. Best effort: they have succeeded.
void flushFolder(const std::string& folder);

// Removes the temporary name that still holds a committed replacement's old
// file (see `swappedOut`); call once the folder where it is kept is flushed.
void removeSwappedOut(Replacement& replacement);

// Whether this system can put a whole file system's pending writes on disk
// at once (`flushFileSystem`), so that replacements made side by side need
// not flush their files each (`flushedByCaller`).
bool fileSystemsFlushWhole();

// Puts every pending write of the file system that holds `folder` ("" meaning
// the current folder) on disk at once: the new files of many replacements
// written side by side, instead of a flush of each. False, with errno, where
// a write failed (or the system cannot): the replacements that relied on it
// are abandoned.
bool flushFileSystem(const std::string& folder);

// Closes and removes the new file; the destination stays as it is. What is
// under the temporary name is removed only where it is the new file itself
// (by its identity and, once dated, its size and date, not its name); any
// other file there is a user's save, kept (`savedAside` says where).
void abandonReplacement(Replacement& replacement);

// Removes, from `folder` ("" meaning the current folder), the temporary files
// of processes of this host that no longer run. Those of live processes and
// of other hosts stay. Returns how many were removed. With `keepIn`, each is
// moved there instead, under its own name followed by `keptSuffix`: a pass
// killed right after its swap leaves the old file under the temporary name.
int removeLeftoverTemporaries(const std::string& folder, const std::string& keepIn = {},
                              const std::string& keptSuffix = {});

}  // namespace seamwell
