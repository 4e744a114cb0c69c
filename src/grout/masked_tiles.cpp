#include "grout/masked_tiles.h"

#include <algorithm>
#include <cstring>

#include "grout/layout.h"
#include "grout/mask.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {
constexpr std::int64_t kTile16Bytes = 8;   // one row of a 16-pixel tile's picture, and of its mask
constexpr std::int64_t kCell16Width = 17;  // a grouted tile row: 16 pixels and the grout column
constexpr std::size_t kTile16Pixels = 16;
constexpr int kTile16Rows = 16;
constexpr int kTile8Rows = 8;
constexpr std::size_t kTile8RowBytes = 8;  // normal: 4 picture bytes, then 4 mask bytes
constexpr std::size_t kTile8PanelRowBytes = 4;
constexpr std::size_t kTile8PanelBytes = kTile8Rows * kTile8PanelRowBytes;  // a tile's picture
constexpr std::size_t kColumnWidth = 8;                                     // grouted
constexpr std::size_t kTile8NormalBytes = kTile8Rows * kTile8RowBytes;
constexpr std::size_t kTile8GroutedBytes = kColumnWidth + kTile8Rows * kColumnWidth;

// Tiles of a 16x16 row that one piece may hold: both windows and the stages'
// buffers hold it (a row of 240 tiles is one piece).
constexpr std::size_t kPieceTiles = 256;
std::int64_t tilesInWindows(const BinaryFile& grouted, const BinaryFile& normal) {
    return std::min({unitsInWindow(grouted, kCell16Width), unitsInWindow(normal, kTile16Bytes),
                     static_cast<std::int64_t>(kPieceTiles)});
}

// The 16 pixels of each of `tiles` tiles, side by side at `pixels`, as the
// cells at `cells` followed by their grout column.
void writeCells(const unsigned char* pixels, std::size_t tiles, unsigned char* cells) {
    for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width, pixels += kTile16Pixels) {
        std::memcpy(cells, pixels, kTile16Pixels);
        cells[kTile16Pixels] = kMaskedGroutIndex;
    }
}

// The 16 pixels of each of `tiles` cells at `cells`, side by side at `pixels`.
void readCells(const unsigned char* cells, std::size_t tiles, unsigned char* pixels) {
    for (std::size_t t = 0; t < tiles; ++t, cells += kCell16Width, pixels += kTile16Pixels)
        std::memcpy(pixels, cells, kTile16Pixels);
}
}  // namespace

// A normal row of 16x16 tiles holds the pictures of all q tiles and then their
// masks. Both directions take a row in pieces of whole tiles and work on a
// piece's pixels side by side, without the grout column, in a buffer of the
// stage's own: there the mask rule's run forms take the whole piece at once
// (16 bytes at a time where the target has vectors), and copying
// 16 pixels a tile to or from the cells costs less than the rule done tile by
// tile. Every destination byte is written once.
//
// Engrouting copies a piece's pictures aside and reads its masks where they
// lie behind them. The normal file is read by position (the row's start plus
// the piece's offset), which reads the same bytes as reading straight
// through, zeros past the end of a short source included. With the default
// window a row of up to 4096 tiles lies inside it, and the seeks between the
// two halves cost no system call.
//
// Degrouting handles every grouted row twice: once for the colours, then,
// after a seek back to where the row began, once for the mask. The seek goes
// to the row's recorded start, not a fixed distance back, because a read past
// the end of a short source does not advance: the mask pass then reads exactly
// the bytes the colour pass read, and never a byte before the row.

void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    unsigned char pictures[kPieceTiles * kTile16Bytes];
    unsigned char pixels[kPieceTiles * kTile16Pixels];
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t half = kTile16Bytes * counts.across;  // the pictures, then the masks
    const std::int64_t most = tilesInWindows(grouted, normal);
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
                expandMaskedRun(pictures, normal.readSpan(bytes), pixels, bytes);
                writeCells(pixels, tiles, grouted.writeSpan(tiles * kCell16Width));
                offset += static_cast<std::int64_t>(bytes);
            });
            normal.seek(rowStart + 2 * half);
            grouted.writeRepeated(0, pad);
        }
    }
}

void degroutMaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    unsigned char pixels[kPieceTiles * kTile16Pixels];
    const std::int64_t width = kCell16Width * counts.across;
    const std::int64_t pad = rowPad(width);
    const std::int64_t most = tilesInWindows(grouted, normal);
    for (std::int32_t tileRow = 0; tileRow < counts.down; ++tileRow) {
        grouted.skip(width + pad);
        for (int pixelRow = 0; pixelRow < kTile16Rows; ++pixelRow) {
            const std::int64_t rowStart = grouted.position();
            inPieces(counts.across, most, [&](std::size_t tiles) {
                readCells(grouted.readSpan(tiles * kCell16Width), tiles, pixels);
                const std::size_t bytes = tiles * kTile16Bytes;
                packRun(pixels, normal.writeSpan(bytes), bytes);
            });
            grouted.seek(rowStart);
            inPieces(counts.across, most, [&](std::size_t tiles) {
                readCells(grouted.readSpan(tiles * kCell16Width), tiles, pixels);
                const std::size_t bytes = tiles * kTile16Bytes;
                splitMaskRun(pixels, normal.writeSpan(bytes), bytes);
            });
            grouted.skip(pad);
        }
    }
}

// An 8x8 tile is one piece: its 64 normal bytes (each row 4 picture bytes,
// then their 4 mask bytes) and its 72 grouted bytes (the grout row, then 8 rows
// of 8 pixels) are one span each, so that a tile costs two calls on the files
// instead of several a row. The grouted tile's 64 pixels lie side by side
// already; the normal rows' pictures and masks are gathered into (or spread
// from) 32 bytes each, so that the mask rule runs once over the whole tile. A
// window smaller than a tile grows to it.

void engroutMaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    unsigned char pictures[kTile8PanelBytes];
    unsigned char masks[kTile8PanelBytes];
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* rows = normal.readSpan(kTile8NormalBytes);
        for (std::size_t row = 0; row < kTile8Rows; ++row, rows += kTile8RowBytes) {
            std::memcpy(pictures + row * kTile8PanelRowBytes, rows, kTile8PanelRowBytes);
            std::memcpy(masks + row * kTile8PanelRowBytes, rows + kTile8PanelRowBytes,
                        kTile8PanelRowBytes);
        }
        unsigned char* cell = grouted.writeSpan(kTile8GroutedBytes);
        std::memset(cell, kMaskedGroutIndex, kColumnWidth);
        expandMaskedRun(pictures, masks, cell + kColumnWidth, kTile8PanelBytes);
    }
}

void degroutMaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    unsigned char pictures[kTile8PanelBytes];
    unsigned char masks[kTile8PanelBytes];
    for (std::int32_t tile = 0; tile < counts.down; ++tile) {
        const unsigned char* indexes = grouted.readSpan(kTile8GroutedBytes) + kColumnWidth;
        packRun(indexes, pictures, kTile8PanelBytes);
        splitMaskRun(indexes, masks, kTile8PanelBytes);
        unsigned char* rows = normal.writeSpan(kTile8NormalBytes);
        for (std::size_t row = 0; row < kTile8Rows; ++row, rows += kTile8RowBytes) {
            std::memcpy(rows, pictures + row * kTile8PanelRowBytes, kTile8PanelRowBytes);
            std::memcpy(rows + kTile8PanelRowBytes, masks + row * kTile8PanelRowBytes,
                        kTile8PanelRowBytes);
        }
    }
}

}  // namespace seamwell
