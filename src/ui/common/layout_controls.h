// Where the window's two controls go for a given client size, and the
// smallest client size that still shows both. Plain integers, no toolkit
// types, so the geometry is tested on its own.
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

struct ClientSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// Every size here is given at 96 dots per inch, the screen a pixel of the
// window's design is one pixel on; a screen of more dots per inch scales them.
inline constexpr int kDesignDotsPerInch = 96;

inline constexpr int kSyncButtonWidth = 50;
inline constexpr int kSyncButtonHeight = 30;

// `pixels` at 96 dots per inch as pixels at `dotsPerInch`, rounded to the
// nearest whole pixel (halves away from zero).
int scaledToDpi(int pixels, int dotsPerInch);

// Places the log area at (5, 5), filling the client area but for a 5-pixel
// margin left, top and right and a 40-pixel strip at the bottom, and the
// 50 x 30 button centred in that strip, 5 pixels above the bottom edge; each
// of these lengths scaled to `dotsPerInch`. A log size that would come out
// negative is 0; the button keeps its size and may then lie partly outside a
// client area below the minimum.
ControlsLayout layoutControls(int clientWidth, int clientHeight,
                              int dotsPerInch = kDesignDotsPerInch);

// The smallest client area a window lets the user drag it to, at
// `dotsPerInch`: the whole button within its margins, and a log a few
// characters wide and a few lines high.
ClientSize minimumClientSize(int dotsPerInch = kDesignDotsPerInch);

}  // namespace seamwell::ui
