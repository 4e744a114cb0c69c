// Pixel stages of the unmasked tile sheets: 16x16 tiles (TIL0000) and the
// single column of 8x8 tiles (TIL0002).
#pragma once

#include "grout/pixel_stage.h"

namespace seamwell {

// Palette index of grout pixels in these two kinds.
inline constexpr std::uint8_t kUnmaskedGroutIndex = 16;

// counts: q tiles per row, r tile rows.
void engroutUnmaskedTiles16(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutUnmaskedTiles16(BinaryFile& grouted, BinaryFile& normal, Counts counts);

// counts: across unused, n tiles in the column.
void engroutUnmaskedTiles8(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutUnmaskedTiles8(BinaryFile& grouted, BinaryFile& normal, Counts counts);

}  // namespace seamwell
