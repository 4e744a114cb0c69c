#include "ui/common/layout_controls.h"

#include <algorithm>

namespace seamwell::ui {

namespace {

constexpr int kMargin = 5;
// The strip below the log: a 5-pixel gap, the button, 5 pixels below it.
constexpr int kButtonStrip = kMargin + kSyncButtonHeight + kMargin;
// The smallest log: about 14 characters of the log's font wide and three of
// its lines high, border included.
constexpr int kMinimumLogWidth = 110;
constexpr int kMinimumLogHeight = 45;

}  // namespace

int scaledToDpi(int pixels, int dotsPerInch) {
    const long long scaled = static_cast<long long>(pixels) * dotsPerInch;
    const long long half = kDesignDotsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDotsPerInch
                                        : (scaled - half) / kDesignDotsPerInch);
}

ControlsLayout layoutControls(int clientWidth, int clientHeight, int dotsPerInch) {
    const int margin = scaledToDpi(kMargin, dotsPerInch);
    const int buttonWidth = scaledToDpi(kSyncButtonWidth, dotsPerInch);
    const int buttonHeight = scaledToDpi(kSyncButtonHeight, dotsPerInch);
    // Of the scaled parts, so that the gap above the button is the margin.
    const int strip = margin + buttonHeight + margin;
    return {
        .logArea = {.x = margin,
                    .y = margin,
                    .width = std::max(0, clientWidth - 2 * margin),
                    .height = std::max(0, clientHeight - margin - strip)},
        // The client size is never negative, so the division drops the remainder.
        .syncButton = {.x = clientWidth / 2 - buttonWidth / 2,
                       .y = clientHeight - margin - buttonHeight,
                       .width = buttonWidth,
                       .height = buttonHeight},
    };
}

ClientSize minimumClientSize(int dotsPerInch) {
    return {.width = scaledToDpi(kMargin + kMinimumLogWidth + kMargin, dotsPerInch),
            .height = scaledToDpi(kMargin + kMinimumLogHeight + kButtonStrip, dotsPerInch)};
}

}  // namespace seamwell::ui
