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

// The two indexes of one normal byte as a 16-bit value, the left pixel (the
// high nibble) in the low byte, which is written first.
constexpr std::uint32_t expandedPair(std::uint32_t normalByte) {
    return (normalByte >> 4) | (normalByte & 0x0Fu) << 8;
}

// The normal byte of two indexes given as a 16-bit value, the first read (the
// left pixel) in the low byte.
constexpr std::uint32_t packedPair(std::uint32_t indexes) {
    return (indexes & 0x0Fu) << 4 | ((indexes >> 8) & 0x0Fu);
}

// Expands `count` bytes read from `normal` into 2 * count indexes: the same
// bytes as `count` expandByte calls, moved two normal bytes a call.
inline void expandBytes(BinaryFile& normal, BinaryFile& grouted, std::int64_t count) {
    for (; count >= 2; count -= 2) {
        const std::uint32_t two = normal.readWord();  // the first byte in the low bits
        grouted.writeLong(expandedPair(two & 0xFFu) | expandedPair(two >> 8) << 16);
    }
    if (count == 1) expandByte(grouted, normal.readByte());
}

// Packs 2 * count indexes read from `grouted` into `count` normal bytes: the
// same bytes as `count` packPair calls, moved two normal bytes a call.
inline void packPairs(BinaryFile& grouted, BinaryFile& normal, std::int64_t count) {
    for (; count >= 2; count -= 2) {
        const auto four = static_cast<std::uint32_t>(grouted.readLong());
        normal.writeWord(packedPair(four & 0xFFFFu) | packedPair(four >> 16) << 8);
    }
    if (count == 1) normal.writeByte(packPair(grouted));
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
