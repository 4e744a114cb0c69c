// What a source file really holds, read from its header as every BMP reader
// reads it, and its rewrite into Seamwell's own layout.
//
// Accepted: info headers of 40, 52, 56, 108 and 124 bytes with the palette
// right behind them, and the 12-byte OS/2 header with its 3-byte palette
// entries; 1, 4 and 8 bits a pixel with a palette of any length up to 2^bpp
// entries (the colours-used field, 0 meaning full), entries the file lacks
// reading as 0; 24 and 32 bits a pixel, plain or with 8-bit (or wider)
// colour fields, the fourth byte or alpha ignored; pixel data at the
// header's offset; rows of the standard BMP length (width times bits per
// pixel, rounded up to 4 bytes), bottom-up or top-down (negative height);
// RLE8 for 8-bit and RLE4 for 4-bit files. Seamwell's own masked bitmaps and
// sprite sheets may have packed rows instead: the file's length tells which.
//
// The canonical layout the pixel stages read: a 40-byte header, the palette
// at 54, pixels at 118 (4-bit) or 1078 (8-bit), bottom row first, each row
// exactly the bytes the stage takes. A source already in it at its version's
// depth, which is every file Seamwell writes, is read as it is; any other is
// first rewritten, each pixel through a `PixelMap`.
#pragma once

#include <cstdint>

#include "grout/conversion_error.h"
#include "grout/pixel_map.h"
#include "platform/binary_file.h"

namespace seamwell {

enum class PixelEncoding : std::uint8_t { Rows, Rle8, Rle4 };

struct SourceFormat {
    ConversionFault fault = ConversionFault::None;  // why it cannot be read, None when it can
    std::int32_t width = 0;
    std::int32_t height = 0;  // the number of rows, positive whichever way they run
    bool topDown = false;
    int bitsPerPixel = 0;
    PixelEncoding encoding = PixelEncoding::Rows;
    std::int32_t infoHeaderSize = 0;
    std::int64_t fileLength = 0;
    std::int64_t paletteOffset = 0;
    int paletteEntries = 0;     // entries the file holds
    int paletteEntryBytes = 4;  // 3 in the OS/2 header
    // Truecolour: where each of red, green and blue lies in a pixel.
    std::uint32_t channelMask[3] = {0xFF0000u, 0xFF00u, 0xFFu};
    std::int64_t pixelOffset = 0;
    std::int64_t rowBytes = 0;  // for Rows: the length of a row in the file
    bool canonical = false;     // set by `settleRows`

    bool truecolour() const { return bitsPerPixel > 8; }
};

// What the pixel stage takes from the source, for the counts the frame derived.
struct SourceNeeds {
    std::int64_t stageRowBytes = 0;   // bytes of each row the stage reads
    std::int64_t stageRows = 0;       // rows it reads: whole tiles only, the first in the file
    std::int32_t canonicalWidth = 0;  // the width Seamwell writes for these counts
    int copyBits = 0;                 // the stage's bits a pixel: its version's depth
};

// Reads the header of `source` (length `fileLength`). A fault says why it
// cannot be read right. A file too short to hold the header reads as zeros
// there and so fails.
SourceFormat readSourceFormat(BinaryFile& source, std::int64_t fileLength);

// Decides how the rows lie (their length, and for Seamwell's own packed rows
// whether the file is one) and whether the source is canonical; refuses a
// file shorter than its header says, and a compressed one that claims far
// more than its stream can hold (kRleBytesPerStreamByte). Returns the fault, None when readable.
ConversionFault settleRows(SourceFormat& format, const SourceNeeds& needs);

// The length of the canonical copy `writeCanonicalCopy` makes of this source.
std::int64_t canonicalCopyLength(const SourceNeeds& needs);

// The most pixel bytes a compressed source may stand for, for each byte of
// its pixel stream, and what any compressed source may claim whatever its
// length. A run of one index, the densest code for pixels the stream holds,
// gives 255 pixels for two bytes; the codes that end a row or the picture, or
// move on, give any number of pixels of index 0 for two or four, so that a
// file of a thousand bytes can claim gigabytes, every one of them to be
// written out. Up to 16 MiB (a 4096 x 4096 picture of 8 bits) any claim is
// taken; beyond it, one of more than 256 bytes for each byte of the stream
// is refused. What is refused loses nothing: saved without compression, the
// same picture converts.
inline constexpr std::int64_t kRleBytesPerStreamByte = 256;
inline constexpr std::int64_t kRleFreeClaim = 16 * 1024 * 1024;

// The palette as 32-bit entries (0x00RRGGBB, the fourth byte as stored),
// 256 of them, those the file lacks 0 (all of them in a truecolour file).
// Leaves the position anywhere.
void readPalette(BinaryFile& source, const SourceFormat& format, std::uint32_t palette[256]);

// Where a copy stopped short of its end, and why: for a pixel without a
// match, its colour and place (from the picture's top left).
struct CopyOutcome {
    ConversionFault fault = ConversionFault::None;
    std::uint32_t colour = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Rewrites `source` into `copy` in the canonical layout, streaming, in
// constant memory: header, `palette` (16 or 256 entries by `needs.copyBits`),
// then `needs.stageRows` rows of `needs.stageRowBytes` bytes, every pixel
// through `map`; pixels the stream leaves out are source index 0, those past
// the width index 0. With `copy` null nothing is written but the source is
// still checked. The fault is Truncated where an RLE stream ends before its
// rows, PaletteUnmatched or PaletteAmbiguous for the first pixel with no
// match or two; read and write errors are latched in the files.
CopyOutcome writeCanonicalCopy(BinaryFile& source, const SourceFormat& format,
                               const SourceNeeds& needs, const std::uint32_t palette[256],
                               const PixelMap& map, BinaryFile* copy);

}  // namespace seamwell
