// Builds BMP files in memory, for the demo folder and the tests' fixtures.
// Pictures are drawn by a function of (x, y), y counted from the top.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace seamwell::demo {

using Bytes = std::vector<std::uint8_t>;
using Painter = std::function<std::uint8_t(std::int32_t x, std::int32_t y)>;

// A BMP as the program writes it: 54-byte header, `palette` (16 entries for 4
// bits a pixel, 256 for 8), then `pixelData` as given.
Bytes bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel,
              const std::vector<std::uint32_t>& palette, const Bytes& pixelData);

// Pixel rows, bottom row first, for 4 bits a pixel (left pixel in the high
// nibble) and for 8 bits a pixel. Each row is padded to a multiple of 4 bytes
// when `padRows` is set, as a standard BMP is.
Bytes packedRows4(std::int32_t width, std::int32_t height, const Painter& paint,
                  bool padRows = true);
Bytes packedRows8(std::int32_t width, std::int32_t height, const Painter& paint,
                  bool padRows = true);

// Sixteen distinct colours, and the grouted palette of 256 entries made from
// them with the reserved entries 16 and 17.
std::vector<std::uint32_t> demoPalette16();
std::vector<std::uint32_t> groutedPalette(const std::vector<std::uint32_t>& colours,
                                          std::uint32_t entry16, std::uint32_t entry17);

void putLong(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t getLong(const Bytes& bytes, std::size_t offset);

bool writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Sets the file's modification time to `secondsSinceEpoch` (UTC). False
// where it cannot be set, or the file system kept another date.
bool setModified(const std::string& path, std::int64_t secondsSinceEpoch);

}  // namespace seamwell::demo
