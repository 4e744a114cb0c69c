// The mask rule, and the pixel stages of the masked tile sheets: 16x16 tiles
// (TIL0001) and the single column of 8x8 tiles (TIL0003).
//
// A normal pixel row of a masked kind holds its picture panel and then its mask
// panel: one mask nibble for each picture pixel, in the same order, the left
// pixel in the high nibble. A mask nibble of 0 leaves its pixel unmasked; any
// other value masks it. In the grouted version a masked pixel carries
// kMaskIndex (16) instead of its colour; degrouting takes an index above 15 as
// masked, with its low four bits as the colour, and writes masks of 0 and 15
// only.
#pragma once

#include "grout/pixel_stage.h"

namespace seamwell {

// Palette index of grout pixels in these two kinds; 16 is the mask.
inline constexpr std::uint8_t kMaskedGroutIndex = 17;

// Merges `count` mask bytes, read from `normal`, into the 2 * count grouted
// pixels that the picture pass has already written from the grouted file's
// position on: a masked pixel is overwritten with kMaskIndex, an unmasked one
// keeps its colour. Where the grouted file's window holds all the pixels they
// are changed in place (BinaryFile::rewriteInPlace); otherwise an unmasked
// pixel is passed with a seek, or read back and written again where its
// neighbours are masked. Leaves `normal` behind the mask bytes and `grouted`
// behind the pixels. A count of 0 or less does nothing.
void mergeMask(BinaryFile& normal, BinaryFile& grouted, std::int32_t count);

// Reads 2 * count grouted indexes and writes `count` mask bytes to `normal`:
// nibble 15 for an index above 15, else 0 (so 0xFF, 0xF0, 0x0F or 0x00).
// Where the grouted file's window holds all the indexes they are taken where
// they lie (BinaryFile::readInPlace); otherwise by the byte calls, which give
// 0 past the end of a short source. A count of 0 or less does nothing.
void splitMask(BinaryFile& grouted, BinaryFile& normal, std::int32_t count);

// counts: q tiles per row, r tile rows.
void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutMaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts);

// counts: across unused, n tiles in the column.
void engroutMaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutMaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts);

}  // namespace seamwell
