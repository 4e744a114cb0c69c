// The two bitmap layouts on disk. Every multi-byte field is little-endian.
//
//   normal version (4 bits a pixel)        grouted version (8 bits a pixel)
//   +---------------------------+ 0        +---------------------------+ 0
//   | header, 54 bytes          |          | header, 54 bytes          |
//   +---------------------------+ 54       +---------------------------+ 54
//   | palette, 16 x 4 bytes     |          | palette, 256 x 4 bytes    |
//   +---------------------------+ 118      |  0..15  the normal colours|
//   | pixel rows, bottom row    |          |  16, 17 reserved colours  |
//   | first, two pixels a byte, |          |  the rest 0               |
//   | left pixel = high nibble  |          +---------------------------+ 1078
//   +---------------------------+          | pixel rows, bottom row    |
//                                          | first, one index a byte   |
//                                          +---------------------------+
//
// Header fields, offset: size: value written
//    0: 2: "BM"   2: 4: file size   6: 4: 0   10: 4: pixel data offset (118 / 1078)
//   14: 4: 40    18: 4: width      22: 4: height   26: 2: planes 1
//   28: 2: bits per pixel (4 / 8)  30..53: compression, image size, resolutions,
//   colours used, important colours, all 0.
//
// A grouted tile sheet frames every 16x16 tile with a one-pixel grout column on
// its right and a grout row below it (8x8 tiles get the row only). Seen as a
// picture, top row first, one 16x16 cell of a grouted sheet is:
//
//   TTTTTTTTTTTTTTTTg      T  tile pixel
//   ...16 rows...   g      g  grout (GroutIndex)
//   TTTTTTTTTTTTTTTTg
//   ggggggggggggggggg      and in file order the grout row comes first.
//
// In the masked kinds the mask panel of the normal version becomes MaskIndex
// pixels of the grouted one.
#pragma once

#include <cstdint>

namespace seamwell {

inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // the bytes "B", "M"
inline constexpr std::int32_t kInfoHeaderSize = 40;
inline constexpr std::int64_t kBmpHeaderSize = 54;  // the file header and the 40-byte info header

// The header's fields, by offset, as every BMP reader and writer places them.
inline constexpr std::int64_t kSignatureField = 0;
inline constexpr std::int64_t kFileSizeField = 2;
inline constexpr std::int64_t kReservedField = 6;  // two 16-bit words
inline constexpr std::int64_t kPixelOffsetField = 10;
inline constexpr std::int64_t kInfoHeaderSizeField = 14;  // the info header begins here
inline constexpr std::int64_t kWidthField = 18;
inline constexpr std::int64_t kHeightField = 22;  // negative: rows top-down
inline constexpr std::int64_t kPlanesField = 26;
inline constexpr std::int64_t kBitsPerPixelField = 28;
inline constexpr std::int64_t kCompressionField = 30;
inline constexpr std::int64_t kImageSizeField = 34;
inline constexpr std::int64_t kHorizontalResolutionField = 38;
inline constexpr std::int64_t kVerticalResolutionField = 42;
inline constexpr std::int64_t kColoursUsedField = 46;  // 0: the full palette
inline constexpr std::int64_t kImportantColoursField = 50;

// The compression field's values: those a paletted file may hold, and the
// colour masks of a truecolour one.
inline constexpr std::uint32_t kUncompressed = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitFields = 3;
// The masks of red, green and blue: inside a longer info header, or right
// behind a 40-byte one.
inline constexpr std::int64_t kColourMasksField = 54;

// The 12-byte OS/2 info header: 16-bit width and height, the planes, the bits
// a pixel, and a palette of 3-byte entries behind it.
inline constexpr std::int32_t kOs2InfoHeaderSize = 12;
inline constexpr std::int64_t kOs2WidthField = 18;
inline constexpr std::int64_t kOs2HeightField = 20;
inline constexpr std::int64_t kOs2BitsPerPixelField = 24;

inline constexpr std::int64_t kPaletteOffset = 54;
inline constexpr int kNormalPaletteEntries = 16;
inline constexpr int kGroutedPaletteEntries = 256;
inline constexpr std::int64_t kNormalPixelOffset = 118;    // 54 + 16 * 4
inline constexpr std::int64_t kGroutedPixelOffset = 1078;  // 54 + 256 * 4
inline constexpr int kNormalBitsPerPixel = 4;
inline constexpr int kGroutedBitsPerPixel = 8;

// Where Seamwell's own file of `bitsPerPixel` bits a pixel has its pixels.
constexpr std::int64_t ownPixelOffset(int bitsPerPixel) {
    return bitsPerPixel == kNormalBitsPerPixel ? kNormalPixelOffset : kGroutedPixelOffset;
}

// The file-size field is 32 bits: no destination may be longer.
inline constexpr std::int64_t kMaxBmpFileSize = 0xFFFFFFFFLL;

// Reserved palette colours, as 32-bit values: 0x00RRGGBB.
inline constexpr std::uint32_t kGroutColour = 0xE0A000;
inline constexpr std::uint32_t kMaskColour = 0x206000;

// Palette index of a masked pixel in a grouted file of the masked kinds.
inline constexpr std::uint8_t kMaskIndex = 16;

// The bytes that bring a grouted row of `width` one-byte pixels to a multiple of 4.
constexpr std::int64_t rowPad(std::int64_t width) {
    return width % 4 == 0 ? 0 : 4 - width % 4;
}

}  // namespace seamwell
