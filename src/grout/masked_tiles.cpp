#include "grout/masked_tiles.h"

#include <bit>
#include <cstring>

#include "grout/layout.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {
// Bytes of one tile row in the normal version: its picture, and as many of its mask.
constexpr int kTile16Bytes = 8;
constexpr int kTile8Bytes = 4;
constexpr int kTile16Rows = 16;
constexpr int kTile8Rows = 8;
constexpr int kColumnWidth = 8;

constexpr bool isMasked(unsigned nibble) {
    return nibble != 0;
}

constexpr std::uint8_t maskNibble(std::uint8_t index) {
    return index > 15 ? 0x0F : 0x00;
}

// One nibble of the mask: a masked pixel gets kMaskIndex, an unmasked one is
// passed by, so that the colour the picture pass wrote there stays.
void mergeNibble(BinaryFile& grouted, unsigned nibble) {
    if (isMasked(nibble))
        grouted.writeByte(kMaskIndex);
    else
        grouted.seek(grouted.position() + 1);
}

// One byte of the mask, two pixels, the left in the high nibble.
void mergeMaskByte(BinaryFile& grouted, unsigned mask) {
    mergeNibble(grouted, mask >> 4);
    mergeNibble(grouted, mask & 0x0Fu);
}

// Two mask bytes (the first in the low bits) as four bytes in pixel order,
// 0xFF for a masked pixel and 0 for an unmasked one.
constexpr std::uint32_t maskedBytes(std::uint32_t two) {
    auto full = [](std::uint32_t nibble) { return isMasked(nibble) ? 0xFFu : 0u; };
    return full((two >> 4) & 0x0Fu) | full(two & 0x0Fu) << 8 | full((two >> 12) & 0x0Fu) << 16 |
           full((two >> 8) & 0x0Fu) << 24;
}

// The mask bytes of one pixel pair as 0 (unmasked) or 15, left in the high nibble.
constexpr std::uint32_t maskOfPair(std::uint32_t indexes) {
    return static_cast<std::uint32_t>(maskNibble(static_cast<std::uint8_t>(indexes)) << 4) |
           maskNibble(static_cast<std::uint8_t>(indexes >> 8));
}

// Mask bytes go two at a time, four pixels: where all four agree, as most
// neighbours in a drawn mask do, one call writes or passes them; every way
// writes the same bytes as four single-pixel steps.
void mergeMaskByCalls(BinaryFile& normal, BinaryFile& grouted, std::int32_t count) {
    constexpr std::uint32_t kFourMasked = 0x01010101u * kMaskIndex;
    for (; count >= 2; count -= 2) {
        const std::uint32_t two = normal.readWord();  // the first byte in the low bits
        const bool allMasked = isMasked(two & 0x000Fu) && isMasked(two & 0x00F0u) &&
                               isMasked(two & 0x0F00u) && isMasked(two & 0xF000u);
        if (allMasked) {
            grouted.writeLong(kFourMasked);
        } else if (two == 0) {
            grouted.seek(grouted.position() + 4);
        } else {
            // Mixed: the four colours the picture pass wrote are read back and
            // written again with the masked ones replaced, which needs no
            // branch on each pixel (a mask drawn pixel by pixel would have
            // them mispredicted half of the time).
            const std::int64_t at = grouted.position();
            const auto colours = static_cast<std::uint32_t>(grouted.readLong());
            grouted.seek(at);
            const std::uint32_t masked = maskedBytes(two);
            grouted.writeLong((colours & ~masked) | (kFourMasked & masked));
        }
    }
    if (count == 1) mergeMaskByte(grouted, normal.readByte());
}

// Four mask bytes (the first in the low bits) as eight bytes in pixel order,
// 0xFF for a masked pixel and 0 for an unmasked one: each mask byte is spread
// over two bytes, its high nibble into the first, its low nibble into the
// second; adding 0x7F then carries into the top bit of exactly the bytes whose
// nibble is not 0 (a nibble is at most 15, so no carry leaves its byte).
constexpr std::uint64_t maskedEight(std::uint64_t four) {
    std::uint64_t spread = (four | four << 16) & 0x0000FFFF0000FFFFu;
    spread = (spread | spread << 8) & 0x00FF00FF00FF00FFu;
    const std::uint64_t nibbles =
        (spread >> 4 & 0x000F000F000F000Fu) | (spread & 0x000F000F000F000Fu) << 8;
    const std::uint64_t tops = (nibbles + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u;
    return (tops >> 7) * 0xFFu;
}

// The same rule on the pixels in memory, eight pixels at a time without a
// branch on any of them.
[[gnu::always_inline]] inline void mergeMaskInPlace(BinaryFile& normal, unsigned char* pixels,
                                                    std::int32_t count) {
    static_assert(std::endian::native == std::endian::little, "pixel k is byte k of the word");
    constexpr std::uint64_t kEightMasked = 0x0101010101010101u * kMaskIndex;
    for (; count >= 4; count -= 4) {
        const auto four = static_cast<std::uint32_t>(normal.readLong());
        std::uint64_t colours;
        std::memcpy(&colours, pixels, sizeof colours);
        const std::uint64_t masked = maskedEight(std::uint64_t{four});
        colours = (colours & ~masked) | (kEightMasked & masked);
        std::memcpy(pixels, &colours, sizeof colours);
        pixels += 8;
    }
    for (; count > 0; --count) {
        const unsigned mask = normal.readByte();
        pixels[0] = isMasked(mask >> 4) ? kMaskIndex : pixels[0];
        pixels[1] = isMasked(mask & 0x0Fu) ? kMaskIndex : pixels[1];
        pixels += 2;
    }
}

}  // namespace

