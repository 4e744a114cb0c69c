// One open file with a 64-bit position, buffered single-value reads and
// writes, spans of bytes taken or filled at once, absolute seeks and its length.
//
// Contract:
// - `position()` is the logical position: every byte read or written since the
//   last seek counts, whether or not it is still in the buffer.
// - A file that ends before the length it had when it was opened (cut short
//   by another program while it is read) reads as 0 from there and says so
//   in `cutShort()`: what was read is then no copy of any version of it.
// - Reading at or past the end gives 0 for every missing byte and does not
//   move the position beyond the end. `readLong` with fewer than four bytes
//   left gives the remaining bytes in its low-order places and 0 above them.
// - A seek behaves as if every earlier write were written out first: a caller
//   may seek back over bytes it has just written, write some of them again and
//   pass others with `seek(position() + 1)`; a byte not written again keeps its
//   value.
// - Cost: the calls work on a window of the file in memory, `bufferSize()`
//   bytes long; only moving the window (a call that reaches outside it)
//   reads or writes through the system.
// - `length()` counts every byte written before the call.
// - The first system error is latched: later operations carry on harmlessly
//   and `error()` gives that errno. Callers ask once, at the end.
// - An open that finds no regular file (a FIFO, device or socket) fails with
//   `notRegular()` true and no errno.
// - Move-only. `close()` writes out what is pending and reports; the
//   destructor closes quietly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_state.h"

namespace seamwell {

class BinaryFile {
public:
    // 64 KiB: the system is asked for a read or a write once per 64 KiB of
    // pixels, where the calls would otherwise cost as much as the pixels, and
    // a row of pixels is one span and its seek back lands inside the window
    // unless the row crosses its edge. Two files open at a time keep memory at
    // 128 KiB.
    static constexpr std::size_t kDefaultBufferSize = 65536;

    BinaryFile() = default;
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    // Opens an existing file for reading. A name that is itself a symbolic
    // link is not opened (`isLink`): the caller resolves links first, judging
    // whose they are. On failure the result is not open and `error()` holds
    // the reason.
    static BinaryFile openForRead(const std::string& path,
                                  std::size_t bufferSize = kDefaultBufferSize);

    // Creates a new file for writing with the given permission bits (less the
    // umask); fails if the name is taken. On failure the result is not open
    // and `error()` says why.
    static BinaryFile createNew(const std::string& path, std::uint32_t permissions,
                                std::size_t bufferSize = kDefaultBufferSize);

    // Opens a file for writing and empties it (creating it with mode 0666 less
    // the umask where it is missing).
    static BinaryFile createForWrite(const std::string& path,
                                     std::size_t bufferSize = kDefaultBufferSize);

    // A new, empty file for writing and reading back that no folder names and
    // that is gone once closed (see openScratchFile): what a picture of a
    // conversion not yet made is written to, in memory, or `onDisk` for what
    // may grow large. On failure not open, `error()` says why.
    static BinaryFile createScratch(std::size_t bufferSize = kDefaultBufferSize,
                                    bool onDisk = false);

    bool isOpen() const { return fd_ >= 0; }

    // What the open file is now, whatever name it has meanwhile; `error` is
    // set where that cannot be read.
    FileState state() const;

    // What the file was as it was opened, asked of the system then: no call.
    const FileState& openedState() const { return openedState_; }

    // All the system told of the file as it was opened (owner, group, bits,
    // links): no call either.
    const FileInfo& openedInfo() const { return openedInfo_; }

