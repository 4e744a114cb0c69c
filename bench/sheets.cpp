#include "sheets.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "grout/layout.h"

namespace seamwell::bench {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// xorshift64: fast, and the same picture on every run.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Half of the nibbles 0, the others any colour: as mask nibbles, about half
// of the pixels masked.
std::uint8_t normalByte(std::uint64_t bits) {
    auto nibble = [](std::uint64_t b) -> std::uint8_t {
        return (b & 1) != 0 ? 0 : static_cast<std::uint8_t>((b >> 1) & 0x0F);
    };
    return static_cast<std::uint8_t>((nibble(bits) << 4) | nibble(bits >> 8));
}

// Half of the indexes MaskIndex, the others a colour.
std::uint8_t groutedByte(std::uint64_t bits) {
    return (bits & 1) != 0 ? kMaskIndex : static_cast<std::uint8_t>((bits >> 1) & 0x0F);
}

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

SheetSize sizeOf(const Geometry& geometry, std::int64_t pixelBytes, std::int64_t pixelOffset,
                 Counts counts) {
    return {.width = static_cast<std::int64_t>(counts.across) * geometry.widthPerAcross,
            .height = static_cast<std::int64_t>(counts.down) * geometry.heightPerDown,
            .pixelBytes = pixelBytes,
            .fileBytes = pixelOffset + pixelBytes};
}

bool writeSheet(const std::string& path, const SheetSize& size, bool grouted, std::uint32_t entry16,
                std::uint32_t entry17, std::int64_t modified) {
    std::vector<std::uint8_t> head;
    putWord(head, kBmpSignature);
    putLong(head, static_cast<std::uint32_t>(size.fileBytes));
    putLong(head, 0);
    putLong(head, static_cast<std::uint32_t>(grouted ? kGroutedPixelOffset : kNormalPixelOffset));
    putLong(head, kInfoHeaderSize);
    putLong(head, static_cast<std::uint32_t>(size.width));
    putLong(head, static_cast<std::uint32_t>(size.height));
    putWord(head, 1);
    putWord(head, grouted ? kGroutedBitsPerPixel : kNormalBitsPerPixel);
    for (int i = 0; i < 6; ++i) putLong(head, 0);
    for (std::uint32_t i = 0; i < kNormalPaletteEntries; ++i)
        putLong(head, (i * 0x0F0000u) | (i * 0x0F00u) | (255 - i * 0x0Fu));  // a grey-blue ramp
    if (grouted) {
        putLong(head, entry16);
        putLong(head, entry17);
        for (int i = 18; i < kGroutedPaletteEntries; ++i) putLong(head, 0);
    }

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, head.data(), head.size());
    Noise noise;
    std::vector<std::uint8_t> chunk(kChunkBytes);
    for (std::int64_t left = size.pixelBytes; ok && left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunkBytes));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t bits = noise.next();
            chunk[i] = grouted ? groutedByte(bits) : normalByte(bits);
        }
        ok = writeAll(fd, chunk.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    return ok && setModified(path, modified);
}

}  // namespace

SheetSize normalSize(GraphicsKind kind, Counts counts) {
    const KindInfo& info = kindInfo(kind);
    return sizeOf(info.degrout, info.degroutBytes(counts), kNormalPixelOffset, counts);
}

SheetSize groutedSize(GraphicsKind kind, Counts counts) {
    const KindInfo& info = kindInfo(kind);
    return sizeOf(info.engrout, info.engroutBytes(counts), kGroutedPixelOffset, counts);
}

bool writeNormalSheet(const std::string& path, GraphicsKind kind, Counts counts,
                      std::int64_t modified) {
    return writeSheet(path, normalSize(kind, counts), false, 0, 0, modified);
}

bool writeGroutedSheet(const std::string& path, GraphicsKind kind, Counts counts,
                       std::int64_t modified) {
    const KindInfo& info = kindInfo(kind);
    return writeSheet(path, groutedSize(kind, counts), true, info.reservedEntry16,
                      info.reservedEntry17, modified);
}

bool setModified(const std::string& path, std::int64_t modified) {
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::int64_t fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_size;
}

}  // namespace seamwell::bench
