// Where the window's two controls go for a given client size. Plain integers,
// no toolkit types, so the geometry is tested on its own.
#pragma once

namespace seamwell::ui {

struct ControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

struct ControlsLayout {
    ControlRect logArea;
    ControlRect syncButton;

    friend bool operator==(const ControlsLayout&, const ControlsLayout&) = default;
};

inline constexpr int kSyncButtonWidth = 50;
inline constexpr int kSyncButtonHeight = 30;

// Places the log area at (5, 5), filling the client area but for a 5-pixel
// margin left, top and right and a 40-pixel strip at the bottom, and the
// 50 x 30 button centred in that strip, 5 pixels above the bottom edge. A log
// size that would come out negative is 0; the button keeps its size and may
// then lie partly outside a very small client area.
ControlsLayout layoutControls(int clientWidth, int clientHeight);

}  // namespace seamwell::ui
