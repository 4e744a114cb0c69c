// The window program's whole run.
#pragma once

namespace seamwell::ui {

// The exit status when the window cannot be opened (no display, no usable
// platform plugin): the reason has been written to standard error.
inline constexpr int kWindowCannotOpen = 1;

// Opens the main window on the current folder and handles its events until the
// user closes it. `programName` is argv[0]; no other argument is read. Returns
// 0 after the window was closed, or kWindowCannotOpen (after saying why on
// standard error) when it could not be opened.
int runMainWindow(char* programName);

}  // namespace seamwell::ui
