#include "platform/binary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_calls.h"

namespace seamwell {

namespace {

int openFile(const std::string& path, int flags, std::uint32_t permissions) {
    int fd;
    do {
        fd = systemCalls().open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// An open regular file: its descriptor and length, or -1 and why not.
struct Opened {
    int fd = -1;
    std::int64_t length = 0;
    FileState state = {};
    FileInfo info = {};
    int error = 0;
    bool notRegular = false;
    bool link = false;
};

// Opens `path` and checks that it is a regular file. The open never blocks:
// a FIFO with no writer or a device that waits for a reader is opened and
// refused here instead of holding the pass for ever.
Opened openRegular(const std::string& path, int flags, std::uint32_t permissions) {
    const int fd = openFile(path, flags | O_NONBLOCK, permissions);
    // O_NOFOLLOW refuses a name that is a link with ELOOP.
    if (fd < 0) return {.error = errno, .link = (flags & O_NOFOLLOW) != 0 && errno == ELOOP};
    FileInfo info;
    Opened refused;
    if (systemCalls().fstat(fd, &info) != 0)
        refused.error = errno;
    else if (info.kind == FileKind::Folder)
        refused.error = EISDIR;
    else if (info.kind != FileKind::Regular)
        refused.notRegular = true;  // a FIFO, device or socket: not a file to convert
    else
        return {.fd = fd, .length = info.size, .state = stateOf(info), .info = info};
    systemCalls().close(fd);
    // A file this call created is removed again: nobody else knows of it.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) systemCalls().unlink(path.c_str());
    return refused;
}

}  // namespace

// The value calls in the header are inline while the window holds their bytes
// (or, for writes, while a run of pending writes is open and the window has
// room): a caller may make one call a pixel, and the frame makes one for
// every header field. writeQuad is one store there, so that the bytes can be
// read back at once without waiting for several smaller stores. A seek inside
// the window, as a masked kind's seek back over a row, costs no system call.
// The spans give the caller the window itself; their slow path below moves it.

BinaryFile::BinaryFile(int fd, std::size_t bufferSize, bool writable)
    : fd_(fd),
      writable_(writable),
      buffer_(new Octet[std::max<std::size_t>(bufferSize, 1)]),
      capacity_(std::max<std::size_t>(bufferSize, 1)),
      dirtyBegin_(capacity_) {}

BinaryFile::BinaryFile(BinaryFile&& other) noexcept {
    *this = std::move(other);
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        if (isOpen()) close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        error_ = std::exchange(other.error_, 0);
        cutShort_ = std::exchange(other.cutShort_, false);
        notRegular_ = std::exchange(other.notRegular_, false);
        link_ = std::exchange(other.link_, false);
        buffer_ = std::move(other.buffer_);
        capacity_ = std::exchange(other.capacity_, 0);
        windowStart_ = std::exchange(other.windowStart_, 0);
        valid_ = std::exchange(other.valid_, 0);
        cursor_ = std::exchange(other.cursor_, 0);
        dirtyBegin_ = std::exchange(other.dirtyBegin_, 0);
        dirtyEnd_ = std::exchange(other.dirtyEnd_, 0);
        writeLimit_ = std::exchange(other.writeLimit_, 0);
        diskLength_ = std::exchange(other.diskLength_, 0);
        openedState_ = std::exchange(other.openedState_, FileState{});
        openedInfo_ = std::exchange(other.openedInfo_, FileInfo{});
    }
    return *this;
}

BinaryFile::~BinaryFile() {
    if (isOpen()) close();
}

BinaryFile BinaryFile::opened(const std::string& path, int flags, std::uint32_t permissions,
                              std::size_t bufferSize) {
    const Opened opened = openRegular(path, flags, permissions);
    if (opened.fd < 0) {
        BinaryFile file;
        file.error_ = opened.error;
        file.notRegular_ = opened.notRegular;
        file.link_ = opened.link;
        return file;
    }
    BinaryFile file(opened.fd, bufferSize, (flags & O_RDWR) != 0);
    file.diskLength_ = opened.length;
    file.openedState_ = opened.state;
    file.openedInfo_ = opened.info;
    return file;
}

BinaryFile BinaryFile::openForRead(const std::string& path, std::size_t bufferSize) {
    return opened(path, O_RDONLY | O_NOFOLLOW, 0, bufferSize);
}

BinaryFile BinaryFile::createNew(const std::string& path, std::uint32_t permissions,
                                 std::size_t bufferSize) {
    return opened(path, O_RDWR | O_CREAT | O_EXCL, permissions, bufferSize);
}

BinaryFile BinaryFile::createForWrite(const std::string& path, std::size_t bufferSize) {
    return opened(path, O_RDWR | O_CREAT | O_TRUNC, 0666, bufferSize);
}

BinaryFile BinaryFile::createScratch(std::size_t bufferSize, bool onDisk) {
    const int fd = openScratchFile(onDisk ? ScratchPlace::Disk : ScratchPlace::Memory);
    if (fd < 0) {
        BinaryFile file;
        file.error_ = errno != 0 ? errno : EIO;
        return file;
    }
    return BinaryFile(fd, bufferSize, true);
}

FileState BinaryFile::state() const {
    FileInfo info;
    if (!isOpen()) return {.error = EBADF};
    if (systemCalls().fstat(fd_, &info) != 0) return {.error = errno};
    return stateOf(info);
}

void BinaryFile::latch(int errorNumber) {
    if (error_ == 0) error_ = errorNumber != 0 ? errorNumber : EIO;
}

// The window is used up: move it on to the position, unless that is the end.
std::uint8_t BinaryFile::readByteSlow() {
    settle();
    if (cursor_ < valid_)  // written since the window was filled
        return static_cast<std::uint8_t>(buffer_[cursor_++]);
    const std::int64_t at = position();
    if (!isOpen() || at >= length()) return 0;
    moveWindow(at);
    if (cursor_ >= valid_) return 0;
    return static_cast<std::uint8_t>(buffer_[cursor_++]);
}

std::uint32_t BinaryFile::readWordSlow() {
    const std::uint32_t first = readByte();
    return first | static_cast<std::uint32_t>(readByte()) << 8;
}

void BinaryFile::skipSlow(std::int64_t count) {
    for (; count > 0; --count) readByte();
}

std::int32_t BinaryFile::readLongSlow() {
    std::uint32_t value = readByte();
    value |= static_cast<std::uint32_t>(readByte()) << 8;
    value |= static_cast<std::uint32_t>(readByte()) << 16;
    value |= static_cast<std::uint32_t>(readByte()) << 24;
    return static_cast<std::int32_t>(value);
}

// The first write of a pending run, a write ahead of the run's start, or a
// full window. Opens the run: the writes after it take the inline path.
void BinaryFile::writeByteSlow(std::uint32_t value) {
    if (!isOpen()) return;
    settle();
    if (cursor_ == capacity_) moveWindow(position());
    buffer_[cursor_] = static_cast<Octet>(value);
    dirtyBegin_ = std::min(dirtyBegin_, cursor_);
    ++cursor_;
    dirtyEnd_ = std::max(dirtyEnd_, cursor_);
    valid_ = std::max(valid_, cursor_);
    writeLimit_ = capacity_;
}

void BinaryFile::writeWordSlow(std::uint32_t value) {
    writeByte(value & 0xFF);
    writeByte((value >> 8) & 0xFF);
}

void BinaryFile::writeLongSlow(std::uint32_t value) {
    writeWord(value & 0xFFFF);
    writeWord(value >> 16);
}

void BinaryFile::writeRepeated(std::uint8_t value, std::int64_t count) {
    while (count > 0) {
        if (cursor_ < writeLimit_) {
            const std::size_t room = writeLimit_ - cursor_;
            const std::size_t n =
                static_cast<std::uint64_t>(count) < room ? static_cast<std::size_t>(count) : room;
            std::memset(buffer_.get() + cursor_, value, n);
            cursor_ += n;
            count -= static_cast<std::int64_t>(n);
        } else {
            writeByteSlow(value);
            --count;
        }
    }
}

// A target before the start of the file or outside the window.
void BinaryFile::seekSlow(std::int64_t target) {
    if (target < 0) target = 0;
    if (target >= windowStart_ && target <= windowStart_ + static_cast<std::int64_t>(valid_)) {
        seek(target);
        return;
    }
    moveWindow(target);
}

// A span the window cannot give as it stands: on a file that is not open,
// zeros in a scratch area whose stores go nowhere; otherwise the window grows to the span
// where it is smaller, moves to the position where the span would run past its
// capacity or a read would need bytes of the file behind it, and past the end
// of the file the span's bytes are zeros.
unsigned char* BinaryFile::spanSlow(std::size_t count, Span kind) {
    if (!isOpen()) {  // the capacity stays 0, so that every span comes here
        buffer_.reset(new Octet[std::max<std::size_t>(count, 1)]());
        return reinterpret_cast<unsigned char*>(buffer_.get());
    }
    if (count > capacity_) growWindow(count);
    const bool reads = kind != Span::Write;
    const bool fileGoesOn = windowStart_ + static_cast<std::int64_t>(valid_) < diskLength_;
    if (cursor_ + count > capacity_ || (reads && cursor_ + count > valid_ && fileGoesOn))
        moveWindow(position());
    if (reads && cursor_ + count > valid_)
        std::memset(buffer_.get() + valid_, 0, cursor_ + count - valid_);
    if (kind != Span::Read) return takeForWriting(count);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer_.get() + cursor_);
    cursor_ += std::min(count, valid_ - cursor_);
    return bytes;
}

// Replaces the window by one of `capacity` bytes starting at the position.
void BinaryFile::growWindow(std::size_t capacity) {
    flush();
    const std::int64_t at = position();
    buffer_.reset(new Octet[capacity]);
    capacity_ = capacity;
    dirtyBegin_ = capacity_;
    dirtyEnd_ = 0;
    windowStart_ = at;
    valid_ = 0;
    cursor_ = 0;
    moveWindow(at);
}

std::int64_t BinaryFile::length() const {
    const std::size_t validEnd = std::max(valid_, cursor_);  // see writeLimit_
    if (validEnd == 0) return diskLength_;                   // a seek past the end adds nothing
    return std::max(diskLength_, windowStart_ + static_cast<std::int64_t>(validEnd));
}

// Writes out the pending bytes and lets the window begin at `start`, filled
// with what the file holds there, so that later seeks and writes near `start`
// need no further system call.
void BinaryFile::moveWindow(std::int64_t start) {
    flush();
    windowStart_ = start;
    valid_ = 0;
    cursor_ = 0;
    if (error_ != 0 || start >= diskLength_) return;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(diskLength_ - start, static_cast<std::int64_t>(capacity_)));
    while (valid_ < wanted) {
        ssize_t got = systemCalls().pread(fd_, buffer_.get() + valid_, wanted - valid_,
                                          static_cast<off_t>(start) + static_cast<off_t>(valid_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            latch(errno);
            break;
        }
        if (got == 0) {  // the file shrank under us: the rest reads as 0, and it is told
            cutShort_ = true;
            break;
        }
        valid_ += static_cast<std::size_t>(got);
    }
}

// Writes out the pending run and forgets it, an empty one included (a span of
// no bytes leaves one behind), so that no stale range outlives its window.
void BinaryFile::flush() {
    settle();
    writeLimit_ = 0;
    const std::size_t begin = std::exchange(dirtyBegin_, capacity_);
    const std::size_t end = std::exchange(dirtyEnd_, 0);
    if (end <= begin) return;
    std::size_t done = begin;
    while (error_ == 0 && done < end) {
        ssize_t put =
            systemCalls().pwrite(fd_, buffer_.get() + done, end - done,
                                 static_cast<off_t>(windowStart_) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            latch(put < 0 ? errno : EIO);
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    diskLength_ = std::max(diskLength_, windowStart_ + static_cast<std::int64_t>(end));
}

bool BinaryFile::writePending() {
    if (!isOpen()) return false;
    flush();
    return error_ == 0;
}

bool BinaryFile::syncToDisk() {
    if (!isOpen()) return false;
    flush();
    if (error_ == 0 && systemCalls().fsync(fd_) != 0) latch(errno);
    return error_ == 0;
}

bool BinaryFile::close() {
    if (!isOpen()) return error_ == 0;
    flush();
    if (systemCalls().close(fd_) != 0 && errno != EINTR) latch(errno);
    fd_ = -1;
    return error_ == 0;
}

}  // namespace seamwell
