// Seamwell's one window on Windows, made of the system's own controls: the
// read-only result log (a rich edit control), the Folder..., Sync and Undo
// buttons, the progress bar and the Sync on save and Keep on top switches,
// with a tooltip for each, over the passes of the folder the user chose.
#pragma once

#include <string>

#include <windows.h>

#include "ui/common/start_folder.h"
#include "ui/common/window_passes.h"

namespace seamwell::ui {

// The control numbers that the window's WM_COMMAND messages carry.
inline constexpr int kLogAreaId = 0;
inline constexpr int kSyncButtonId = 1;
// The command Ctrl+Z gives (see `handleMessage`): the undo of the last pass.
inline constexpr int kUndoCommandId = 2;
inline constexpr int kFolderButtonId = 3;
inline constexpr int kUndoButtonId = 4;
inline constexpr int kSyncOnSaveId = 5;
inline constexpr int kKeepOnTopId = 6;
inline constexpr int kProgressBarId = 7;
// The command Ctrl+O gives: the folder chooser.
inline constexpr int kChooseFolderCommandId = 8;

// Registers the window class (once) and creates the top-level window with a
// kClientWidth x kClientHeight client area at 96 dots per inch (scaled to its
// screen's, and rescaled when it moves to a screen of other dots per inch),
// centred on its screen or where `start.settings` kept it (brought onto a
// screen), apart from another window of the program, never smaller than
// `minimumClientSize`, with its controls, their fonts and tooltips, not yet
// shown, on `start.folder`. The log wraps long lines at its width and offers
// Copy, Select All, the folder chooser and the recent folders on a
// right-click; after a pass with failures it shows the first failed file's
// line at its top. A press of Sync runs the sync pass `passes` make for the
// folder on a thread of its own, the button reading Stop; its lines reach the
// log as they come. Folder... (Ctrl+O) and a folder or file dropped on the
// window switch folders; Undo (Ctrl+Z) takes back the window's last pass that
// converted files, after asking; Sync on save runs the watch. A close request
// during a pass asks it to stop: the window closes once the files in progress
// are done. While the log is empty it shows the folder in grey, as its own
// text; failure lines are drawn in `failureTextColour` for the log's
// background. Every change of the settings goes to `start.keep`.
// Returns nullptr, with GetLastError set, when the system cannot create it.
// The window owns everything it made and frees it when it is destroyed;
// destroying it posts WM_QUIT with code 0.
HWND createMainWindow(HINSTANCE instance, FolderPasses passes, WindowStart start);

// Whether a window of the program is open on this desktop (another one is
// then placed apart from it).
bool mainWindowOpen();

// Shows the window as the program opens it: Sync has the focus and is the
// default button, so Enter or Space syncs at once.
void showMainWindow(HWND window);

// Handles one message of the thread's loop as a dialog does: Tab and
// Shift+Tab move between the controls, Return presses Sync (the default
// button) unless a control takes it, Space presses a focused button; F8 and
// Shift+F8 bring the next and the previous failed file's line to the top of
// the log; Ctrl+O chooses a folder, Ctrl+Z undoes the last pass; the rest is
// translated and dispatched.
void handleMessage(HWND window, MSG& message);

// Whether a pass runs; whether the log shows the folder, not a pass's lines;
// the folder the window works in ("" for none yet).
bool passRuns(HWND window);
bool showsFolder(HWND window);
std::string workFolderOf(HWND window);

// The window's parts, for tests that drive it through its messages.
HWND logAreaOf(HWND window);
HWND syncButtonOf(HWND window);
HWND toolTipsOf(HWND window);
// A control by its number (kFolderButtonId, kUndoButtonId, ...).
HWND controlOf(HWND window, int id);

}  // namespace seamwell::ui
