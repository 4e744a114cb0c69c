// The two nibble rules by which 4-bit and 8-bit pixels turn into one another.
#pragma once

#include <cstdint>

#include "platform/binary_file.h"

namespace seamwell {

// Expand: one normal byte becomes two grouted indexes. The left pixel is the
// high nibble, so it is written first: the low byte of the word.
inline void expandByte(BinaryFile& grouted, std::uint8_t normalByte) {
    grouted.writeWord(static_cast<std::uint32_t>(normalByte >> 4) |
                      static_cast<std::uint32_t>(normalByte & 0x0Fu) << 8);
}

// Pack: two grouted indexes, the first read (the word's low byte) being the
// left pixel, become one normal byte of their low four bits. 16 becomes 0, 17
// becomes 1, 255 becomes 15.
inline std::uint8_t packPair(BinaryFile& grouted) {
    const std::uint32_t pair = grouted.readWord();
    const unsigned left = pair & 0x0Fu;
    const unsigned right = (pair >> 8) & 0x0Fu;
    return static_cast<std::uint8_t>((left << 4) | right);
}

// Reads and drops `count` bytes.
inline void skipBytes(BinaryFile& file, std::int64_t count) {
    file.skip(count);
}

// Writes `count` bytes of `value`.
inline void writeRun(BinaryFile& file, std::int64_t count, std::uint8_t value) {
    file.writeRepeated(value, count);
}

}  // namespace seamwell
