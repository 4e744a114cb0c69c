// Where the window's controls go for a given client size, and the smallest
// client size that still shows them all. Plain integers, no toolkit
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
    ControlRect folderButton;
    ControlRect undoButton;
    ControlRect progressBar;
    ControlRect syncOnSaveBox;
    ControlRect keepOnTopBox;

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
inline constexpr int kFolderButtonWidth = 70;
inline constexpr int kUndoButtonWidth = 50;
inline constexpr int kProgressBarHeight = 16;
inline constexpr int kSwitchHeight = 20;
inline constexpr int kSyncOnSaveWidth = 110;
inline constexpr int kKeepOnTopWidth = 100;

// `pixels` at 96 dots per inch as pixels at `dotsPerInch`, rounded to the
// nearest whole pixel (halves away from zero).
int scaledToDpi(int pixels, int dotsPerInch);

// Places the log area at (5, 5), filling the client area but for a 5-pixel
// margin left, top and right and a 65-pixel strip at the bottom. The strip
// holds two rows, 5 pixels apart and from the edges: the buttons (Folder...
// 70, Sync 50 and Undo 50 pixels wide, 30 high) from the left, the progress
// bar filling the rest of their row, 16 high, centred on it; below them the
// two switches (Sync on save 110, Keep on top 100 pixels wide, 20 high).
// Each length is scaled to `dotsPerInch`. A size that would come out
// negative is 0; the buttons keep their size and may then lie partly outside
// a client area below the minimum.
ControlsLayout layoutControls(int clientWidth, int clientHeight,
                              int dotsPerInch = kDesignDotsPerInch);

// The smallest client area a window lets the user drag it to, at
// `dotsPerInch`: every button and switch within its margins, and a log a few
// characters wide and a few lines high.
ClientSize minimumClientSize(int dotsPerInch = kDesignDotsPerInch);

}  // namespace seamwell::ui
