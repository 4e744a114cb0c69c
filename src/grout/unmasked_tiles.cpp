#include "grout/unmasked_tiles.h"

#include "grout/layout.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {
constexpr int kTile16Rows = 16;
constexpr int kTile16Bytes = 8;  // one row of a 16-pixel tile in the normal version
constexpr int kTile8Bytes = 32;  // a whole 8x8 tile in the normal version
constexpr int kColumnWidth = 8;
}  // namespace

void engroutUnmaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int64_t width = 17 * static_cast<std::int64_t>(counts.across);
    const std::int64_t pad = rowPad(width);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        writeRun(grouted, width + pad,
                 kUnmaskedGroutIndex);  // pad bytes of a grout row are grout too
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                expandBytes(normal, grouted, kTile16Bytes);
                grouted.writeByte(kUnmaskedGroutIndex);
            }
            writeRun(grouted, pad, 0);
        }
    }
}

void degroutUnmaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int64_t width = 17 * static_cast<std::int64_t>(counts.across);
    const std::int64_t pad = rowPad(width);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        skipBytes(grouted, width + pad);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            for (std::int32_t tile = 0; tile < counts.across; ++tile) {
                packPairs(grouted, normal, kTile16Bytes);
                skipBytes(grouted, 1);  // the grout column
            }
            skipBytes(grouted, pad);
        }
    }
}

void engroutUnmaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        writeRun(grouted, kColumnWidth, kUnmaskedGroutIndex);
        expandBytes(normal, grouted, kTile8Bytes);
    }
}

void degroutUnmaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        skipBytes(grouted, kColumnWidth);
        packPairs(grouted, normal, kTile8Bytes);
    }
}

}  // namespace seamwell
