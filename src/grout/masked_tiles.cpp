#include "grout/masked_tiles.h"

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
}  // namespace

void mergeMask(BinaryFile& normal, BinaryFile& grouted, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t mask = normal.readByte();
        const unsigned left = mask >> 4;  // the left pixel is the high nibble
        const unsigned right = mask & 0x0Fu;
        // Two pixels that agree, as most neighbours in a mask do, take one call:
        // the same bytes as two single-pixel steps.
        if (isMasked(left) && isMasked(right)) {
            grouted.writeWord(kMaskIndex | static_cast<std::uint32_t>(kMaskIndex) << 8);
        } else if (!isMasked(left) && !isMasked(right)) {
            grouted.seek(grouted.position() + 2);
        } else {
            mergeNibble(grouted, left);
            mergeNibble(grouted, right);
        }
    }
}

void splitMask(BinaryFile& grouted, BinaryFile& normal, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t pair = grouted.readWord();  // the left pixel is read first
        const std::uint8_t left = maskNibble(static_cast<std::uint8_t>(pair));
        const std::uint8_t right = maskNibble(static_cast<std::uint8_t>(pair >> 8));
        normal.writeByte(static_cast<std::uint32_t>(left << 4) | right);
    }
}

// Every grouted row is handled twice: once for the colours, then, after a seek
// back to where the row began, once for the mask. The seek goes to the row's
// recorded start, not a fixed distance back, because a read past the end of a
// short source does not advance: the mask pass then reads exactly the bytes the
// colour pass read, and never a byte before the row.

void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int64_t width = 17 * static_cast<std::int64_t>(counts.across);
    const std::int64_t pad = rowPad(width);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        // A grout row is grout to its end, pad bytes included.
        writeRun(grouted, width + pad, kMaskedGroutIndex);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            const std::int64_t rowStart = grouted.position();
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                expandBytes(normal, grouted, kTile16Bytes);
                grouted.writeByte(0);  // the grout column, written by the mask pass
            }
            grouted.seek(rowStart);
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                mergeMask(normal, grouted, kTile16Bytes);
                grouted.writeByte(kMaskedGroutIndex);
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
            const std::int64_t rowStart = grouted.position();
            packPairs(grouted, normal, kTile8Bytes);
            grouted.seek(rowStart);
            splitMask(grouted, normal, kTile8Bytes);
        }
    }
}

}  // namespace seamwell
