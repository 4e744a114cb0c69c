// The window program's whole run.
#pragma once

namespace seamwell::ui {

// The exit status when the window cannot be opened (no display, no usable
// platform plugin): the reason has been written to standard error.
inline constexpr int kWindowCannotOpen = 1;

// Reads the command line (`seamwell [DIR]`, --help, --version), then opens the
// main window on the folder and handles its events until the user closes it.
// Returns 0 after --help, --version or the window was closed; kUsageError
// (after a message on standard error) for a command line it cannot follow; or
// kWindowCannotOpen (after saying why on standard error) when no window could
// be opened. The toolkit takes its own options (-platform, -style, -display
// and the rest) first.
int runMainWindow(int argumentCount, char** arguments);

// The window on the current folder: as above with no argument but the
// program's name, `programName`.
int runMainWindow(char* programName);

}  // namespace seamwell::ui
