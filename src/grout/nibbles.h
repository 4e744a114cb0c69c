// The two nibble rules by which 4-bit and 8-bit pixels turn into one another.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

// Four normal bytes, the first in the low byte, as their eight indexes in
// pixel order (index k in byte k): each normal byte is spread over a 16-bit
// lane, its high nibble into the lane's first byte, its low one into the second.
constexpr std::uint64_t expandedFour(std::uint32_t four) {
    std::uint64_t lanes = (std::uint64_t{four} | std::uint64_t{four} << 16) & 0x0000FFFF0000FFFFu;
    lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFu;
    return (lanes >> 4 & 0x000F000F000F000Fu) | (lanes & 0x000F000F000F000Fu) << 8;
}

// Expands `count` bytes read from `normal` into 2 * count indexes: the same
// bytes as `count` expandByte calls, moved four normal bytes a call where
// there are four, then two.
inline void expandBytes(BinaryFile& normal, BinaryFile& grouted, std::int64_t count) {
    static_assert(std::endian::native == std::endian::little, "pixel k is byte k of the word");
    for (; count >= 4; count -= 4)
        grouted.writeQuad(expandedFour(static_cast<std::uint32_t>(normal.readLong())));
    for (; count >= 2; count -= 2) {
        const std::uint32_t two = normal.readWord();  // the first byte in the low bits
        grouted.writeLong(expandedPair(two & 0xFFu) | expandedPair(two >> 8) << 16);
    }
    if (count == 1) expandByte(grouted, normal.readByte());
}

// Eight bytes of at most 0x0F each, loaded little-endian (byte k is pixel k),
// as the four normal bytes of their pairs, the first pair in the low byte:
// byte 2k goes into the high nibble, byte 2k + 1 into the low one. Shifting
// the whole word moves each nibble within its byte or into its pair's low
// byte; the stray bits land where the masks drop them.
constexpr std::uint32_t packedNibbles(std::uint64_t nibbles) {
    std::uint64_t pairs = (nibbles << 4 | nibbles >> 8) & 0x00FF00FF00FF00FFu;
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(pairs | pairs >> 16);
}

// Eight indexes as the four normal bytes that pack them: their low four bits.
constexpr std::uint32_t packedEight(std::uint64_t indexes) {
    return packedNibbles(indexes & 0x0F0F0F0F0F0F0F0Fu);
}

// The `count` normal bytes of 2 * count indexes in memory, written to `normal`
// eight at a time, without a branch on any pixel.
template <std::uint32_t (*packEight)(std::uint64_t), std::uint32_t (*packTwo)(std::uint32_t)>
[[gnu::always_inline]] inline void packInMemory(const unsigned char* indexes, BinaryFile& normal,
                                                std::int64_t count) {
    for (; count >= 8; count -= 8) {
        std::uint64_t first, second;
        std::memcpy(&first, indexes, sizeof first);
        std::memcpy(&second, indexes + 8, sizeof second);
        normal.writeQuad(packEight(first) | std::uint64_t{packEight(second)} << 32);
        indexes += 16;
    }
    if (count >= 4) {
        count -= 4;
        std::uint64_t eight;
        std::memcpy(&eight, indexes, sizeof eight);
        normal.writeLong(packEight(eight));
        indexes += 8;
    }
    for (; count > 0; --count) {
        normal.writeByte(packTwo(indexes[0] | static_cast<std::uint32_t>(indexes[1]) << 8));
        indexes += 2;
    }
}

// Packs 2 * count indexes read from `grouted` into `count` normal bytes: the
// same bytes as `count` packPair calls. Where the grouted window holds all the
// indexes they are packed where they lie; otherwise (a row across the window's
// edge or the end of the file, a tiny buffer) two normal bytes a call.
inline void packPairs(BinaryFile& grouted, BinaryFile& normal, std::int64_t count) {
    static_assert(std::endian::native == std::endian::little, "pixel k is byte k of the word");
    if (const unsigned char* indexes = grouted.readInPlace(2 * count)) {
        packInMemory<packedEight, packedPair>(indexes, normal, count);
        return;
    }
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
