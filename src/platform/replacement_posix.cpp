#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

ReplaceError failed(ReplaceFailure failure, int systemError) {
    return {.failure = failure, .systemError = systemError};
}

ReplaceError resolveTarget(const std::string& destinationPath, ReplaceTarget& target) {
    SystemCalls& calls = systemCalls();
    target.path = destinationPath;
    struct stat link {};
    if (calls.lstat(destinationPath.c_str(), &link) != 0) {
        if (errno != ENOENT) return failed(ReplaceFailure::CannotCreate, errno);
        return {};
    }
    if (S_ISLNK(link.st_mode)) {
        const LinkCheck links = followOwnLinks(destinationPath);
        if (!links.refusedLink.empty())
            return {.failure = ReplaceFailure::ForeignLink, .links = links};
        if (links.error != 0) return failed(ReplaceFailure::CannotCreate, links.error);
        target.path = links.path;
    }
    struct stat info {};
    if (calls.stat(target.path.c_str(), &info) != 0)
        return failed(ReplaceFailure::CannotCreate, errno);
    // Only a regular file is replaced: a rename over a FIFO or a device node
    // (as root, even /dev/null through a link) would put a file in its place.
    if (!S_ISREG(info.st_mode)) return failed(ReplaceFailure::NotRegular, 0);
    target.exists = true;
    target.mode = info.st_mode & 07777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    target.links = info.st_nlink;
    // A file the user may not write is not replaced behind their back.
    if (calls.access(target.path.c_str(), W_OK) != 0)
        return failed(ReplaceFailure::CannotCreate, errno);
    return {};
}

// Best effort: the rename itself has already succeeded.
void syncFolder(const std::string& path) {
    SystemCalls& calls = systemCalls();
    const int fd = calls.open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.fsync(fd);
    calls.close(fd);
}

}  // namespace

// Gives the finished new file the old one's owner, group and permission bits.
// Only after the last write: a write by an ordinary user clears the
// set-user-id bit, and a change of owner clears both set-id bits, hence owner
// first. Where the system refuses the owner (an ordinary user cannot give a
// file away), the file stays the user's, with the old group where the user
// may keep it: what it holds and who may read it are what matter.
bool keepOldFileAttributes(BinaryFile& file, const ReplaceTarget& target) {
    SystemCalls& calls = systemCalls();
    const int fd = file.fileDescriptor();
    if (calls.fchown(fd, target.owner, target.group) != 0) {
        const int ignored = calls.fchown(fd, static_cast<uid_t>(-1), target.group);
        (void)ignored;
    }
    return calls.fchmod(fd, target.mode) == 0;
}

ReplaceError beginReplacement(const std::string& destinationPath, std::size_t bufferSize,
                              Replacement& replacement) {
    if (ReplaceError error = resolveTarget(destinationPath, replacement.target); !error.ok())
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
        if (replacement.file.isOpen()) return {};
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
// last check and the swap: the kernel makes a program that opens that file to
// write wait until the lease ends, and the holder can see that one waits. An
// editor that looked the name up just before the swap, and was held up by the
// swap itself before it could empty the file, would otherwise write into the
// old file just after the look that lets it go. Where someone has the file
// open to write right now, a save may be under way: `busy`. Best effort,
// outside the seam: where the file system or the file's owner allows no
// lease, the checks of the file's state are all there is. Returns the lease's
// descriptor, or -1.
int watchForWriters(const std::string& path, bool& busy) {
    busy = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        busy = errno == EAGAIN;
        ::close(fd);
        return -1;
    }
    // The kernel would tell the holder of a waiting writer by SIGIO, which
    // ends a process that does not expect it: the holder asks instead.
    ::fcntl(fd, F_SETOWN, 0);
    return fd;
}

// Whether a program waits to open the leased file to write.
bool writerWaiting(int lease) {
    return lease >= 0 && ::fcntl(lease, F_GETLEASE) == F_UNLCK;
}

// Ends the lease: a waiting writer goes on, on whichever file now has the name.
void endWatch(int lease) {
    if (lease >= 0) ::close(lease);
}

// Swaps the new file into the destination's place and then looks at the old
// one, now under the temporary name: a save by rename that came after the
// check before the swap is found there and swapped back, and so is the old
// file where a writer waits on its lease. Returns false where the file system
// cannot swap (`errno` EINVAL), with nothing changed.
bool swapIn(Replacement& r, const FileState& compared, int lease, ReplaceError& error) {
    SystemCalls& calls = systemCalls();
    const char* temporary = r.temporaryPath.c_str();
    const char* target = r.target.path.c_str();
    if (calls.renameExchange(temporary, target) != 0) {
        if (errno == EINVAL || errno == ENOSYS) return false;
        error = failed(ReplaceFailure::RenameFailed, errno);
        abandonReplacement(r);
        return true;
    }
    struct stat info {};
    const bool read = calls.lstat(temporary, &info) == 0;
    const int cause = read ? 0 : errno;
    const bool same =
        read && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_dev) == compared.device &&
        static_cast<std::uint64_t>(info.st_ino) == compared.inode &&
        static_cast<std::int64_t>(info.st_size) == compared.size &&
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec ==
            compared.modifiedNs &&
        !writerWaiting(lease);
    if (same) {
        // The old file goes; where that fails, the next pass removes it.
        calls.unlink(temporary);
        r.temporaryPath.clear();
        error = {};
        return true;
    }
    if (calls.renameExchange(temporary, target) != 0) {
        // The save stays under the temporary name rather than be removed.
        r.temporaryPath.clear();
        error = failed(ReplaceFailure::RenameFailed, errno);
        return true;
    }
    error = read ? failed(ReplaceFailure::Changed, 0) : failed(ReplaceFailure::RenameFailed, cause);
    abandonReplacement(r);
    return true;
}

}  // namespace

ReplaceError commitReplacement(Replacement& r, const FileState& compared) {
    auto fail = [&](ReplaceFailure failure, int cause) {
        abandonReplacement(r);
        return failed(failure, cause);
    };
    SystemCalls& calls = systemCalls();
    bool busy = false;
    const int lease = compared.exists ? watchForWriters(r.target.path, busy) : -1;
    const FileState now = fileState(r.target.path);
    if (now.error != 0 || busy || !sameFileUnchanged(now, compared) || writerWaiting(lease)) {
        endWatch(lease);
        if (now.error != 0) return fail(ReplaceFailure::CannotCreate, now.error);
        return fail(ReplaceFailure::Changed, 0);
    }
    int result = 0;
    if (compared.exists) {
        ReplaceError swapped;
        const bool didSwap = swapIn(r, compared, lease, swapped);
        endWatch(lease);
        if (didSwap) {
            if (swapped.ok()) syncFolder(r.target.path);
            return swapped;
        }
        result = calls.rename(r.temporaryPath.c_str(), r.target.path.c_str());
    } else {
        // A file saved in the destination's place after the check above is
        // not replaced either, where the file system can promise that.
        result = calls.renameNoReplace(r.temporaryPath.c_str(), r.target.path.c_str());
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
            result = calls.rename(r.temporaryPath.c_str(), r.target.path.c_str());
        else if (result != 0 && errno == EEXIST)
            return fail(ReplaceFailure::Changed, 0);
    }
    if (result != 0) return fail(ReplaceFailure::RenameFailed, errno);
    r.temporaryPath.clear();
    syncFolder(r.target.path);
    return {};
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

long thisProcess() {
    return static_cast<long>(::getpid());
}

// A process that runs as another user is alive too (EPERM).
bool processRuns(long process) {
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

bool isPlainFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace seamwell
