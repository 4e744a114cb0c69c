// A replacement, the same on every system: the target and its checks, the
// new file's making, preparation and abandonment, the checks and the renames
// that put it in place, the temporary files' names and the removal of
// leftovers. What differs between systems is in the seam's calls and in
// replacement_parts.h.
#include "platform/replacement.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/file_state.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

constexpr char kTemporaryPrefix[] = ".seamwell-";
constexpr char kTemporarySuffix[] = ".tmp";

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string temporaryFileName(const std::string& host, long process, unsigned counter) {
    return kTemporaryPrefix + host + "-" + std::to_string(process) + "-" + std::to_string(counter) +
           kTemporarySuffix;
}

// The host and process of a temporary name; false for any other name. The
// host may itself hold "-", so the name is read from its end.
bool parseTemporaryName(const std::string& name, std::string& host, long& process) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    const std::string middle =
        name.substr(sizeof kTemporaryPrefix - 1,
                    name.size() - (sizeof kTemporaryPrefix - 1) - (sizeof kTemporarySuffix - 1));
    const auto counterDash = middle.rfind('-');
    if (counterDash == std::string::npos || counterDash == 0) return false;
    const auto processDash = middle.rfind('-', counterDash - 1);
    if (processDash == std::string::npos || processDash == 0) return false;
    const std::string counter = middle.substr(counterDash + 1);
    const std::string pid = middle.substr(processDash + 1, counterDash - processDash - 1);
    if (!allDigits(counter) || !allDigits(pid) || pid.size() > 9) return false;
    host = middle.substr(0, processDash);
    process = std::atol(pid.c_str());
    return process > 0;
}

// A host name as temporary names carry it: only characters that are safe in a
// file name on every file system a share may sit on; "localhost" for none.
std::string hostTagOf(const std::string& hostName) {
    if (hostName.empty()) return "localhost";
    std::string tag = hostName;
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return tag;
}

// This host's name as temporary names carry it.
const std::string& thisHost() {
    static const std::string host = hostTagOf(hostName());
    return host;
}

// Renames `from` to the free name `to`, with a plain rename where the file
// system cannot refuse to replace.
int moveToFreeName(const char* from, const char* to) {
    if (moveToNewName(from, to)) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    return systemCalls().rename(from, to);
}

// Destinations held open for their leases, by every replacement at once.
std::atomic<int> heldDestinations{0};

// Closes the destination held for the lease, if any.
void letDestinationGo(Replacement& r) {
    if (!r.destination.isOpen()) return;
    r.destination.close();
    r.destination = BinaryFile{};
    heldDestinations.fetch_sub(1);
}

ReplaceError failed(ReplaceFailure failure, int systemError) {
    return {.failure = failure, .systemError = systemError};
}

// What the new file replaces (see replacementPlace). A missing destination
// is no error: the new file is made.
ReplaceError resolveTarget(const std::string& destinationPath, const FileInfo* opened,
                           ReplaceTarget& target) {
    SystemCalls& calls = systemCalls();
    // A destination the caller has open, by its own name and not through a
    // link, is already looked at: the file itself.
    const ReplacementPlace place =
        opened != nullptr && kLstatTellsLinks
            ? ReplacementPlace{.path = destinationPath, .ownInfo = true, .info = *opened}
            : replacementPlace(destinationPath);
    target.path = place.path;
    if (place.lookError == ENOENT) return {};
    if (place.lookError != 0) return failed(ReplaceFailure::CannotCreate, place.lookError);
    if (!place.links.refusedLink.empty())
        return {.failure = ReplaceFailure::ForeignLink, .links = place.links};
    if (place.linkError != 0) return failed(ReplaceFailure::CannotCreate, place.linkError);
    FileInfo info = place.info;
    if (!place.ownInfo && calls.stat(target.path.c_str(), &info) != 0)
        return failed(ReplaceFailure::CannotCreate, errno);
    // Only a regular file is replaced: a rename over a FIFO or a device node
    // (as root, even /dev/null through a link) would put a file in its place.
    if (info.kind != FileKind::Regular) return failed(ReplaceFailure::NotRegular, 0);
    target.exists = true;
    target.mode = info.mode;
    target.owner = info.owner;
    target.group = info.group;
    target.links = info.links;
    // A file the user may not write is not replaced behind their back.
    if (calls.access(target.path.c_str(), W_OK) != 0)
        return failed(ReplaceFailure::CannotCreate, errno);
    return {};
}

