// The two nibble rules by which 4-bit and 8-bit pixels turn into one another.
#pragma once

#include <cstdint>

#include "platform/binary_file.h"

namespace seamwell {

// Expand: one normal byte becomes two grouted indexes. The left pixel is the
// high nibble, so it is written first.
inline void expandByte(BinaryFile& grouted, std::uint8_t normalByte) {
    grouted.writeByte(normalByte >> 4);
    grouted.writeByte(normalByte & 0x0Fu);
}

// Pack: two grouted indexes, the first read being the left pixel, become one
// normal byte of their low four bits. 16 becomes 0, 17 becomes 1, 255 becomes 15.
inline std::uint8_t packPair(BinaryFile& grouted) {
    const unsigned left = grouted.readByte() & 0x0Fu;
    const unsigned right = grouted.readByte() & 0x0Fu;
    return static_cast<std::uint8_t>((left << 4) | right);
}

// Reads and drops `count` bytes.
inline void skipBytes(BinaryFile& file, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) file.readByte();
}

// Writes `count` bytes of `value`.
inline void writeRun(BinaryFile& file, std::int64_t count, std::uint8_t value) {
    for (std::int64_t i = 0; i < count; ++i) file.writeByte(value);
}

}  // namespace seamwell
