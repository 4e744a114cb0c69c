// The pixel stages of the masked tile sheets: 16x16 tiles (TIL0001) and the
// single column of 8x8 tiles (TIL0003). Each row of pixels follows the mask
// rule (grout/mask.h); the grout is kMaskedGroutIndex.
#pragma once

#include "grout/pixel_stage.h"

namespace seamwell {

// Palette index of grout pixels in these two kinds; 16 is the mask.
inline constexpr std::uint8_t kMaskedGroutIndex = 17;

// counts: q tiles per row, r tile rows.
void engroutMaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutMaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts);

// counts: across unused, n tiles in the column.
void engroutMaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutMaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts);

}  // namespace seamwell
