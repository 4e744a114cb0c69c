/*
 * Lays out palette-based BMP files as byte vectors and moves them to and from disk. A picture
 * starts as a paint function: packedRows4 or packedRows8 turns it into pixel rows, a palette
 * function supplies the colours, and bmpFile joins header, palette and rows. Its bit depth,
 * palette and rows must be chosen to agree, as bmpFile does not compare them. writeFile then
 * stores the result, and setModified dates it last, since writing would change the date again.
 */
#include "bmp_builder.h"

#include "grout/bmp_header.h"
#include "platform/file_state.h"
#include "platform/file_times.h"

#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <filesystem>

#include <windows.h>
#endif

namespace seamwell::demo {

// Stores the lowest byte first: 0x00800000 becomes 00 00 80 00. The four bytes must already exist,
// because the indexing is unchecked and does not grow the vector.
void putLong(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLong(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Each byte is widened before the shift, so a high byte moved up by 24 cannot land in the sign
    // bit of an int.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

Bytes bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel,
              const std::vector<std::uint32_t>& palette, const Bytes& pixelData) {
    // Pixels start right after the palette: 54 + 4 * 16 = 118 for 16 entries, 54 + 4 * 256 = 1078
    // for 256.
    const std::size_t pixelOffset = kBmpHeaderSize + 4 * palette.size();
    const BmpHeaderBytes header =
        bmpHeaderBytes({.fileSize = static_cast<std::uint32_t>(pixelOffset + pixelData.size()),
                        .pixelOffset = static_cast<std::uint32_t>(pixelOffset),
                        .width = width,
                        .height = height,
                        .bitsPerPixel = static_cast<std::uint16_t>(bitsPerPixel)});
    Bytes file(header.begin(), header.end());
    for (std::uint32_t entry : palette) {
        // putLong needs the room to be there first.
        file.resize(file.size() + 4);
        putLong(file, file.size() - 4, entry);
    }
    file.insert(file.end(), pixelData.begin(), pixelData.end());
    return file;
}

namespace {
// Counts from the row's own start, so a 17-byte row gains 3 zeros wherever it lies in the buffer.
void padTo4(Bytes& rows, std::size_t rowStart) {
    while ((rows.size() - rowStart) % 4 != 0) rows.push_back(0);
}
}  // namespace

Bytes packedRows4(std::int32_t width, std::int32_t height, const Painter& paint, bool padRows) {
    Bytes rows;
    // y must be signed for the countdown to end; a height of 0 gives no rows.
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const std::size_t rowStart = rows.size();
        for (std::int32_t x = 0; x < width; x += 2) {
            const std::uint8_t left = paint(x, y) & 0x0F;
            // An odd width leaves the last low nibble 0 without calling paint beyond the edge:
            // width 5 takes 3 bytes, then 1 of padding.
            const std::uint8_t right = x + 1 < width ? paint(x + 1, y) & 0x0F : 0;
            rows.push_back(static_cast<std::uint8_t>((left << 4) | right));
        }
        if (padRows) padTo4(rows, rowStart);
    }
    return rows;
}

Bytes packedRows8(std::int32_t width, std::int32_t height, const Painter& paint, bool padRows) {
    Bytes rows;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const std::size_t rowStart = rows.size();
        for (std::int32_t x = 0; x < width; ++x) rows.push_back(paint(x, y));
        if (padRows) padTo4(rows, rowStart);
    }
    return rows;
}

std::vector<std::uint32_t> demoPalette16() {
    // A small game palette: black, greys, and saturated hues.
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
}

std::vector<std::uint32_t> groutedPalette(const std::vector<std::uint32_t>& colours,
                                          std::uint32_t entry16, std::uint32_t entry17) {
    std::vector<std::uint32_t> palette(256, 0);
    // Colours past the sixteenth are dropped, which keeps 16 and 17 for the reserved entries;
    // unfilled entries stay 0.
    for (std::size_t i = 0; i < colours.size() && i < 16; ++i) palette[i] = colours[i];
    palette[16] = entry16;
    palette[17] = entry17;
    return palette;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty result, just as an empty file does.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
bool setModified(const std::string& path, std::int64_t secondsSinceEpoch) {
    // 100-nanosecond ticks since 1601-01-01 UTC.
    const auto ticks = static_cast<std::uint64_t>((secondsSinceEpoch + 11644473600) * 10000000);
    // FILETIME holds the 64-bit count as two 32-bit halves.
    const FILETIME time{.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF),
                        .dwHighDateTime = static_cast<DWORD>(ticks >> 32)};
    // OPEN_EXISTING means a missing file fails rather than being created, and the path is read as
    // UTF-8.
    HANDLE file = CreateFileW(std::filesystem::u8path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The null arguments leave the creation and access times alone.
    const bool set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return set;
}
#else
bool setModified(const std::string& path, std::int64_t secondsSinceEpoch) {
    // Through the engine's own dating, which gives both times (some drivers
    // ignore an access time left out) and then reads back what the file
    // system kept, at its step.
    const FileTimestamp wanted = secondsSinceEpoch * kNanosecondsPerSecond;
    if (!setFileTimestamp(path, wanted)) return false;
    const FileState dated = fileState(path);
    return dated.exists && keptAtResolution(dated.modifiedNs, wanted, dateResolution(path));
}
#endif

}  // namespace seamwell::demo
