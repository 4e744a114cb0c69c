#include "sheets.h"

#include "platform/file_times.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "grout/bmp_header.h"
#include "grout/layout.h"

namespace seamwell::bench {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// xorshift64: fast, and the same picture on every run.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// The pixels as a stream of nibbles (normal) or indexes (grouted), each either
// "masked" (a non-zero nibble, MaskIndex) or not (nibble 0, a colour). In the
// masked kinds' mask panels these are masked and unmasked pixels, about half
// of each. As drawn graphics do, they come in runs, about 32 pixels long on
// average; with `noise` every pixel decides afresh, the worst case for the
// masked kinds' branch on each pixel.
struct Pixels {
    Random random;
    bool noise = false;
    bool masked = false;

    bool nextMasked(std::uint64_t bits) {
        if (noise) return (bits & 1) != 0;
        if ((bits & 31) == 0) masked = !masked;
        return masked;
    }
    std::uint8_t nibble() {
        const std::uint64_t bits = random.next();
        if (!nextMasked(bits)) return 0;
        return static_cast<std::uint8_t>(1 + (bits >> 8) % 15);
    }
    std::uint8_t normalByte() {
        const std::uint8_t left = nibble();  // the left pixel is the high nibble
        return static_cast<std::uint8_t>(left << 4 | nibble());
    }
    std::uint8_t groutedByte() {
        const std::uint64_t bits = random.next();
        return nextMasked(bits) ? kMaskIndex : static_cast<std::uint8_t>((bits >> 8) & 0x0F);
    }
};

void putLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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

bool writeSheet(const std::string& path, const VersionGeometry& size, bool grouted,
                std::uint32_t entry16, std::uint32_t entry17, std::int64_t modified, bool noise) {
    const BmpHeaderBytes header =
        bmpHeaderBytes(ownBmpHeader(grouted ? kGroutedBitsPerPixel : kNormalBitsPerPixel,
                                    size.width, size.height, size.pixelBytes));
    std::vector<std::uint8_t> head(header.begin(), header.end());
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
    Pixels pixels;
    pixels.noise = noise;
    std::vector<std::uint8_t> chunk(kChunkBytes);
    for (std::int64_t left = size.pixelBytes; ok && left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunkBytes));
        for (std::size_t i = 0; i < n; ++i)
            chunk[i] = grouted ? pixels.groutedByte() : pixels.normalByte();
        ok = writeAll(fd, chunk.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    return ok && setModified(path, modified);
}

}  // namespace

VersionGeometry normalSize(GraphicsKind kind, Counts counts) {
    return versionGeometry(kindInfo(kind), Version::Normal, counts);
}

VersionGeometry groutedSize(GraphicsKind kind, Counts counts) {
    return versionGeometry(kindInfo(kind), Version::Grouted, counts);
}

bool writeNormalSheet(const std::string& path, GraphicsKind kind, Counts counts,
                      std::int64_t modified, bool noise) {
    return writeSheet(path, normalSize(kind, counts), false, 0, 0, modified, noise);
}

bool writeGroutedSheet(const std::string& path, GraphicsKind kind, Counts counts,
                       std::int64_t modified, bool noise) {
    const KindInfo& info = kindInfo(kind);
    return writeSheet(path, groutedSize(kind, counts), true, info.reservedEntry16,
                      info.reservedEntry17, modified, noise);
}

bool setModified(const std::string& path, std::int64_t modified) {
    // The engine's dating: both times given (exFAT and FAT through FUSE
    // ignore an access time left out).
    return setFileTimestamp(path, modified * kNanosecondsPerSecond);
}

std::int64_t fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_size;
}

}  // namespace seamwell::bench
