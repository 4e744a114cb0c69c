#include "grout/unmasked_tiles.h"

#include <cstring>

#include "grout/layout.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {
constexpr int kTile16Rows = 16;
constexpr std::int64_t kTile16Bytes = 8;   // one row of a 16-pixel tile in the normal version
constexpr std::int64_t kCell16Width = 17;  // a grouted tile row: 16 pixels and the grout column
constexpr std::size_t kTile8Bytes = 32;    // a whole 8x8 tile in the normal version
constexpr std::size_t kColumnWidth = 8;
constexpr std::size_t kTile8GroutedBytes = kColumnWidth + 2 * kTile8Bytes;  // grout row and tile

// Tiles of a 16x16 row that one piece may hold in both windows.
std::int64_t tilesInWindows(const BinaryFile& grouted, const BinaryFile& normal) {
    return std::min(unitsInWindow(grouted, kCell16Width), unitsInWindow(normal, kTile16Bytes));
}
}  // namespace

// Rows of 16x16 tiles go in pieces of whole tiles that both windows hold (a
// row of up to 3855 tiles with the default window); an 8x8 tile and its grout
// row are one piece.

void engroutUnmaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t most = tilesInWindows(grouted, normal);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        grouted.writeRepeated(kUnmaskedGroutIndex, width + pad);  // pad bytes of a grout row too
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            inPieces(counts.across, most, [&](std::size_t tiles) {
                const unsigned char* picture = normal.readSpan(tiles * kTile16Bytes);
                unsigned char* cells = grouted.writeSpan(tiles * kCell16Width);
                for (std::size_t t = 0; t < tiles; ++t, picture += kTile16Bytes) {
                    expandInMemory(picture, cells, kTile16Bytes);
                    cells[16] = kUnmaskedGroutIndex;
                    cells += kCell16Width;
                }
            });
            grouted.writeRepeated(0, pad);
        }
    }
}

void degroutUnmaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t most = tilesInWindows(grouted, normal);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        grouted.skip(width + pad);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            inPieces(counts.across, most, [&](std::size_t tiles) {
                const unsigned char* cells = grouted.readSpan(tiles * kCell16Width);
                unsigned char* picture = normal.writeSpan(tiles * kTile16Bytes);
                for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width)
                    packInMemory(cells, picture + t * kTile16Bytes, kTile16Bytes);
            });
            grouted.skip(pad);
        }
    }
}

void engroutUnmaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* picture = normal.readSpan(kTile8Bytes);
        unsigned char* cell = grouted.writeSpan(kTile8GroutedBytes);
        std::memset(cell, kUnmaskedGroutIndex, kColumnWidth);
        expandRun(picture, cell + kColumnWidth, kTile8Bytes);
    }
}

void degroutUnmaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* cell = grouted.readSpan(kTile8GroutedBytes);
        packRun(cell + kColumnWidth, normal.writeSpan(kTile8Bytes), kTile8Bytes);
    }
}

}  // namespace seamwell
