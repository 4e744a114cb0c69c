// Seamwell's one window on Windows, made of the system's own controls: the
// read-only result log (a rich edit control) and the Sync button, with a tooltip
// for each, over the sync pass of one folder, the current one unless another
// is given.
#pragma once

#include <string>

#include <windows.h>

#include "ui/common/window_passes.h"

namespace seamwell::ui {

// The control numbers that the window's WM_COMMAND messages carry.
inline constexpr int kLogAreaId = 0;
inline constexpr int kSyncButtonId = 1;
// The command Ctrl+Z gives (see `handleMessage`): the undo of the last pass.
inline constexpr int kUndoCommandId = 2;

// Registers the window class (once) and creates the top-level window with a
// 250 x 150 client area at 96 dots per inch (scaled to its screen's, and
// rescaled when it moves to a screen of other dots per inch), centred on its
// screen, never smaller than `minimumClientSize`, with its two controls,
// their fonts and tooltips, not yet shown. The log wraps long lines at its
// width and offers Copy and Select All on a right-click; after a pass with
// failures it shows the first failed file's line at its top. A press of Sync runs
// `syncPass` on a thread of its own, with the button disabled; its lines
// reach the log as they come, and a second press meanwhile is ignored. A
// close request during a pass asks it to stop: the window closes once the
// files in progress are done.
// While the log is empty it shows `folderShown` in grey, as its own text;
// failure lines are drawn in `failureTextColour` for the log's background.
// Returns nullptr, with GetLastError set, when the system cannot create it.
// The window owns everything it made and frees it when it is destroyed;
// destroying it posts WM_QUIT with code 0.
// `undo` runs as a pass does on the command kUndoCommandId.
HWND createMainWindow(HINSTANCE instance, StoppableSyncPass syncPass,
                      const std::string& folderShown, StoppableSyncPass undo = {});

// Shows the window as the program opens it: Sync has the focus and is the
// default button, so Enter or Space syncs at once.
void showMainWindow(HWND window);

// Handles one message of the thread's loop as a dialog does: Tab and
// Shift+Tab move between the controls, Return presses Sync (the default
// button) unless a control takes it, Space presses a focused Sync; F8 and
// Shift+F8 bring the next and the previous failed file's line to the top of
// the log; Ctrl+Z undoes the last pass; the rest is translated and dispatched.
void handleMessage(HWND window, MSG& message);

// Whether a pass runs; whether the log shows the folder, not a pass's lines.
bool passRuns(HWND window);
bool showsFolder(HWND window);

// The window's parts, for tests that drive it through its messages.
HWND logAreaOf(HWND window);
HWND syncButtonOf(HWND window);
HWND toolTipsOf(HWND window);

}  // namespace seamwell::ui
