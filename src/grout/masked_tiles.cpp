#include "grout/masked_tiles.h"

#include <cstring>

#include "grout/layout.h"
#include "grout/mask.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {
constexpr std::int64_t kTile16Bytes = 8;   // one row of a 16-pixel tile's picture, and of its mask
constexpr std::int64_t kCell16Width = 17;  // a grouted tile row: 16 pixels and the grout column
constexpr int kTile16Rows = 16;
constexpr int kTile8Rows = 8;
constexpr std::size_t kTile8RowBytes = 8;  // normal: 4 picture bytes, then 4 mask bytes
constexpr std::size_t kColumnWidth = 8;    // grouted
constexpr std::size_t kTile8NormalBytes = kTile8Rows * kTile8RowBytes;
constexpr std::size_t kTile8GroutedBytes = kColumnWidth + kTile8Rows * kColumnWidth;

// Tiles of a 16x16 row that one piece may hold in both windows.
std::int64_t tilesInWindows(const BinaryFile& grouted, const BinaryFile& normal) {
    return std::min(unitsInWindow(grouted, kCell16Width), unitsInWindow(normal, kTile16Bytes));
}
}  // namespace

// A normal row of 16x16 tiles holds the pictures of all q tiles and then their
// masks. Engrouting takes the row in pieces of whole tiles: a piece's pictures,
// copied aside, and its masks, read where they lie behind them, give its
// grouted pixels in one step, so every grouted byte is written once. The
// normal file is read by position (the row's start plus the piece's offset),
// which reads the same bytes as reading straight through, zeros past the end
// of a short source included. With the default window a row of up to 4096
// tiles lies inside it, and the seeks between the two halves cost no system
// call.
//
// Degrouting handles every grouted row twice: once for the colours, then,
// after a seek back to where the row began, once for the mask. The seek goes
// to the row's recorded start, not a fixed distance back, because a read past
// the end of a short source does not advance: the mask pass then reads exactly
// the bytes the colour pass read, and never a byte before the row.

void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    constexpr std::int64_t kPieceTiles = 64;
    unsigned char pictures[kPieceTiles * kTile16Bytes];
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t half = kTile16Bytes * counts.across;  // the pictures, then the masks
    const std::int64_t most = std::min(tilesInWindows(grouted, normal), kPieceTiles);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        grouted.writeRepeated(kMaskedGroutIndex, width + pad);  // pad bytes of a grout row too
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            const std::int64_t rowStart = normal.position();
            std::int64_t offset = 0;
            inPieces(counts.across, most, [&](std::size_t tiles) {
                const std::size_t bytes = tiles * kTile16Bytes;
                normal.seek(rowStart + offset);
                std::memcpy(pictures, normal.readSpan(bytes), bytes);
                normal.seek(rowStart + half + offset);
                const unsigned char* mask = normal.readSpan(bytes);
                unsigned char* cells = grouted.writeSpan(tiles * kCell16Width);
                for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width) {
                    expandMaskedInMemory(pictures + t * kTile16Bytes, mask + t * kTile16Bytes,
                                         cells, kTile16Bytes);
                    cells[16] = kMaskedGroutIndex;
                }
                offset += static_cast<std::int64_t>(bytes);
            });
            normal.seek(rowStart + 2 * half);
            grouted.writeRepeated(0, pad);
        }
    }
}

void degroutMaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t most = tilesInWindows(grouted, normal);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        grouted.skip(width + pad);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            const std::int64_t rowStart = grouted.position();
            inPieces(counts.across, most, [&](std::size_t tiles) {
                const unsigned char* cells = grouted.readSpan(tiles * kCell16Width);
                unsigned char* picture = normal.writeSpan(tiles * kTile16Bytes);
                for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width)
                    packInMemory(cells, picture + t * kTile16Bytes, kTile16Bytes);
            });
            grouted.seek(rowStart);
            inPieces(counts.across, most, [&](std::size_t tiles) {
                const unsigned char* cells = grouted.readSpan(tiles * kCell16Width);
                unsigned char* mask = normal.writeSpan(tiles * kTile16Bytes);
                for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width)
                    splitMaskInMemory(cells, mask + t * kTile16Bytes, kTile16Bytes);
            });
            grouted.skip(pad);
        }
    }
}

// An 8x8 tile is one piece: its 64 normal bytes (each row 4 picture bytes,
// then their 4 mask bytes) and its 72 grouted bytes (the grout row, then 8 rows
// of 8 pixels) are one span each, picture and mask handled in the same step,
// so that a tile costs two calls on the files instead of several a row. A
// window smaller than a tile grows to it.

void engroutMaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* rows = normal.readSpan(kTile8NormalBytes);
        unsigned char* cell = grouted.writeSpan(kTile8GroutedBytes);
        std::memset(cell, kMaskedGroutIndex, kColumnWidth);
        for (std::size_t row = 0; row < kTile8Rows; ++row) {
            const unsigned char* picture = rows + row * kTile8RowBytes;
            expandMaskedInMemory(picture, picture + 4, cell + kColumnWidth * (row + 1), 4);
        }
    }
}

void degroutMaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* cell = grouted.readSpan(kTile8GroutedBytes);
        unsigned char* rows = normal.writeSpan(kTile8NormalBytes);
        for (std::size_t row = 0; row < kTile8Rows; ++row) {
            const unsigned char* indexes = cell + kColumnWidth * (row + 1);
            packInMemory(indexes, rows + row * kTile8RowBytes, 4);
            splitMaskInMemory(indexes, rows + row * kTile8RowBytes + 4, 4);
        }
    }
}

}  // namespace seamwell
