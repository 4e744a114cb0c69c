#include "ui/layout_controls.h"

#include <algorithm>

namespace seamwell::ui {

namespace {

constexpr int kMargin = 5;
// The strip below the log: a 5-pixel gap, the button, 5 pixels below it.
constexpr int kButtonStrip = kMargin + kSyncButtonHeight + kMargin;

}  // namespace

ControlsLayout layoutControls(int clientWidth, int clientHeight) {
    return {
        .logArea = {.x = kMargin,
                    .y = kMargin,
                    .width = std::max(0, clientWidth - 2 * kMargin),
                    .height = std::max(0, clientHeight - kMargin - kButtonStrip)},
        // The client size is never negative, so the division drops the remainder.
        .syncButton = {.x = clientWidth / 2 - kSyncButtonWidth / 2,
                       .y = clientHeight - kMargin - kSyncButtonHeight,
                       .width = kSyncButtonWidth,
                       .height = kSyncButtonHeight},
    };
}

}  // namespace seamwell::ui
