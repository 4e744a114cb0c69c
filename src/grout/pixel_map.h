// How each pixel of a source becomes an index of its canonical copy: by its
// index (an indexed source) or by its colour (a truecolour one).
#pragma once

#include <cstdint>

namespace seamwell {

inline constexpr std::int16_t kNoMatch = -1;     // no index of the copy has the pixel's colour
inline constexpr std::int16_t kTwoMatches = -2;  // two indexes of the copy have it
inline constexpr int kMaxTargets = 18;           // the twin's 16 colours and two reserved ones

// The colour of a palette entry or a truecolour pixel; the fourth byte is
// reserved (or alpha) and plays no part.
constexpr std::uint32_t colourOf(std::uint32_t value) {
    return value & 0xFFFFFFu;
}

struct PixelMap {
    bool byColour = false;  // the source's pixels are 0xRRGGBB colours, not indexes
    // By index: the copy's index for each source index, or kNoMatch/kTwoMatches;
    // and each source index's colour, to name it when it has no match.
    std::int16_t to[256]{};
    std::uint32_t colour[256]{};
    // By colour: the copy's indexes that a pixel may match, with their colours.
    int targets = 0;
    std::uint32_t targetColour[kMaxTargets]{};
    std::int16_t targetIndex[kMaxTargets]{};  // or kTwoMatches where two indexes share it
};

// The copy's index for a pixel `value` (an index or a colour), or kNoMatch/kTwoMatches.
inline std::int16_t mapPixel(const PixelMap& map, std::uint32_t value) {
    if (!map.byColour) return map.to[value & 0xFF];
    const std::uint32_t colour = colourOf(value);
    for (int t = 0; t < map.targets; ++t)
        if (map.targetColour[t] == colour) return map.targetIndex[t];
    return kNoMatch;
}

// The colour a pixel `value` shows, for messages.
inline std::uint32_t pixelColour(const PixelMap& map, std::uint32_t value) {
    return map.byColour ? colourOf(value) : colourOf(map.colour[value & 0xFF]);
}

// An identity map over the first `count` indexes, every further index kNoMatch.
inline void mapIndexesToThemselves(PixelMap& map, int count) {
    for (int i = 0; i < 256; ++i) map.to[i] = i < count ? static_cast<std::int16_t>(i) : kNoMatch;
}

}  // namespace seamwell