    // The next byte, 0 at or past the end.
    std::uint8_t readByte() {
        if (cursor_ < valid_) [[likely]]
            return static_cast<std::uint8_t>(buffer_[cursor_++]);
        return readByteSlow();
    }
    // The next two bytes, the first in the low 8 bits: the same as two
    // readByte calls.
    std::uint32_t readWord() {
        if (cursor_ + 2 <= valid_) [[likely]] {
            const unsigned char* bytes = windowBytes();
            const std::uint32_t value = bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
            cursor_ += 2;
            return value;
        }
        return readWordSlow();
    }
    // The next four bytes, little-endian: the same as four readByte calls.
    std::int32_t readLong() {
        if (cursor_ + 4 <= valid_) [[likely]] {
            const unsigned char* bytes = windowBytes();
            const std::uint32_t value = bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                        static_cast<std::uint32_t>(bytes[2]) << 16 |
                                        static_cast<std::uint32_t>(bytes[3]) << 24;
            cursor_ += 4;
            return static_cast<std::int32_t>(value);
        }
        return readLongSlow();
    }
    // Passes `count` bytes, exactly as that many readByte calls would.
    void skip(std::int64_t count) {
        if (count >= 0 && cursor_ + static_cast<std::size_t>(count) <= valid_) [[likely]] {
            cursor_ += static_cast<std::size_t>(count);
            return;
        }
        skipSlow(count);
    }
    // Writes the low 8 bits at the position; a write past the end fills the
    // gap with zeros.
    void writeByte(std::uint32_t value) {
        if (cursor_ < writeLimit_) [[likely]] {
            buffer_[cursor_++] = static_cast<Octet>(value);
            return;
        }
        writeByteSlow(value);
    }
    // The low 16 bits, low byte first: the same as two writeByte calls.
    void writeWord(std::uint32_t value) {
        if (cursor_ + 2 <= writeLimit_) [[likely]] {
            buffer_[cursor_] = static_cast<Octet>(value);
            buffer_[cursor_ + 1] = static_cast<Octet>(value >> 8);
            cursor_ += 2;
            return;
        }
        writeWordSlow(value);
    }
    // Four bytes, little-endian: the same as four writeByte calls.
    void writeLong(std::uint32_t value) {
        if (cursor_ + 4 <= writeLimit_) [[likely]] {
            buffer_[cursor_] = static_cast<Octet>(value);
            buffer_[cursor_ + 1] = static_cast<Octet>(value >> 8);
            buffer_[cursor_ + 2] = static_cast<Octet>(value >> 16);
            buffer_[cursor_ + 3] = static_cast<Octet>(value >> 24);
            cursor_ += 4;
            return;
        }
        writeLongSlow(value);
    }
    // Eight bytes, little-endian: the same as eight writeByte calls.
    void writeQuad(std::uint64_t value) {
        if (cursor_ + 8 <= writeLimit_) [[likely]] {
            for (std::size_t k = 0; k < 8; ++k)
                buffer_[cursor_ + k] = static_cast<Octet>(value >> (8 * k));
            cursor_ += 8;
            return;
        }
        writeLong(static_cast<std::uint32_t>(value));
        writeLong(static_cast<std::uint32_t>(value >> 32));
    }
    // Writes `count` bytes of `value`, exactly as that many writeByte calls would.
    void writeRepeated(std::uint8_t value, std::int64_t count);

    // Moves the position to `target` (0 for a negative one); see the contract above.
    void seek(std::int64_t target) {
        settle();
        const std::int64_t offset = target - windowStart_;
        if (offset >= 0 && offset <= static_cast<std::int64_t>(valid_)) [[likely]] {
            cursor_ = static_cast<std::size_t>(offset);
            // The run stays open where the cursor stays inside it or behind it:
            // any byte between its end and the cursor is in the window, as on disk.
            if (cursor_ < dirtyBegin_) writeLimit_ = 0;
            return;
        }
        seekSlow(target);
    }
    std::int64_t position() const { return windowStart_ + static_cast<std::int64_t>(cursor_); }
    // Spans: the next `count` bytes as one piece of memory, for the caller to
    // take or fill at once. Each succeeds for any count of 0 or more and moves
    // the window itself as needed; the pointer is good until the next call on
    // this file. A count above bufferSize() grows the window to it, so callers
    // cut long rows into pieces of at most bufferSize() to keep memory bounded.
    //
    // readSpan: the bytes `count` readByte calls would give, 0 past the end,
    // and the position moves exactly as theirs would (never beyond the end).
    [[nodiscard]] const unsigned char* readSpan(std::size_t count) {
        settle();
        if (count > valid_ - cursor_) [[unlikely]]
            return spanSlow(count, Span::Read);
        const unsigned char* bytes = windowBytes();
        cursor_ += count;
        return bytes;
    }
    // writeSpan: room for the next `count` bytes, every one of which the caller
    // must store before its next call on this file: the same as `count`
    // writeByte calls with those values.
    [[nodiscard]] unsigned char* writeSpan(std::size_t count) {
        settle();
        if (count > capacity_ - cursor_) [[unlikely]]
            return spanSlow(count, Span::Write);
        return takeForWriting(count);
    }
    // rewriteSpan: the bytes readSpan would give, for the caller to change in
    // place; they count as written, as if each had been read and written back
    // with its new value by writeByte (so a span past the end lengthens the
    // file by its zeros, or by whatever the caller stores there).
    [[nodiscard]] unsigned char* rewriteSpan(std::size_t count) {
        settle();
        if (count > valid_ - cursor_) [[unlikely]]
            return spanSlow(count, Span::Rewrite);
        return takeForWriting(count);
    }