// Gives the finished new file what the old one had that a user set (see
// FileInfo::mode). Only after the last write: a write by an ordinary user
// clears the set-user-id bit, and a change of owner clears both set-id bits,
// hence owner first. Where the system refuses the owner (an ordinary user
// cannot give a file away), the file stays the user's, with the old group
// where the user may keep it: what it holds and who may read it are what
// matter. A file system that keeps no modes (FAT through FUSE) refuses
// them, and then every file has its one mode: the new file has the old
// one's already. False, with errno set, where the bits cannot be set.
bool keepOldFileAttributes(const BinaryFile& file, const ReplaceTarget& target) {
    SystemCalls& calls = systemCalls();
    const int fd = descriptorOf(file);
    // A new file made by the old one's owner, in a folder that gives it the
    // old one's group, has both already.
    const FileInfo& made = file.openedInfo();
    const bool sameOwners = made.owner == target.owner && made.group == target.group;
    if (!sameOwners && calls.fchown(fd, target.owner, target.group) != 0) {
        const int ignored = calls.fchown(fd, static_cast<uid_t>(-1), target.group);
        (void)ignored;
    }
    if (calls.fchmod(fd, static_cast<mode_t>(target.mode)) == 0) return true;
    const int refusal = errno;
    if (refusal != ENOSYS && refusal != EPERM && refusal != ENOTSUP) return false;
    FileInfo now;
    if (calls.fstat(fd, &now) == 0 && now.mode == target.mode) return true;
    errno = refusal;
    return false;
}

}  // namespace

ReplacementPlace replacementPlace(const std::string& destinationPath) {
    SystemCalls& calls = systemCalls();
    ReplacementPlace place{.path = destinationPath};
    FileInfo info;
    if (calls.lstat(destinationPath.c_str(), &info) != 0) {
        place.lookError = errno;
    } else if (info.kind != FileKind::Link) {
        place.ownInfo = kLstatTellsLinks;
        place.info = info;
    } else {
        place.links = followOwnLinks(destinationPath);
        if (place.links.followed()) place.path = place.links.path;
        place.linkError = place.links.error;
    }
    return place;
}

const std::string& hostTag() {
    return thisHost();
}

bool isTemporaryName(const std::string& name) {
    std::string host;
    long process = 0;
    return parseTemporaryName(name, host, process);
}

namespace {

// Abandons the replacement for `failure`.
ReplaceError abandoned(Replacement& r, ReplaceFailure failure, int cause) {
    abandonReplacement(r);
    ReplaceError error = failed(failure, cause);
    error.savedAside = r.savedAside;
    return error;
}

}  // namespace

ReplaceError finishWriting(Replacement& r) {
    if (!r.file.writePending()) return abandoned(r, ReplaceFailure::WriteFailed, r.file.error());
    if (r.target.exists && !keepOldFileAttributes(r.file, r.target))
        return abandoned(r, ReplaceFailure::CannotKeepMode, errno);
    if (!r.flushedByCaller) startWriteback(r.file);
    return {};
}

