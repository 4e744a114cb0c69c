// Pixel stages of the numbered kinds: masked bitmaps (MBM) and sprite sheets
// (SPR). Every row is a run of panels of one width p, with no row padding in
// either version:
//
//   masked bitmap   normal:  picture | mask             grouted:  merged
//   sprite sheet    normal:  picture | mask | third     grouted:  merged | third
//
// The merged panel is the picture with masked pixels set to kMaskIndex; the
// third panel is carried over unchanged and never masked. A panel takes
// floor(p / 2) bytes normal and 2 * floor(p / 2) bytes grouted: for an odd
// panel width the last pixel column of every panel is not converted, while the
// header keeps the width p, so both directions still read back what the other
// wrote and no byte outside the pixel rows is touched.
#pragma once

#include "grout/pixel_stage.h"

namespace seamwell {

// counts: the panel width p, the height.
void engroutMaskedBitmap(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutMaskedBitmap(BinaryFile& grouted, BinaryFile& normal, Counts counts);
void engroutSpriteSheet(BinaryFile& normal, BinaryFile& grouted, Counts counts);
void degroutSpriteSheet(BinaryFile& grouted, BinaryFile& normal, Counts counts);

}  // namespace seamwell
