// A pair's file as a picture, and what changed between two versions of it:
// the pixels as Seamwell reads them (any BMP it converts from), a masked
// kind's mask merged into its picture as the grouted version shows it, and
// the tiles or sprite panels (the kind table's cells) whose pixels differ.
// Toolkit-free: the windows and the command draw what this holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grout/kind_table.h"
#include "platform/binary_file.h"

namespace seamwell {

// The most pixels a picture keeps: a larger one is kept at every second,
// third... pixel in both directions (`shrink`), so that two pictures of a
// 64 MB sheet take 32 MB, not 512.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{2048} * 2048;

// The place of (x, y) in rows of `width`.
constexpr std::size_t placeOf(std::int64_t x, std::int64_t y, std::int64_t width) {
    return static_cast<std::size_t>(y * width + x);
}

struct Picture {
    bool shown = false;      // false: no file, or one that cannot be read (`problem`)
    std::string problem;     // why it cannot be shown, for the view; empty for no file
    std::int32_t width = 0;  // the view's size in the file's pixels
    std::int32_t height = 0;
    std::int32_t shrink = 1;  // every shrink-th pixel is kept, both ways
    std::int32_t keptWidth = 0;
    std::int32_t keptHeight = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, keptWidth a row, top row first

    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[placeOf(x, y, keptWidth)];
    }
};

// The grid of cells both pictures are compared in, laid from the bottom row
// of the file up as the files store them: cell (column, row) with row 0 the
// bottom one. `across` x `down` covers the larger of the two pictures.
struct CellGrid {
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::int32_t across = 0;
    std::int32_t down = 0;
};

// One destination before and after: the pictures, and which cells differ
// at full size (`changed`, across * down, row by row from the bottom).
struct ChangePicture {
    GraphicsKind kind = GraphicsKind::UnmaskedTiles16;
    Version version = Version::Normal;
    Picture before;
    Picture after;
    CellGrid grid;
    std::vector<std::uint8_t> changed;
    std::int32_t changedCount = 0;

    bool cellChanged(std::int32_t column, std::int32_t row) const {
        return changed[placeOf(column, row, grid.across)] != 0;
    }
};

// Compares two versions of one `version` file of `kind`, each open at any
// position or not open (no such file: every cell of the other counts as
// changed). Reads each a row at a time; memory stays within two pictures.
// `beforeName` and `afterName` name them in a picture's `problem`.
ChangePicture compareVersions(GraphicsKind kind, Version version, BinaryFile& before,
                              const std::string& beforeName, BinaryFile& after,
                              const std::string& afterName);

// The same by path; a name that cannot be opened (missing, a link) shows none.
ChangePicture compareVersionFiles(GraphicsKind kind, Version version, const std::string& beforePath,
                                  const std::string& afterPath);

// "3 of 64 tiles changed", "1 of 2 panels changed".
std::string changeCountLine(const ChangePicture& change);

// "shown at 1:4" where a picture was kept at a fraction of its size, else empty.
std::string shrinkLine(const ChangePicture& change);

// Where cell (column, row) of `grid` lies in a picture `height` pixels high,
// in its full-size pixels from the top left: x, y, width, height.
struct CellRect {
    std::int32_t x, y, width, height;
};
CellRect cellRect(const CellGrid& grid, std::int32_t pictureHeight, std::int32_t column,
                  std::int32_t row);

}  // namespace seamwell