    // The window's size in bytes: spans up to it cost at most one move of the window.
    std::size_t bufferSize() const { return capacity_; }

    std::int64_t length() const;

    // Writes out pending bytes. Returns false when any operation on this file
    // failed, now or before.
    [[nodiscard]] bool writePending();

    // Writes out pending bytes and asks the system to put the file on disk.
    [[nodiscard]] bool syncToDisk();

    // Writes out pending bytes and closes. Returns false when any operation on
    // this file failed, now or before; `error()` then says why.
    bool close();

    // The errno of the first failure, 0 when none.
    int error() const { return error_; }

    // Whether the file ended, on reading, before the length it had.
    bool cutShort() const { return cutShort_; }

    // Whether the open failed because the name is no regular file.
    bool notRegular() const { return notRegular_; }

    // Whether the open failed because the name is a symbolic link (see
    // openForRead).
    bool isLink() const { return link_; }

    // The descriptor, for the platform's own calls on the open file.
    friend int descriptorOf(const BinaryFile& file) { return file.fd_; }

private:
    BinaryFile(int fd, std::size_t bufferSize, bool writable);
    static BinaryFile opened(const std::string& path, int flags, std::uint32_t permissions,
                             std::size_t bufferSize);
    std::uint8_t readByteSlow();
    std::uint32_t readWordSlow();
    std::int32_t readLongSlow();
    void writeLongSlow(std::uint32_t value);
    void skipSlow(std::int64_t count);
    void writeByteSlow(std::uint32_t value);
    void writeWordSlow(std::uint32_t value);
    void seekSlow(std::int64_t target);
    enum class Span : std::uint8_t { Read, Write, Rewrite };
    unsigned char* spanSlow(std::size_t count, Span kind);
    // The window from the cursor on, [cursor_, cursor_ + count) inside the
    // capacity, taken as written: the pending run grows over it and stays open.
    unsigned char* takeForWriting(std::size_t count) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer_.get() + cursor_);
        if (cursor_ < dirtyBegin_) dirtyBegin_ = cursor_;
        cursor_ += count;
        if (cursor_ > dirtyEnd_) dirtyEnd_ = cursor_;
        if (cursor_ > valid_) valid_ = cursor_;
        writeLimit_ = capacity_;
        return bytes;
    }
    // The window's bytes from the cursor on, for reading several at once: read
    // as unsigned char (which may read any object) the compiler joins them
    // into one load.
    const unsigned char* windowBytes() const {
        return reinterpret_cast<const unsigned char*>(buffer_.get() + cursor_);
    }
    void settle() {
        if (cursor_ > valid_) valid_ = cursor_;
        if (writeLimit_ != 0 && cursor_ > dirtyEnd_) dirtyEnd_ = cursor_;
    }
    void flush();
    void moveWindow(std::int64_t start);
    void growWindow(std::size_t capacity);
    void latch(int errorNumber);

    int fd_ = -1;
    bool writable_ = false;
    int error_ = 0;
    bool cutShort_ = false;
    bool notRegular_ = false;
    bool link_ = false;
    FileState openedState_ = {};
    FileInfo openedInfo_ = {};
    // A byte of the window. Unlike unsigned char, a type of its own cannot
    // alias the counters below, so the compiler keeps the cursor in a register
    // across a run of inline byte calls instead of reloading it after every
    // byte stored: that reload is what a byte call would otherwise wait for.
    enum class Octet : std::uint8_t {};
    std::unique_ptr<Octet[]> buffer_;
    std::size_t capacity_ = 0;
    // The window: buffer_[0, valid_) mirrors the file from windowStart_ on,
    // with the pending writes in [dirtyBegin_, dirtyEnd_) applied.
    std::int64_t windowStart_ = 0;
    std::size_t valid_ = 0;
    std::size_t cursor_ = 0;
    std::size_t dirtyBegin_ = 0;
    std::size_t dirtyEnd_ = 0;
    // While a run of pending writes is open (writeLimit_ is the capacity, not
    // 0), a write at the cursor only stores its byte and moves the cursor: the
    // run then ends at max(dirtyEnd_, cursor_) and the window at
    // max(valid_, cursor_), which `settle` writes down before anything else
    // looks at them. Bytes read while the run is open may so count as pending:
    // they hold what the file holds, and writing them out again changes nothing.
    std::size_t writeLimit_ = 0;
    // The file's length on disk, as far as this handle has written it.
    std::int64_t diskLength_ = 0;
};

}  // namespace seamwell
