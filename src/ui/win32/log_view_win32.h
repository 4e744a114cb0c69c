// The native window's result log: a rich edit control holding the pass's
// lines, failure lines in their own colour, the folder in grey while it is
// empty, and where each failed file's line starts for F8.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace seamwell::ui {

// The control and what the window knows of its text.
struct LogArea {
    HWND control = nullptr;
    bool holdsLine = false;      // at least one line of a pass is shown
    bool showingFolder = false;  // the text is the empty log's: the folder
    // Where each of the pass's failed files' lines starts, in order.
    std::vector<int> failureStarts;
};

// The class of the rich edit control, its library loaded for the rest of the
// process (the class must outlive every control made of it): Msftedit.dll's,
// else Riched20.dll's. nullptr where the system has neither.
const wchar_t* richEditClass();

// Lifts the limit on the amount of text (by default 32767 characters, which
// can also cut what the program appends), keeps no undo history (only the
// program changes the text, and it never takes a change back), wraps lines at
// the control's width, and paints the background in the system's colour for
// a control's text area.
void setUpLogArea(HWND control);

// Keeps the text `margin` pixels off the border left and right, and off its
// top and bottom by half that; to be set again at each size, which resets it.
void setLogTextMargin(HWND control, int margin);

// Where the log shows blank space below its last line while lines above the
// view are hidden (it was scrolled down, then grew), scrolls them back in.
void keepViewFilled(HWND control);

// Shows `text` in grey as the empty log's own text (an edit control has no
// placeholder of its own).
void showPlaceholder(LogArea& log, const std::string& text);

void clearLog(LogArea& log);

// Adds `lines` at the end, in one insertion: a line break before each unless
// it is the log's first line. A failure line, its break included, is drawn in
// the failure colour, any other in the system's colour for text; the caret is
// left at the end. One insertion for all the lines a pass reported meanwhile
// keeps the window up with a fast pass.
void appendLines(LogArea& log, const std::vector<std::string>& lines);

// Selects the whole text.
void selectAll(const LogArea& log);

// F8 and Shift+F8: the failed file's line after the caret, or before it,
// going round the log's end, brought to the top of the view.
void goToFailure(const LogArea& log, bool forward);

// What a finished pass shows: after failures, the first failed file's line
// at the top of the view, so that it is found at once however long the pass;
// otherwise the last line, the summary, in full.
void showPassResult(const LogArea& log);

}  // namespace seamwell::ui
