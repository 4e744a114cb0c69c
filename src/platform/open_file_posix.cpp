/*
 * Opens a path with flags chosen by intent, then checks the open descriptor, so type and length
 * belong to the very file opened.
 */
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_file.h"

namespace seamwell {

namespace {

int flagsFor(OpenIntent intent) {
    switch (intent) {
        case OpenIntent::Read:
            return O_RDONLY;
        case OpenIntent::CreateNew:
            return O_RDWR | O_CREAT | O_EXCL;
        case OpenIntent::CreateOrEmpty:
            return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

int openFile(const std::string& path, int flags, mode_t mode) {
    int fd;
    // A signal may interrupt open, which is then tried again.
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int openRegularFile(const std::string& path, OpenIntent intent, mode_t mode, std::int64_t& length) {
    int fd = openFile(path, flagsFor(intent), mode);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int cause = S_ISDIR(info.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
        ::close(fd);
        // close may change errno, so the cause is set after it.
        errno = cause;
        return -1;
    }
    length = info.st_size;
    return fd;
}

// Not retried on EINTR: Linux has already freed the number, which another open may have reused.
int closeFile(int fd) {
    return ::close(fd);
}

}  // namespace seamwell
