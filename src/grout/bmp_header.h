// The 54 bytes a BMP file begins with, the file header and the 40-byte info
// header, as one record and the one writer of it. Seamwell's conversions,
// its canonical copies, the benchmark's sheets and the tests' files all
// write their headers through it.
#pragma once

#include <array>
#include <cstdint>

#include "grout/layout.h"
#include "platform/binary_file.h"

namespace seamwell {

struct BmpHeader {
    std::uint32_t fileSize = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoHeaderSize = kInfoHeaderSize;  // a longer one goes on past these bytes
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t imageSize = 0;  // 0 is allowed for uncompressed rows
    std::int32_t horizontalResolution = 0;
    std::int32_t verticalResolution = 0;
    std::uint32_t coloursUsed = 0;  // 0: the full palette
    std::uint32_t importantColours = 0;
};

using BmpHeaderBytes = std::array<std::uint8_t, kBmpHeaderSize>;

// The header's bytes, each field little-endian at its offset of layout.h;
// the planes field is always 1 and the reserved words 0.
constexpr BmpHeaderBytes bmpHeaderBytes(const BmpHeader& h) {
    BmpHeaderBytes bytes{};
    auto put = [&bytes](std::int64_t offset, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[static_cast<std::size_t>(offset + i)] =
                static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(kSignatureField, kBmpSignature, 2);
    put(kFileSizeField, h.fileSize, 4);
    put(kPixelOffsetField, h.pixelOffset, 4);
    put(kInfoHeaderSizeField, h.infoHeaderSize, 4);
    put(kWidthField, static_cast<std::uint32_t>(h.width), 4);
    put(kHeightField, static_cast<std::uint32_t>(h.height), 4);
    put(kPlanesField, 1, 2);
    put(kBitsPerPixelField, h.bitsPerPixel, 2);
    put(kCompressionField, h.compression, 4);
    put(kImageSizeField, h.imageSize, 4);
    put(kHorizontalResolutionField, static_cast<std::uint32_t>(h.horizontalResolution), 4);
    put(kVerticalResolutionField, static_cast<std::uint32_t>(h.verticalResolution), 4);
    put(kColoursUsedField, h.coloursUsed, 4);
    put(kImportantColoursField, h.importantColours, 4);
    return bytes;
}

// The header of Seamwell's own file of `bitsPerPixel` bits a pixel (4 or 8):
// `width` x `height` pixels in `pixelBytes` bytes of rows, bottom row first.
// Sizes past the fields' 32 bits are cut: the caller has refused them.
constexpr BmpHeader ownBmpHeader(int bitsPerPixel, std::int64_t width, std::int64_t height,
                                 std::int64_t pixelBytes) {
    const std::int64_t pixelOffset = ownPixelOffset(bitsPerPixel);
    return {.fileSize = static_cast<std::uint32_t>(pixelOffset + pixelBytes),
            .pixelOffset = static_cast<std::uint32_t>(pixelOffset),
            .width = static_cast<std::int32_t>(width),
            .height = static_cast<std::int32_t>(height),
            .bitsPerPixel = static_cast<std::uint16_t>(bitsPerPixel)};
}

// Writes the header's bytes at the file's position.
void writeBmpHeader(BinaryFile& file, const BmpHeader& header);

}  // namespace seamwell
