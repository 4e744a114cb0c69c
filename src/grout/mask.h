// The mask rule of the masked kinds, on pixels in memory and through the files.
//
// A normal pixel row of a masked kind holds a picture panel and then a mask
// panel: one mask nibble for each picture pixel, in the same order, the left
// pixel in the high nibble. A mask nibble of 0 leaves its pixel unmasked; any
// other value masks it. In the grouted version a masked pixel carries
// kMaskIndex (16) instead of its colour. Degrouting takes an index above 15 as
// masked, with its low four bits as the colour, and writes masks of 0 and 15
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grout/layout.h"
#include "grout/nibbles.h"
#include "platform/binary_file.h"

namespace seamwell {

// Bytes of at most 15 each: 1 in the low bit of every byte that is not 0, 0
// in the rest. Adding 0x7F carries into the top bit of exactly the bytes that
// are not 0, and no carry leaves its byte.
constexpr std::uint64_t nonZeroBytes(std::uint64_t nibbles) {
    return ((nibbles + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u) >> 7;
}

// Four mask bytes, the first in the low byte, as eight bytes in pixel order:
// 0xFF for a masked pixel, 0 for an unmasked one.
constexpr std::uint64_t maskedEight(std::uint32_t four) {
    return nonZeroBytes(expandedFour(four)) * 0xFFu;
}

// Eight grouted indexes as the four mask bytes of their pairs: nibble 15 for
// an index above 15 (one with a high nibble that is not 0), else 0.
constexpr std::uint32_t maskOfEight(std::uint64_t indexes) {
    return packedNibbles(nonZeroBytes(indexes >> 4 & 0x0F0F0F0F0F0F0F0Fu) * 0x0Fu);
}

// The colours of eight pixels with the masked ones replaced by kMaskIndex.
constexpr std::uint64_t maskedColours(std::uint64_t colours, std::uint32_t fourMaskBytes) {
    constexpr std::uint64_t kEightMasked = 0x0101010101010101u * kMaskIndex;
    const std::uint64_t masked = maskedEight(fourMaskBytes);
    return (colours & ~masked) | (kEightMasked & masked);
}

// Merges the `count` mask bytes at `mask` into the 2 * count grouted pixels
// at `pixels`: a masked pixel becomes kMaskIndex, an unmasked one keeps its
// colour.
inline void mergeMaskInMemory(const unsigned char* mask, unsigned char* pixels, std::size_t count) {
    for (; count >= 4; count -= 4, mask += 4, pixels += 8)
        store64(pixels, maskedColours(load64(pixels), load32(mask)));
    for (; count > 0; --count, ++mask, pixels += 2) {
        pixels[0] = (*mask >> 4) != 0 ? kMaskIndex : pixels[0];
        pixels[1] = (*mask & 0x0Fu) != 0 ? kMaskIndex : pixels[1];
    }
}

// Writes the `count` mask bytes of the 2 * count grouted indexes at `indexes`
// to `mask`: 0xFF, 0xF0, 0x0F or 0x00.
inline void splitMaskInMemory(const unsigned char* indexes, unsigned char* mask,
                              std::size_t count) {
    for (; count >= 4; count -= 4, indexes += 8, mask += 4)
        store32(mask, maskOfEight(load64(indexes)));
    for (; count > 0; --count, indexes += 2, ++mask)
        *mask = static_cast<unsigned char>((indexes[0] > 15 ? 0xF0u : 0u) |
                                           (indexes[1] > 15 ? 0x0Fu : 0u));
}

// The run forms of the mask rule: the same bytes as the word forms above, 16
// mask bytes (32 pixels) at a time in SSE2 registers where the target has
// them, as the run forms of grout/nibbles.h; the runs must not overlap.
#if defined(__SSE2__)
// 16 colours with the masked ones, those whose expanded mask byte is not 0,
// replaced by kMaskIndex.
inline __m128i maskedSixteen(__m128i colours, __m128i expandedMasks) {
    const __m128i unmasked = _mm_cmpeq_epi8(expandedMasks, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(unmasked, colours),
                        _mm_andnot_si128(unmasked, _mm_set1_epi8(static_cast<char>(kMaskIndex))));
}

// Eight pairs of grouted indexes, a pair in each 16-bit lane with the left
// pixel in the low byte, as their mask bytes, each in the low byte of its
// lane. An index is above 15 exactly where its minimum with 16 is 16; of the
// lane's two flags (0xFF or 0), the left one keeps its high nibble and the
// right one's top nibble shifts down into the low nibble.
inline __m128i maskLanes(__m128i pairs) {
    const __m128i sixteen = _mm_set1_epi8(16);
    const __m128i masked = _mm_cmpeq_epi8(_mm_min_epu8(pairs, sixteen), sixteen);
    return _mm_or_si128(_mm_and_si128(masked, _mm_set1_epi16(0xF0)), _mm_srli_epi16(masked, 12));
}
#endif

// Expands `count` picture bytes and merges their `count` mask bytes into the
// 2 * count grouted pixels at `grouted`: the same bytes as expandInMemory
// followed by mergeMaskInMemory.
inline void expandMaskedRun(const unsigned char* picture, const unsigned char* mask,
                            unsigned char* grouted, std::size_t count) {
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, picture += 16, mask += 16, grouted += 32) {
        const ThirtyTwo colours = expandedSixteen(load128(picture));
        const ThirtyTwo masks = expandedSixteen(load128(mask));
        store128(grouted, maskedSixteen(colours.first, masks.first));
        store128(grouted + 16, maskedSixteen(colours.second, masks.second));
    }
#endif
    expandInMemory(picture, grouted, count);
    mergeMaskInMemory(mask, grouted, count);
}

// Merges the `count` mask bytes at `mask` into the 2 * count grouted pixels
// at `pixels`, as mergeMaskInMemory.
inline void mergeMaskRun(const unsigned char* mask, unsigned char* pixels, std::size_t count) {
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, mask += 16, pixels += 32) {
        const ThirtyTwo masks = expandedSixteen(load128(mask));
        store128(pixels, maskedSixteen(load128(pixels), masks.first));
        store128(pixels + 16, maskedSixteen(load128(pixels + 16), masks.second));
    }
#endif
    mergeMaskInMemory(mask, pixels, count);
}

// Writes the `count` mask bytes of the 2 * count grouted indexes at `indexes`
// to `mask`, as splitMaskInMemory.
inline void splitMaskRun(const unsigned char* indexes, unsigned char* mask, std::size_t count) {
#if defined(__SSE2__)
    for (; count >= 16; count -= 16, indexes += 32, mask += 16)
        store128(mask,
                 _mm_packus_epi16(maskLanes(load128(indexes)), maskLanes(load128(indexes + 16))));
#endif
    splitMaskInMemory(indexes, mask, count);
}

// Merges `count` mask bytes, read from `normal`, into the 2 * count grouted
// pixels that the picture pass has already written from the grouted file's
// position on. Leaves `normal` behind the mask bytes and `grouted` behind the
// pixels. A count of 0 or less does nothing.
void mergeMask(BinaryFile& normal, BinaryFile& grouted, std::int64_t count);

// Reads 2 * count grouted indexes (0 past the end of a short source) and
// writes their `count` mask bytes to `normal`. A count of 0 or less does nothing.
void splitMask(BinaryFile& grouted, BinaryFile& normal, std::int64_t count);

}  // namespace seamwell
