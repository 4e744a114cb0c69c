// The two nibble rules by which 4-bit and 8-bit pixels turn into one another,
// on pixels in memory, and the stages' way through a file in pieces.
//
// Expand: one normal byte becomes two grouted indexes, its high nibble (the
// left pixel) first. Pack: two grouted indexes, the first being the left
// pixel, become one normal byte of their low four bits: 16 becomes 0, 17
// becomes 1, 255 becomes 15.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/binary_file.h"

namespace seamwell {

static_assert(std::endian::native == std::endian::little, "pixel k is byte k of a loaded word");

inline std::uint32_t load32(const unsigned char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
inline std::uint64_t load64(const unsigned char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
inline void store32(unsigned char* bytes, std::uint32_t value) {
    std::memcpy(bytes, &value, sizeof value);
}
inline void store64(unsigned char* bytes, std::uint64_t value) {
    std::memcpy(bytes, &value, sizeof value);
}

// The two indexes of one normal byte as a 16-bit value, the left pixel (the
// high nibble) in the low byte, which comes first.
constexpr std::uint32_t expandedPair(std::uint32_t normalByte) {
    return (normalByte >> 4) | (normalByte & 0x0Fu) << 8;
}

// The normal byte of two indexes given as a 16-bit value, the left pixel in
// the low byte.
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

// Eight bytes of at most 0x0F each, byte k being pixel k, as the four normal
// bytes of their pairs, the first pair in the low byte: byte 2k goes into the
// high nibble, byte 2k + 1 into the low one. Shifting the whole word moves
// each nibble within its byte or into its pair's low byte; the stray bits land
// where the masks drop them.
constexpr std::uint32_t packedNibbles(std::uint64_t nibbles) {
    std::uint64_t pairs = (nibbles << 4 | nibbles >> 8) & 0x00FF00FF00FF00FFu;
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(pairs | pairs >> 16);
}

// Eight indexes as the four normal bytes that pack them: their low four bits.
constexpr std::uint32_t packedEight(std::uint64_t indexes) {
    return packedNibbles(indexes & 0x0F0F0F0F0F0F0F0Fu);
}

// Expands `count` normal bytes at `normal` into the 2 * count indexes at `grouted`.
inline void expandInMemory(const unsigned char* normal, unsigned char* grouted, std::size_t count) {
    for (; count >= 4; count -= 4, normal += 4, grouted += 8)
        store64(grouted, expandedFour(load32(normal)));
    for (; count > 0; --count, ++normal, grouted += 2) {
        grouted[0] = static_cast<unsigned char>(*normal >> 4);
        grouted[1] = static_cast<unsigned char>(*normal & 0x0Fu);
    }
}

// Packs the 2 * count indexes at `grouted` into `count` normal bytes at `normal`.
inline void packInMemory(const unsigned char* grouted, unsigned char* normal, std::size_t count) {
    for (; count >= 4; count -= 4, grouted += 8, normal += 4)
        store32(normal, packedEight(load64(grouted)));
    for (; count > 0; --count, grouted += 2, ++normal)
        *normal = static_cast<unsigned char>(
            packedPair(grouted[0] | static_cast<std::uint32_t>(grouted[1]) << 8));
}

// Packs the 2 * count indexes at `grouted` into `count` normal bytes at
// `normal`, which must not overlap them: the same bytes as packInMemory, as a
// plain loop over bytes that the release build's optimiser (-O3) turns into
// vector code (as the mask rule's runs in grout/mask.h).
inline void packRun(const unsigned char* grouted, unsigned char* normal, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        normal[i] = static_cast<unsigned char>((grouted[2 * i] & 0x0Fu) << 4 |
                                               (grouted[2 * i + 1] & 0x0Fu));
}

// Calls `piece(n)` for consecutive pieces of `count` units, in order, each of
// at most `most` units (at least 1): how a stage takes a run that may be longer
// than a file's window in spans the window holds.
template <class Piece>
void inPieces(std::int64_t count, std::int64_t most, Piece piece) {
    most = std::max<std::int64_t>(most, 1);
    while (count > 0) {
        const std::int64_t n = std::min(count, most);
        piece(static_cast<std::size_t>(n));
        count -= n;
    }
}

// The number of units a piece may hold when a unit takes `bytes` bytes of `file`.
inline std::int64_t unitsInWindow(const BinaryFile& file, std::int64_t bytes) {
    return static_cast<std::int64_t>(file.bufferSize()) / bytes;
}

// Expands `count` bytes read from `normal` into 2 * count indexes written to
// `grouted`: bytes past the end of `normal` read as 0.
inline void expandBytes(BinaryFile& normal, BinaryFile& grouted, std::int64_t count) {
    const std::int64_t most = std::min(unitsInWindow(normal, 1), unitsInWindow(grouted, 2));
    inPieces(count, most, [&](std::size_t n) {
        const unsigned char* in = normal.readSpan(n);
        expandInMemory(in, grouted.writeSpan(2 * n), n);
    });
}

// Packs 2 * count indexes read from `grouted` into `count` bytes written to
// `normal`: indexes past the end of `grouted` read as 0.
inline void packBytes(BinaryFile& grouted, BinaryFile& normal, std::int64_t count) {
    const std::int64_t most = std::min(unitsInWindow(grouted, 2), unitsInWindow(normal, 1));
    inPieces(count, most, [&](std::size_t n) {
        const unsigned char* in = grouted.readSpan(2 * n);
        packInMemory(in, normal.writeSpan(n), n);
    });
}

}  // namespace seamwell
