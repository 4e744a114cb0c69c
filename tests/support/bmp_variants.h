// A picture written the ways paint programs write BMP files: other info
// header sizes, cut palettes, a gap before the pixels, top-down rows, a
// wider canvas, RLE8 and RLE4 streams that use every escape, 1, 4 and 8 bits
// a pixel, 24 and 32 bits of colour (plain or with colour masks), the OS/2
// header; and a palette rebuilt as editors rebuild it. Free of GoogleTest,
// so the fuzz seeds can use it too.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_builder.h"

namespace seamwell::test {

// Pixel indexes row by row, bottom row first, as a BMP stores them.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint32_t> palette;  // 2^bpp entries
    std::vector<std::uint8_t> pixels;    // width x height

    std::size_t indexOf(std::int32_t x, std::int32_t fileRow) const {
        return static_cast<std::size_t>(fileRow) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    std::uint8_t at(std::int32_t x, std::int32_t fileRow) const {
        return pixels[indexOf(x, fileRow)];
    }
    std::uint8_t& at(std::int32_t x, std::int32_t fileRow) { return pixels[indexOf(x, fileRow)]; }
};

// The picture of a file in Seamwell's layout (standard rows, bottom-up,
// uncompressed); the pad bytes of its rows are not part of it.
Picture readPicture(const demo::Bytes& file);

struct VariantOptions {
    std::int32_t infoHeaderSize = 40;
    int paletteEntries = 0;  // the colours-used field: 0 for a full palette
    std::int32_t gap = 0;    // bytes between the palette and the pixels
    bool topDown = false;
    bool rle = false;             // RLE8 for 8 bits a pixel, RLE4 for 4
    std::int32_t extraWidth = 0;  // columns of index 5 added on the right
    // 0: the picture's own; 1, 4 or 8: its indexes at that depth (they must
    // fit); 24 or 32: each pixel's colour, the fourth byte 0xFF (alpha).
    int bitsPerPixel = 0;
    // 32 bits with colour masks: red, green and blue in the top three bytes,
    // alpha 0x80 in the lowest.
    bool bitFields = false;
    bool os2 = false;  // the 12-byte header with 3-byte palette entries
};

// The picture as a file of those options. With the defaults: exactly
// Seamwell's own layout.
demo::Bytes writeVariant(const Picture& picture, const VariantOptions& options);

// The picture with its palette rebuilt as an editor rebuilds it after a
// truecolour step: only the colours in use, merged where equal, ordered by
// colour value from the brightest down, the pixels renumbered to them; its
// depth the smallest of 1, 4 and 8 bits that holds them. The same picture on
// screen.
Picture rebuilt(const Picture& picture);

}  // namespace seamwell::test
