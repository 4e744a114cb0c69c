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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The word forms: four normal bytes (eight indexes) at a time in 64-bit
// words, on every target and under any flags, then byte by byte. They serve
// spans too short for the run forms below, and the rest of a run.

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

// The run forms: the same bytes as the word forms, 16 normal bytes (32
// indexes) at a time in SSE2 registers where the target has them (every
// x86-64 one, the Windows build included), the rest by the word forms; on
// other targets the word forms alone. Written out rather than left to an
// optimiser, so that their speed depends on neither the compiler nor the
// flags that build them. Worth it on runs of a few dozen bytes and more; the
// runs must not overlap.
#if defined(__SSE2__)
inline __m128i load128(const unsigned char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
inline void store128(unsigned char* bytes, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value);
}

// The 32 indexes of 16 normal bytes in pixel order, as two registers.
struct ThirtyTwo {
    __m128i first;
    __m128i second;
};
inline ThirtyTwo expandedSixteen(__m128i normal) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i left = _mm_and_si128(_mm_srli_epi16(normal, 4), low);
    const __m128i right = _mm_and_si128(normal, low);
    return {_mm_unpacklo_epi8(left, right), _mm_unpackhi_epi8(left, right)};
}

// Eight pairs of indexes, a pair in each 16-bit lane with the left pixel in
// the low byte, as their normal bytes, each in the low byte of its lane.
inline __m128i packedLanes(__m128i pairs) {
    const __m128i low = _mm_set1_epi16(0x0F);
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pairs, low), 4),
                        _mm_and_si128(_mm_srli_epi16(pairs, 8), low));
}
#endif

// Expands `count` normal bytes at `normal` into the 2 * count indexes at `grouted`.
inline void expandRun(const unsigned char* normal, unsigned char* grouted, std::size_t count) {
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, normal += 16, grouted += 32) {
        const ThirtyTwo indexes = expandedSixteen(load128(normal));
        store128(grouted, indexes.first);
        store128(grouted + 16, indexes.second);
    }
#endif
    expandInMemory(normal, grouted, count);
}

// Packs the 2 * count indexes at `grouted` into `count` normal bytes at `normal`.
inline void packRun(const unsigned char* grouted, unsigned char* normal, std::size_t count) {
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, grouted += 32, normal += 16)
        store128(normal, _mm_packus_epi16(packedLanes(load128(grouted)),
                                          packedLanes(load128(grouted + 16))));
#endif
    packInMemory(grouted, normal, count);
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
        expandRun(in, grouted.writeSpan(2 * n), n);
    });
}

// Packs 2 * count indexes read from `grouted` into `count` bytes written to
// `normal`: indexes past the end of `grouted` read as 0.
inline void packBytes(BinaryFile& grouted, BinaryFile& normal, std::int64_t count) {
    const std::int64_t most = std::min(unitsInWindow(grouted, 2), unitsInWindow(normal, 1));
    inPieces(count, most, [&](std::size_t n) {
        const unsigned char* in = grouted.readSpan(2 * n);
        packRun(in, normal.writeSpan(n), n);
    });
}

}  // namespace seamwell
