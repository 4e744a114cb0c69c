// Whether a pair's two files still hold one picture: where dates cannot tell
// whether a file was saved again since its twin was made from it (both
// dated in the tick of the pass that converted them), the content can.
#pragma once

#include <cstdint>

#include "convert/frame.h"

namespace seamwell {

enum class TwinsContent : std::uint8_t {
    NotCompared,
    Match,    // one file is, byte for byte, what converting the other gives
    Differ,   // neither is
    Unknown,  // a conversion could not be made (a refused source, a folder that may not be written)
};

// Converts each file of the pair into a scratch file that no folder names
// and compares that with the twin's bytes. Nothing in the folder is touched,
// so a dry run may ask it too.
TwinsContent compareTwins(GraphicsKind kind, const PairPaths& paths, const ComparedPair& compared,
                          const std::string& folder);

}  // namespace seamwell
