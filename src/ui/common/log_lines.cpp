/*
 * Classifies log lines by their text alone, steps between the failures among them and picks a red
 * for drawing them. The colour is chosen by comparing the contrast of two fixed reds with the
 * background, which rests on the luminance of each colour. Nothing is stored between calls, so the
 * wording matched here has to stay that of the lines logged.
 */
#include "ui/common/log_lines.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace seamwell::ui {

namespace {

// The two reds: each keeps a contrast of at least 4.5 to 1 (the usual floor for
// body text) against the backgrounds on its side of the middle grey.
constexpr Rgb kDarkRed{.red = 0xB0, .green = 0x00, .blue = 0x00};
constexpr Rgb kLightRed{.red = 0xFF, .green = 0x80, .blue = 0x80};

double relativeLuminance(Rgb colour) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB curve, which is linear near black and a power above it, since luminance
        // is a weighted sum of linear light.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

}  // namespace

bool isFileFailureLine(std::string_view line) {
    const bool conversionLine = line.starts_with("(en) ") || line.starts_with("(de) ");
    return conversionLine && line.find(" failed: ") != std::string_view::npos;
}

bool isFailureLine(std::string_view line) {
    return isFileFailureLine(line) || line.ends_with(" could not be synced.");
}

int adjacentFailure(const std::vector<int>& failureLines, int current, bool forward) {
    if (failureLines.empty()) return -1;
    if (forward) {
        // Strictly after `current`, so a step from a failure moves on: with 3, 8 and 12, going
        // forward from 8 gives 12, and from 12 wraps to 3.
        const auto next = std::ranges::upper_bound(failureLines, current);
        return next != failureLines.end() ? *next : failureLines.front();
    }
    // The entry before the first one at or after `current` is the last one strictly before it;
    // from 3 this wraps to 12.
    const auto atOrAfter = std::ranges::lower_bound(failureLines, current);
    return atOrAfter != failureLines.begin() ? *std::prev(atOrAfter) : failureLines.back();
}

double contrastRatio(Rgb first, Rgb second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
    // gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb failureTextColour(Rgb background) {
    return contrastRatio(kDarkRed, background) >= contrastRatio(kLightRed, background) ? kDarkRed
                                                                                       : kLightRed;
}

std::string folderPlaceholder(const std::string& absoluteFolder) {
    return "Sync works in " + absoluteFolder;
}

}  // namespace seamwell::ui