ReplaceError makeDurable(Replacement& r, FileTimestamp date) {
    if ((!r.flushedByCaller && !r.file.syncToDisk()) || !r.file.close())
        return abandoned(r, ReplaceFailure::WriteFailed, r.file.error());
    // Its buffer is not held while many replacements wait for their turn.
    r.file = BinaryFile{};
    // The new file carries its date before it takes the destination's place,
    // so the destination never shows any other date.
    if (!setFileTimestamp(r.temporaryPath, date))
        return abandoned(r, ReplaceFailure::DateNotSet, errno);
    const FileState dated = fileState(r.temporaryPath);
    if (!dated.exists)
        return abandoned(r, ReplaceFailure::DateNotSet, dated.error != 0 ? dated.error : ENOENT);
    r.datedAs = dated.modifiedNs;
    r.dated = dated;
    // A file system that keeps dates more coarsely drops what lies below its
    // step (or rounds up to it), and pairs on it are compared at that step.
    // Any other difference would make the pair look changed at every pass.
    if (r.datedAs != date && !keptAtResolution(r.datedAs, date, dateResolution(r.temporaryPath)))
        return abandoned(r, ReplaceFailure::DateNotSet, 0);
    return {};
}

ReplaceError prepareReplacement(Replacement& r, FileTimestamp date) {
    if (ReplaceError error = finishWriting(r); !error.ok()) return error;
    return makeDurable(r, date);
}

std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return folderOf(path) + "/" + temporaryFileName(thisHost(), thisProcess(), counter++);
}

namespace {

// Where a save found under the temporary name goes where the old file is not
// kept: beside the destination, under a name no pass takes for a leftover
// (which a pass with versions turned off removes), such as
// "G1TIL0000.BMP.saved-seamwell-studio-4242-7".
std::string savedSaveName(const Replacement& r) {
    const std::string temporary = r.temporaryPath.substr(folderOf(r.temporaryPath).size() + 1);
    const std::string middle =
        temporary.substr(1, temporary.size() - 1 - (sizeof kTemporarySuffix - 1));
    return r.target.path + ".saved-" + middle;
}

}  // namespace

void holdDestination(Replacement& r, BinaryFile opened) {
    letDestinationGo(r);
    if (!opened.isOpen()) return;
    if (heldDestinations.fetch_add(1) >= mostHeldDestinations()) {
        heldDestinations.fetch_sub(1);
        return;
    }
    r.destination = std::move(opened);
}

bool holdsDestinations() {
    return mostHeldDestinations() > 0;
}

void abandonReplacement(Replacement& r) {
    letDestinationGo(r);
    if (r.file.isOpen()) r.file.close();
    if (r.temporaryPath.empty()) return;
    const char* temporary = r.temporaryPath.c_str();
    FileInfo info;
    if (systemCalls().lstat(temporary, &info) != 0) {
        r.temporaryPath.clear();
        return;
    }
    // Once dated, the new file is also known by its size and date: after the
    // swaps someone may have written into it, or removed it and saved a file
    // that got its freed number.
    const FileState there = stateOf(info);
    const bool sameNumber = there.device == r.made.device && there.inode == r.made.inode;
    const bool asDated =
        !r.dated.exists || (there.size == r.dated.size && there.modifiedNs == r.dated.modifiedNs);
    if (sameNumber && asDated) {
        systemCalls().unlink(temporary);
    } else if (!r.keepOldAs.empty() && moveToFreeName(temporary, r.keepOldAs.c_str()) == 0) {
        r.savedAside = r.keepOldAs;
    } else if (const std::string saved = savedSaveName(r);
               moveToFreeName(temporary, saved.c_str()) == 0) {
        r.savedAside = saved;
    } else {
        r.savedAside = r.temporaryPath;
    }
    r.temporaryPath.clear();
}

