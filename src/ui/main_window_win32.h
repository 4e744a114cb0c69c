// Seamwell's one window on Windows, made of the system's own controls: the
// read-only result log (an edit control) and the Sync button, with a tooltip
// for each, over the sync pass of the current folder.
#pragma once

#include <windows.h>

#include "ui/window_texts.h"

namespace seamwell::ui {

// The control numbers that the window's WM_COMMAND messages carry.
inline constexpr int kLogAreaId = 0;
inline constexpr int kSyncButtonId = 1;

// Registers the window class (once) and creates the top-level window with a
// 250 x 150 client area, its two controls, their fonts and tooltips, not yet
// shown. A press of Sync runs `syncPass`. Returns nullptr, with GetLastError
// set, when the system cannot create it. The window owns everything it made
// and frees it when it is destroyed; destroying it posts WM_QUIT with code 0.
HWND createMainWindow(HINSTANCE instance, SyncPassFunction syncPass = syncCurrentFolder);

// The window's parts, for tests that drive it through its messages.
HWND logAreaOf(HWND window);
HWND syncButtonOf(HWND window);
HWND toolTipsOf(HWND window);

// Text between the program's UTF-8 and the controls' UTF-16.
std::wstring wideText(const std::string& text);
std::string utf8Text(const std::wstring& text);

}  // namespace seamwell::ui
