// What a pixel stage is given: the two open files and the kind's counts.
#pragma once

#include <cstdint>

#include "platform/binary_file.h"

namespace seamwell {

// The counts of one conversion. Tile sheets of 16x16 tiles: tiles per row and
// tile rows. Columns of 8x8 tiles: 1 and the number of tiles. Masked bitmaps
// and sprite sheets: the panel width and the height.
struct Counts {
    std::int32_t across;
    std::int32_t down;
};

// A pixel stage is called with the source at its first pixel byte and the
// destination directly behind its palette. It writes every pixel byte of the
// destination, pad bytes included, and moves neither file outside its pixel data.
using PixelStage = void (*)(BinaryFile& source, BinaryFile& destination, Counts counts);

}  // namespace seamwell
