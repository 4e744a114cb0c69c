/*
 * Computes the window's geometry from the client size and the screen's dots per inch, without
 * keeping any state. Each design length is scaled and rounded first, and positions are then added
 * up from the results. The two rows of controls are placed upwards from the bottom edge, and the
 * log takes the height left above them. The minimum size adds up the same scaled parts, so it has
 * to change along with the layout.
 */
#include "ui/common/layout_controls.h"

#include <algorithm>
#include <utility>

namespace seamwell::ui {

namespace {

constexpr int kMargin = 5;

// The smallest log: about 14 characters of the log's font wide and three of
// its lines high, border included.
constexpr int kMinimumLogWidth = 110;
constexpr int kMinimumLogHeight = 45;

}  // namespace

int scaledToDpi(int pixels, int dotsPerInch) {
    // The product is taken in long long so that it can't overflow int. Half the divisor is added
    // away from zero because division truncates: 30 at 120 gives 3600 + 48 = 3648, and 3648 / 96 =
    // 38 for 37.5.
    const long long scaled = static_cast<long long>(pixels) * dotsPerInch;
    const long long half = kDesignDotsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDotsPerInch
                                        : (scaled - half) / kDesignDotsPerInch);
}

ControlsLayout layoutControls(int clientWidth, int clientHeight, int dotsPerInch) {
    const auto scaled = [dotsPerInch](int pixels) { return scaledToDpi(pixels, dotsPerInch); };
    // At 144 dots per inch the margin is 7.5, rounded to 8, so the strip is 8 + 45 + 8 + 30 + 8 =
    // 99, where scaling 65 in one step would give 98.
    const int margin = scaled(kMargin);
    const int buttonHeight = scaled(kSyncButtonHeight);
    const int switchHeight = scaled(kSwitchHeight);
    // Of the scaled parts, so that every gap is the margin.
    const int strip = margin + buttonHeight + margin + switchHeight + margin;
    const int switchesY = clientHeight - margin - switchHeight;
    const int buttonsY = switchesY - margin - buttonHeight;
    ControlsLayout layout;
    layout.logArea = {.x = margin,
                      .y = margin,
                      .width = std::max(0, clientWidth - 2 * margin),
                      .height = std::max(0, clientHeight - margin - strip)};
    // `x` moves past each button and its margin, so the order of this list is the order on screen.
    // At 96 dots per inch it ends at 5 + 75 + 55 + 55 = 190, where the progress bar starts.
    int x = margin;
    for (auto [rect, width] : {std::pair{&layout.folderButton, kFolderButtonWidth},
                               std::pair{&layout.syncButton, kSyncButtonWidth},
                               std::pair{&layout.undoButton, kUndoButtonWidth}}) {
        *rect = {.x = x, .y = buttonsY, .width = scaled(width), .height = buttonHeight};
        x += rect->width + margin;
    }
    const int barHeight = scaled(kProgressBarHeight);
    layout.progressBar = {.x = x,
                          .y = buttonsY + (buttonHeight - barHeight) / 2,
                          .width = std::max(0, clientWidth - margin - x),
                          .height = barHeight};
    layout.syncOnSaveBox = {
        .x = margin, .y = switchesY, .width = scaled(kSyncOnSaveWidth), .height = switchHeight};
    layout.keepOnTopBox = {.x = margin + layout.syncOnSaveBox.width + margin,
                           .y = switchesY,
                           .width = scaled(kKeepOnTopWidth),
                           .height = switchHeight};
    return layout;
}

ClientSize minimumClientSize(int dotsPerInch) {
    const auto scaled = [dotsPerInch](int pixels) { return scaledToDpi(pixels, dotsPerInch); };
    const int margin = scaled(kMargin);
    // Of the scaled parts, as layoutControls adds them: the widest row is the
    // two switches side by side.
    const int switches =
        margin + scaled(kSyncOnSaveWidth) + margin + scaled(kKeepOnTopWidth) + margin;
    const int strip = margin + scaled(kSyncButtonHeight) + margin + scaled(kSwitchHeight) + margin;
    // At 96 dots per inch the switches need 5 + 110 + 5 + 100 + 5 = 225 against 120 for the log,
    // so the width is 225; the height is 5 + 45 + 65 = 115.
    return {.width = std::max(margin + scaled(kMinimumLogWidth) + margin, switches),
            .height = margin + scaled(kMinimumLogHeight) + strip};
}

}  // namespace seamwell::ui