// A recycled process number keeps a leftover a while longer, which is the safe side.
int removeLeftoverTemporaries(const std::string& folder, const std::string& keepIn,
                              const std::string& keptSuffix) {
    const std::string where = folder.empty() ? "." : folder;
    int removed = 0;
    for (const std::string& name : listFolderNames(where).names) {
        std::string host;
        long process = 0;
        if (!parseTemporaryName(name, host, process)) continue;
        if (host != thisHost() || process == thisProcess() || processRuns(process)) continue;
        const std::string path = pathIn(where, name);
        if (!isPlainFile(path)) continue;
        if (!keepIn.empty()) {
            const std::string kept = pathIn(keepIn, name) + keptSuffix;
            if (moveToFreeName(path.c_str(), kept.c_str()) == 0) ++removed;
        } else if (systemCalls().unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool folderRefusesNewFiles(int cause) {
    return cause == EACCES || cause == EPERM || cause == EROFS;
}

ReplaceError beginReplacement(const std::string& destinationPath, std::size_t bufferSize,
                              Replacement& replacement, const FileInfo* opened) {
    if (ReplaceError error = resolveTarget(destinationPath, opened, replacement.target);
        !error.ok())
        return error;
    // The new file goes beside the target; where a link leads into another
    // folder, the pass's own clean-up does not reach there.
    const std::string targetFolder = folderOf(replacement.target.path);
    if (targetFolder != folderOf(destinationPath)) removeLeftoverTemporaries(targetFolder);
    for (int attempt = 0;; ++attempt) {
        replacement.temporaryPath = temporaryNameBeside(replacement.target.path);
        // A file that replaces another stays private until it gets the old
        // one's bits; a new destination takes the usual bits less the umask.
        replacement.file = BinaryFile::createNew(
            replacement.temporaryPath, replacement.target.exists ? 0600 : 0666, bufferSize);
        if (replacement.file.isOpen()) {
            // Without its identity the new file could not be told from a
            // save later: it is not used.
            replacement.made = replacement.file.openedState();
            if (replacement.made.error == 0) return {};
            const int cause = replacement.made.error;
            replacement.file.close();
            systemCalls().unlink(replacement.temporaryPath.c_str());
            replacement.temporaryPath.clear();
            return failed(ReplaceFailure::CannotCreate, cause);
        }
        if (replacement.file.error() != EEXIST || attempt == 100) break;
    }
    const int cause = replacement.file.error();
    replacement.temporaryPath.clear();
    if (folderRefusesNewFiles(cause))
        return {
            .failure = ReplaceFailure::FolderRefuses, .systemError = cause, .folder = targetFolder};
    return failed(ReplaceFailure::CannotCreate, cause);
}

namespace {

// A read lease on the file in the destination's place, for the time of the
// last check and the swap: the system makes a program that opens that file
// to write wait until the lease ends, and the holder can see that one waits.
// An editor that looked the name up just before the swap, and was held up by
// the swap itself before it could empty the file, would otherwise write into
// the old file just after the look that lets it go. Where someone has the
// file open to write right now, a save may be under way: `busy`. Best
// effort: where the system, the file system or the file's owner allows no
// lease, the checks of the file's state are all there is. Returns the
// lease's descriptor, or -1.
int watchForWriters(Replacement& r, bool& busy) {
    if (r.destination.isOpen()) {
        const int held = descriptorOf(r.destination);
        if (systemCalls().leaseOn(held) == 0) return held;
        busy = errno == EAGAIN;
        letDestinationGo(r);
        return -1;
    }
    const int lease = systemCalls().openLease(r.target.path.c_str());
    busy = lease < 0 && errno == EAGAIN;
    return lease;
}

// Whether a program waits to open the leased file to write.
bool writerWaiting(int lease) {
    return lease >= 0 && systemCalls().leaseBroken(lease) == 1;
}

// Ends the lease: a waiting writer goes on, on whichever file now has the name.
void endWatch(Replacement& r, int lease) {
    const bool held = r.destination.isOpen() && descriptorOf(r.destination) == lease;
    letDestinationGo(r);
    if (lease >= 0 && !held) systemCalls().close(lease);
}

// Gives the old file, swapped out to the temporary name, the name where it
// is kept. A second name (a hard link) first: made in the keeping folder
// alone, it takes no lock of the whole file system, which a rename from one
// folder to another does, and every conversion of a pass would queue on.
// The temporary name then goes; until it has, a pass killed in between
// leaves the old file under both names, the temporary one a leftover that a
// later pass keeps in its turn. Where the file system gives no second names,
// the file is moved there. Returns 0, or -1 with errno.
int keepSwappedOut(Replacement& r, FolderFlush flush) {
    SystemCalls& calls = systemCalls();
    const char* temporary = r.temporaryPath.c_str();
    const char* kept = r.keepOldAs.c_str();
    if (calls.link(temporary, kept) != 0) {
        if (errno == EEXIST) return -1;
        return moveToFreeName(temporary, kept);
    }
    // The kept name is made durable before the temporary one goes, so that
    // the old file has a name on disk throughout; a caller that flushes the
    // keeping folder for many files removes their temporary names after.
    if (flush == FolderFlush::ByCaller) {
        r.swappedOut = r.temporaryPath;
        return 0;
    }
    syncFolder(folderOf(r.keepOldAs));
    calls.unlink(temporary);
    return 0;
}

// The old file, swapped out to the temporary name: kept where the caller
// asked, or removed (where that fails, the next pass removes it). Where it
// cannot be kept, it is swapped back and the replacement fails.
ReplaceError settleOldFile(Replacement& r, FolderFlush flush) {
    SystemCalls& calls = systemCalls();
    const char* temporary = r.temporaryPath.c_str();
    if (r.keepOldAs.empty()) {
        calls.unlink(temporary);
        r.temporaryPath.clear();
        return {};
    }
    if (keepSwappedOut(r, flush) == 0) {
        r.temporaryPath.clear();
        return {};
    }
    const int cause = errno;
    if (calls.renameExchange(temporary, r.target.path.c_str()) != 0) {
        // The new file is in place and the old one under the temporary name,
        // where the next pass keeps it as a leftover.
        r.temporaryPath.clear();
        return failed(ReplaceFailure::CannotKeepOld, cause);
    }
    return abandoned(r, ReplaceFailure::CannotKeepOld, cause);
}

// Swaps the new file into the destination's place and then looks at the old
// one, now under the temporary name: a save by rename that came after the
// check before the swap is found there and swapped back, and so is the old
// file where a writer waits on its lease. Returns false where the file system
// cannot swap, with nothing changed.
bool swapIn(Replacement& r, const FileState& compared, int lease, FolderFlush flush,
            ReplaceError& error) {
    SystemCalls& calls = systemCalls();
    const char* temporary = r.temporaryPath.c_str();
    const char* target = r.target.path.c_str();
    if (calls.renameExchange(temporary, target) != 0) {
        if (errno == EINVAL || errno == ENOSYS) return false;
        error = abandoned(r, ReplaceFailure::RenameFailed, errno);
        return true;
    }
    // The old file itself, not where a link there would lead. The swap has
    // just moved its change time on: its own, not a save's, so the rest tells.
    FileInfo info;
    const bool read = calls.lstat(temporary, &info) == 0;
    const int cause = read ? 0 : errno;
    FileState swappedOut = read ? stateOf(info) : FileState{};
    swappedOut.changedNs = compared.changedNs;
    const bool same = read && info.kind == FileKind::Regular &&
                      sameFileUnchanged(swappedOut, compared) && !writerWaiting(lease);
    if (same) {
        error = settleOldFile(r, flush);
        return true;
    }
    if (calls.renameExchange(temporary, target) != 0) {
        // The save stays under the temporary name rather than be removed.
        r.temporaryPath.clear();
        error = failed(ReplaceFailure::RenameFailed, errno);
        return true;
    }
    // A save that landed between the two swaps is under the temporary name
    // now, in place of the new file: the abandonment tells them apart.
    error = abandoned(r, read ? ReplaceFailure::Changed : ReplaceFailure::RenameFailed, cause);
    return true;
}

// Puts the new file in the place of the compared one that is still there.
ReplaceError replaceExisting(Replacement& r, const FileState& compared, int lease,
                             FolderFlush flush) {
    ReplaceError swapped;
    const bool didSwap = swapIn(r, compared, lease, flush, swapped);
    // Without a swap there is no look after it: a writer waiting now stops
    // the replacement here.
    const bool waiting = !didSwap && writerWaiting(lease);
    endWatch(r, lease);
    if (didSwap) return swapped;
    if (waiting) return abandoned(r, ReplaceFailure::Changed, 0);
    SystemCalls& calls = systemCalls();
    // Without a swap the old file is moved aside first: a save by rename
    // that came after the check goes where the old file is kept, not lost.
    const bool keeping = !r.keepOldAs.empty();
    if (keeping && moveToFreeName(r.target.path.c_str(), r.keepOldAs.c_str()) != 0)
        return abandoned(r, ReplaceFailure::CannotKeepOld, errno);
    if (calls.rename(r.temporaryPath.c_str(), r.target.path.c_str()) == 0) return {};
    const int cause = renameFailureCause(errno, r.target.path);
    if (keeping) moveToFreeName(r.keepOldAs.c_str(), r.target.path.c_str());
    return abandoned(r, ReplaceFailure::RenameFailed, cause);
}

// Puts the new file where there was none. A file saved in the destination's
// place after the check is not replaced either, where the file system can
// promise that.
ReplaceError placeNew(Replacement& r) {
    letDestinationGo(r);
    SystemCalls& calls = systemCalls();
    const char* temporary = r.temporaryPath.c_str();
    const char* target = r.target.path.c_str();
    int result = calls.renameNoReplace(temporary, target);
    if (result != 0 && errno == EEXIST) return abandoned(r, ReplaceFailure::Changed, 0);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        result = calls.rename(temporary, target);
    if (result == 0) return {};
    return abandoned(r, ReplaceFailure::RenameFailed, errno);
}

}  // namespace

ReplaceError commitReplacement(Replacement& r, const FileState& compared, FolderFlush flush) {
    bool busy = false;
    const int lease = compared.exists ? watchForWriters(r, busy) : -1;
    const FileState now = fileState(r.target.path);
    // A writer that waits on the lease is looked for once, after the swap
    // (or in place of it): a lease once broken stays so until it ends, so
    // that look sees every writer that came since the lease was taken.
    if (now.error != 0 || busy || !sameFileUnchanged(now, compared)) {
        endWatch(r, lease);
        if (now.error != 0) return abandoned(r, ReplaceFailure::CannotCreate, now.error);
        return abandoned(r, ReplaceFailure::Changed, 0);
    }
    ReplaceError placed =
        compared.exists ? replaceExisting(r, compared, lease, flush) : placeNew(r);
    if (!placed.ok()) return placed;
    r.temporaryPath.clear();
    if (datesLostByRename(folderOf(r.target.path))) {
        // Best effort: the file is in place, and a date lost shows as a pair to sync.
        const bool redated = setFileTimestamp(r.target.path, r.datedAs);
        (void)redated;
    }
    if (flush == FolderFlush::Now) syncFolder(folderOf(r.target.path));
    return {};
}

void flushFolder(const std::string& folder) {
    syncFolder(folder.empty() ? "." : folder);
}

void removeSwappedOut(Replacement& r) {
    if (r.swappedOut.empty()) return;
    systemCalls().unlink(r.swappedOut.c_str());
    r.swappedOut.clear();
}

bool flushFileSystem(const std::string& folder) {
    return systemCalls().syncFileSystem(folder.empty() ? "." : folder.c_str()) == 0;
}

// Only a process the system says is not there has ended: one that runs as
// another user (EPERM), or one the system could not be asked about, keeps its
// file, which is the safe side.
bool processRuns(long process) {
    return systemCalls().kill(process, 0) == 0 || errno != ESRCH;
}

bool isPlainFile(const std::string& path) {
    FileInfo info;
    return systemCalls().lstat(path.c_str(), &info) == 0 && info.kind == FileKind::Regular;
}

}  // namespace seamwell
