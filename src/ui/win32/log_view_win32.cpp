#include "ui/win32/log_view_win32.h"

// after windows.h (from the header above), which it needs
#include <richedit.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/win32_support.h"
#include "ui/common/log_lines.h"

namespace seamwell::ui {

namespace {

// The empty log's text colour: the system's grey for text that is not input.
constexpr int kPlaceholderColour = COLOR_GRAYTEXT;
// The log's background (the rich edit control's system colour), the base
// that failure lines' colour is chosen against.
constexpr int kLogBackgroundColour = COLOR_WINDOW;

// Where the text ends in the log's client area, and where its view begins.
struct LogView {
    POINT scrolled{};  // the view's offset into the text, in pixels
    LONG textBottom = 0;
    LONG viewHeight = 0;
};

// The log's number of characters, a line break counting as one, as the
// control's positions count them.
LONG logLength(HWND logArea) {
    GETTEXTLENGTHEX how{.flags = GTL_NUMCHARS | GTL_PRECISE, .codepage = 1200};
    return static_cast<LONG>(
        SendMessageW(logArea, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

LogView logView(HWND logArea) {
    LogView view;
    SendMessageW(logArea, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&view.scrolled));
    RECT shown{};
    SendMessageW(logArea, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    view.viewHeight = shown.bottom - shown.top;
    // The end's line and the one above it give the height of a line.
    const LONG end = logLength(logArea);
    const auto lastLine = static_cast<LONG>(SendMessageW(logArea, EM_EXLINEFROMCHAR, 0, end));
    if (lastLine == 0) return view;
    POINTL last{};
    POINTL above{};
    SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last),
                 SendMessageW(logArea, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0));
    SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&above),
                 SendMessageW(logArea, EM_LINEINDEX, static_cast<WPARAM>(lastLine - 1), 0));
    view.textBottom = last.y + (last.y - above.y) - shown.top;
    return view;
}

// Selects the characters from `start` to `end` (-1: the end of the text).
void select(HWND logArea, LONG start, LONG end) {
    CHARRANGE range{.cpMin = start, .cpMax = end};
    SendMessageW(logArea, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Gives the characters from `start` to `end` the colour `colour`, or the
// system's colour for text where it is nullopt; they are left selected.
void colourText(HWND logArea, LONG start, LONG end, std::optional<COLORREF> colour) {
    select(logArea, start, end);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.dwEffects = colour ? 0 : CFE_AUTOCOLOR;
    format.crTextColor = colour.value_or(0);
    SendMessageW(logArea, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// The colour of failure lines on the log's background.
COLORREF failureColour() {
    const COLORREF background = GetSysColor(kLogBackgroundColour);
    const Rgb red = failureTextColour({.red = GetRValue(background),
                                       .green = GetGValue(background),
                                       .blue = GetBValue(background)});
    return RGB(red.red, red.green, red.blue);
}

}  // namespace

void keepViewFilled(HWND logArea) {
    const LogView view = logView(logArea);
    const LONG blank = view.viewHeight - view.textBottom;
    if (blank <= 0 || view.scrolled.y == 0) return;
    POINT back{view.scrolled.x, std::max(0L, view.scrolled.y - blank)};
    SendMessageW(logArea, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&back));
}

namespace {

// Shows the line that starts at character `at` at the top of the view, or as
// near as the end of the log allows, with the lines after it below; the caret
// at its start.
void showFailure(HWND logArea, int at) {
    select(logArea, at, at);
    const LRESULT line = SendMessageW(logArea, EM_EXLINEFROMCHAR, 0, at);
    const LRESULT first = SendMessageW(logArea, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(logArea, EM_LINESCROLL, 0, line - first);
    keepViewFilled(logArea);
}

}  // namespace

const wchar_t* richEditClass() {
    static const wchar_t* const className = []() -> const wchar_t* {
        if (LoadLibraryW(L"Msftedit.dll") != nullptr) return MSFTEDIT_CLASS;
        if (LoadLibraryW(L"Riched20.dll") != nullptr) return RICHEDIT_CLASSW;
        return nullptr;
    }();
    return className;
}

void setUpLogArea(HWND logArea) {
    SendMessageW(logArea, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    SendMessageW(logArea, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(logArea, EM_SETTARGETDEVICE, 0, 0);
    SendMessageW(logArea, EM_SETBKGNDCOLOR, TRUE, 0);
}

void setLogTextMargin(HWND control, int margin) {
    RECT text{};
    GetClientRect(control, &text);
    if (text.right <= 2 * margin || text.bottom <= margin) return;
    InflateRect(&text, -margin, -margin / 2);
    SendMessageW(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&text));
}

void showPlaceholder(LogArea& log, const std::string& text) {
    SetWindowTextW(log.control, win32::widen(text).c_str());
    colourText(log.control, 0, -1, GetSysColor(kPlaceholderColour));
    select(log.control, 0, 0);
    log.holdsLine = false;
    log.showingFolder = true;
    InvalidateRect(log.control, nullptr, TRUE);
}

void clearLog(LogArea& log) {
    SetWindowTextW(log.control, L"");
    log.holdsLine = false;
    log.showingFolder = false;
    log.failureStarts.clear();
    InvalidateRect(log.control, nullptr, TRUE);
}

void appendLines(LogArea& log, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // The empty log's grey text is no line: it gives way to the first.
    if (log.showingFolder) clearLog(log);
    const LONG start = logLength(log.control);
    std::wstring text;
    // Each failure line's characters, counted from `start`; the control keeps
    // a line break as one character.
    std::vector<std::pair<LONG, LONG>> failures;
    LONG at = start;
    for (const std::string& line : lines) {
        const std::wstring wide = win32::widen(line);
        const bool breakFirst = log.holdsLine;
        log.holdsLine = true;
        if (isFailureLine(line)) {
            failures.emplace_back(at, at + (breakFirst ? 1 : 0) + static_cast<LONG>(wide.size()));
            if (isFileFailureLine(line))
                log.failureStarts.push_back(static_cast<int>(at) + (breakFirst ? 1 : 0));
        }
        if (breakFirst) text += L"\r\n";
        text += wide;
        at += (breakFirst ? 1 : 0) + static_cast<LONG>(wide.size());
    }
    select(log.control, start, start);
    SendMessageW(log.control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LONG newEnd = logLength(log.control);
    colourText(log.control, start, newEnd, std::nullopt);
    for (const auto& [from, to] : failures) colourText(log.control, from, to, failureColour());
    select(log.control, newEnd, newEnd);
}

void selectAll(const LogArea& log) {
    select(log.control, 0, -1);
}

void goToFailure(const LogArea& log, bool forward) {
    CHARRANGE caret{};
    SendMessageW(log.control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    const int at = adjacentFailure(log.failureStarts, caret.cpMin, forward);
    if (at >= 0) showFailure(log.control, at);
}

void showPassResult(const LogArea& log) {
    HWND logArea = log.control;
    if (!log.failureStarts.empty()) {
        showFailure(logArea, log.failureStarts.front());
        return;
    }
    const LRESULT lastLine = SendMessageW(logArea, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lastLineStart =
        SendMessageW(logArea, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    SendMessageW(logArea, EM_SETSEL, static_cast<WPARAM>(lastLineStart), lastLineStart);
    SendMessageW(logArea, EM_SCROLLCARET, 0, 0);
}

}  // namespace seamwell::ui