// Where the grouted file's window holds all 2 * count pixels, as it does for
// every row that fits into it, they are merged in place, a loop over memory
// without a branch on each pixel; the file ends up exactly as after the byte
// calls, which take over otherwise (a row across the window's edge, a tiny buffer).
void mergeMask(BinaryFile& normal, BinaryFile& grouted, std::int32_t count) {
    if (unsigned char* pixels = grouted.rewriteInPlace(2 * static_cast<std::int64_t>(count))) {
        mergeMaskInPlace(normal, pixels, count);
        return;
    }
    mergeMaskByCalls(normal, grouted, count);
}

// Eight indexes as the four mask bytes of their pairs: an index above 15 has
// a nonzero high nibble, and adding 0x7F to that nibble carries into the top
// bit of its byte (a nibble is at most 15, so no carry leaves its byte); the
// top bits become nibbles of 15, packed as the colours are.
constexpr std::uint32_t maskOfEight(std::uint64_t indexes) {
    const std::uint64_t high = indexes >> 4 & 0x0F0F0F0F0F0F0F0Fu;
    const std::uint64_t tops = (high + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u;
    return packedNibbles((tops >> 7) * 0x0Fu);
}

// Where the grouted window holds all 2 * count indexes they are split where
// they lie, eight a step; otherwise four indexes a call, two mask bytes.
void splitMask(BinaryFile& grouted, BinaryFile& normal, std::int32_t count) {
    if (const unsigned char* indexes = grouted.readInPlace(2 * static_cast<std::int64_t>(count))) {
        packInMemory<maskOfEight, maskOfPair>(indexes, normal, count);
        return;
    }
    for (; count >= 2; count -= 2) {
        const auto four = static_cast<std::uint32_t>(grouted.readLong());
        normal.writeWord(maskOfPair(four & 0xFFFFu) | maskOfPair(four >> 16) << 8);
    }
    if (count == 1) normal.writeByte(maskOfPair(grouted.readWord()));
}

// Every grouted row is handled twice: once for the colours, then, after a seek
// back to where the row began, once for the mask. The seek goes to the row's
// recorded start, not a fixed distance back, because a read past the end of a
// short source does not advance: the mask pass then reads exactly the bytes the
// colour pass read, and never a byte before the row. keepInWindow lets the
// window hold the whole row, so that the second visit costs no system call
// and the pixels can be taken where they lie.

void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int64_t width = 17 * static_cast<std::int64_t>(counts.across);
    const std::int64_t pad = rowPad(width);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        // A grout row is grout to its end, pad bytes included.
        writeRun(grouted, width + pad, kMaskedGroutIndex);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            grouted.keepInWindow(width);
            const std::int64_t rowStart = grouted.position();
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                expandBytes(normal, grouted, kTile16Bytes);
                grouted.writeByte(0);  // the grout column, written by the mask pass
            }
            grouted.seek(rowStart);
            // The whole row at once where the window holds it: each tile's
            // pixels masked in place, then its grout column written there.
            if (unsigned char* pixels = grouted.rewriteInPlace(width)) {
                for (std::int32_t tile = 0; tile < counts.across; ++tile, pixels += 17) {
                    mergeMaskInPlace(normal, pixels, kTile16Bytes);
                    pixels[16] = kMaskedGroutIndex;
                }
            } else {
                for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                    mergeMask(normal, grouted, kTile16Bytes);
                    grouted.writeByte(kMaskedGroutIndex);
                }
            }
            writeRun(grouted, pad, 0);
        }
    }
}

void degroutMaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int64_t width = 17 * static_cast<std::int64_t>(counts.across);
    const std::int64_t pad = rowPad(width);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        skipBytes(grouted, width + pad);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            grouted.keepInWindow(width);
            const std::int64_t rowStart = grouted.position();
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                packPairs(grouted, normal, kTile16Bytes);
                skipBytes(grouted, 1);  // the grout column
            }
            grouted.seek(rowStart);
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                splitMask(grouted, normal, kTile16Bytes);
                skipBytes(grouted, 1);
            }
            skipBytes(grouted, pad);
        }
    }
}

void engroutMaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        writeRun(grouted, kColumnWidth, kMaskedGroutIndex);
        for (int pixelRow = 0; pixelRow < kTile8Rows; ++pixelRow) {
            grouted.keepInWindow(kColumnWidth);
            const std::int64_t rowStart = grouted.position();
            expandBytes(normal, grouted, kTile8Bytes);
            grouted.seek(rowStart);
            mergeMask(normal, grouted, kTile8Bytes);
        }
    }
}

void degroutMaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        skipBytes(grouted, kColumnWidth);
        for (int pixelRow = 0; pixelRow < kTile8Rows; ++pixelRow) {
            grouted.keepInWindow(kColumnWidth);
            const std::int64_t rowStart = grouted.position();
            packPairs(grouted, normal, kTile8Bytes);
            grouted.seek(rowStart);
            splitMask(grouted, normal, kTile8Bytes);
        }
    }
}

}  // namespace seamwell
