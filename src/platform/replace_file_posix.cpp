#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replace_file.h"
#include "platform/system_calls.h"

namespace seamwell {

static_assert(sizeof(uid_t) <= sizeof(std::uint32_t) && sizeof(gid_t) <= sizeof(std::uint32_t));

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void syncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    systemCalls().fsync(fd);  // best effort: the rename itself has already succeeded
    ::close(fd);
}

}  // namespace

int resolveTarget(const std::string& destinationPath, ReplaceTarget& target) {
    struct stat link {};
    if (::lstat(destinationPath.c_str(), &link) != 0) {
        if (errno != ENOENT) return errno;
        target.path = destinationPath;
        return 0;
    }
    target.path = destinationPath;
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(destinationPath.c_str(), resolved) == nullptr) return errno;
        target.path = resolved;
    }
    struct stat info {};
    if (::stat(target.path.c_str(), &info) != 0) return errno;
    target.exists = true;
    target.mode = info.st_mode & 07777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    // A file the user may not write is not replaced behind their back.
    if (::access(target.path.c_str(), W_OK) != 0) return errno;
    return 0;
}

// A write by an ordinary user clears the set-user-id bit, and a change of
// owner clears both set-id bits, hence owner first. Where the system refuses
// the owner (an ordinary user cannot give a file away), the file stays the
// user's, with the old group where the user may keep it: what it holds and who
// may read it are what matter.
bool keepOwnerAndMode(BinaryFile& file, const ReplaceTarget& target) {
    const int fd = file.fileDescriptor();
    if (::fchown(fd, target.owner, target.group) != 0) {
        const int ignored = ::fchown(fd, static_cast<uid_t>(-1), target.group);
        (void)ignored;
    }
    return ::fchmod(fd, static_cast<mode_t>(target.mode)) == 0;
}

BinaryFile createTemporary(const ReplaceTarget& target, std::size_t bufferSize,
                           std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target.path);
    for (int attempt = 0;; ++attempt) {
        tempPath = folder + "/.seamwell-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + ".tmp";
        // A file that replaces another stays private until it gets the old
        // one's bits; a new destination takes the usual bits less the umask.
        BinaryFile file = BinaryFile::createNew(tempPath, target.exists ? 0600 : 0666, bufferSize);
        if (file.isOpen() || file.error() != EEXIST || attempt == 100) return file;
    }
}

int replaceWithTemporary(const std::string& tempPath, const ReplaceTarget& target) {
    if (systemCalls().rename(tempPath.c_str(), target.path.c_str()) != 0) return errno;
    syncFolder(target.path);
    return 0;
}

void removeTemporary(const std::string& tempPath) {
    ::unlink(tempPath.c_str());
}

}  // namespace seamwell
