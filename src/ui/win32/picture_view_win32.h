// The native window's before/after view of one file a pass wrote or a dry
// run would write, drawn with GDI: the two pictures side by side at a whole
// zoom (StretchDIBits, nearest neighbour), the changed tiles outlined and
// counted, the file's kept versions newest first, a chosen one against the
// file now, and "Restore".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "ui/common/change_view.h"

namespace seamwell::ui {

// The control numbers of the view, for tests that drive it.
inline constexpr int kViewSummaryId = 10;
inline constexpr int kViewVersionsId = 11;
inline constexpr int kViewRestoreId = 12;
inline constexpr int kViewStatusId = 13;

// Gives the lines of a restore to the window's log.
using LogLines = std::function<void(const std::vector<std::string>&)>;

// Opens the view of the line of `logArea` that holds character `at` (-1: the
// caret's line), owned by `owner`, if the line names a file of `folder`; a
// restore made in it tells its lines to `log`. Returns the view, or nullptr
// where the line names none.
HWND openChangeViewAt(HWND owner, HWND logArea, LONG at, const std::string& folder,
                      LogLines log = {});

// The character of `logArea` at `point` (the control's client coordinates).
LONG charAtPoint(HWND logArea, POINT point);

// Whether the line of `logArea` holding character `at` names a file.
bool lineNamesFile(HWND logArea, LONG at);

// Gives a view the keys a dialog takes (Tab between its controls, Escape
// closes it): true where `message` was a view's and is handled.
bool handleChangeViewMessage(MSG& message);

// The open view owned by `owner`, or nullptr.
HWND changeViewOf(HWND owner);

}  // namespace seamwell::ui
