// The Win32 window driven through its real controls with messages, as the
// system would send them: under Wine's null graphics driver in CI, no display
// needed. Exit status 0 when every check holds, 1 otherwise.
#include "ui/win32/main_window_win32.h"

// after windows.h (from the header above), which they need
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32_support.h"
#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/run_main_window.h"
#include "ui/common/window_settings.h"
#include "ui/common/window_texts.h"
#include "win32_messages.h"

namespace seamwell::ui {
namespace {

std::string textOf(HWND control) {
    const auto length = static_cast<std::size_t>(GetWindowTextLengthW(control));
    std::wstring text(length + 1, L'\0');
    const LRESULT got = SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return win32::narrow(text);
}

ControlRect rectIn(HWND parent, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::pair<int, int> clientSizeOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

std::string lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return win32::narrow(text);
}

// The rich edit control's character format of the characters from `start` to
// `end` (-1: the end of the text): a bit of dwMask is cleared where they differ
// in it.
CHARFORMAT2W formatOf(HWND logArea, LONG start, LONG end) {
    CHARRANGE range{.cpMin = start, .cpMax = end};
    SendMessageW(logArea, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(logArea, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
}

// Where the log's line `line` (a line of the log, however the control wraps
// it) starts and ends, in the control's character positions.
std::pair<LONG, LONG> lineRange(HWND logArea, int line) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(logArea)) + 1, L'\0');
    GETTEXTEX how{.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                  .flags = GT_DEFAULT,
                  .codepage = 1200,
                  .lpDefaultChar = nullptr,
                  .lpUsedDefChar = nullptr};
    const LRESULT got = SendMessageW(logArea, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (int skipped = 0; skipped < line; ++skipped) start = text.find(L'\r', start) + 1;
    const std::size_t end = std::min(text.find(L'\r', start), text.size());
    return {static_cast<LONG>(start), static_cast<LONG>(end)};
}

// The colour the log control keeps for the characters of its line `line`,
// the system's colour for text where it follows that; nullopt where the line
// is not of one colour.
std::optional<COLORREF> colourOfLine(HWND logArea, int line) {
    const auto [start, end] = lineRange(logArea, line);
    const CHARFORMAT2W format = formatOf(logArea, start, end);
    if ((format.dwMask & CFM_COLOR) == 0) return std::nullopt;
    if ((format.dwEffects & CFE_AUTOCOLOR) != 0) return GetSysColor(COLOR_WINDOWTEXT);
    return format.crTextColor;
}

COLORREF expectedFailureColour() {
    const COLORREF base = GetSysColor(COLOR_WINDOW);
    const Rgb red = failureTextColour(
        {.red = GetRValue(base), .green = GetGValue(base), .blue = GetBValue(base)});
    return RGB(red.red, red.green, red.blue);
}

// The window on `folder` with `pass` (and `undo`) whatever folder it is
// switched to, and no settings kept.
HWND windowOn(StoppableSyncPass pass, const std::string& folder, StoppableSyncPass undo = {}) {
    WindowStart start;
    start.folder = folder;
    return createMainWindow(GetModuleHandleW(nullptr),
                            {.sync = [pass](const std::string&) { return pass; },
                             .undo = [undo](const std::string&) { return undo; },
                             .watch = {}},
                            std::move(start));
}

// What the pass saw of the window while it ran, and the lines it appends.
struct FakePass {
    std::vector<std::string> lines;
    int runs = 0;
    HWND window = nullptr;
    std::string buttonDuringPass = "?";
    std::string logDuringPass = "?";
};

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = windowOn(
            [this](ResultLog& log, const std::atomic<bool>&) {
                ++pass_.runs;
                pass_.buttonDuringPass = textOf(syncButtonOf(window_));
                pass_.logDuringPass = textOf(logAreaOf(window_));
                for (const std::string& line : pass_.lines) appendLine(log, line);
                return PassSummary{};
            },
            "C:\\art");
        ASSERT_NE(window_, nullptr);
        showMainWindow(window_);
    }
    void TearDown() override {
        if (IsWindow(window_)) DestroyWindow(window_);
        MSG message;  // the WM_QUIT that destroying the window posts
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Presses Sync and waits for the pass, run on its own thread, to end.
    void pressSync() {
        SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
        ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); }));
    }

    HWND window_ = nullptr;
    FakePass pass_;
};

// The client size is kClientWidth x kClientHeight at 96 dots per inch,
// scaled to the screen's; the title names the folder.
TEST_F(Win32Window, HasItsTitleClientSizeAndFrameAndStaysOnTop) {
    EXPECT_EQ(textOf(window_), "art \u2014 Seamwell");
    const auto dpi = static_cast<int>(GetDpiForWindow(window_));
    std::cout << "the screen has " << dpi << " dots per inch\n";
    EXPECT_EQ(clientSizeOf(window_),
              std::make_pair(scaledToDpi(kClientWidth, dpi), scaledToDpi(kClientHeight, dpi)));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_NE(style & WS_THICKFRAME, 0u);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_NE(style & WS_CLIPCHILDREN, 0u);  // the background never paints over a control
    EXPECT_NE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(IsIconic(window_) || IsZoomed(window_));
}

TEST_F(Win32Window, ControlsAreWhereLayoutControlsPutsThemAtEverySize) {
    HWND logArea = logAreaOf(window_);
    HWND button = syncButtonOf(window_);
    EXPECT_EQ(GetDlgCtrlID(logArea), kLogAreaId);
    EXPECT_EQ(GetDlgCtrlID(button), kSyncButtonId);
    for (const auto& [width, height] :
         {std::pair{250, 150}, std::pair{400, 300}, std::pair{251, 150}, std::pair{252, 151}}) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const auto [clientWidth, clientHeight] = clientSizeOf(window_);
        SCOPED_TRACE(std::to_string(clientWidth) + " x " + std::to_string(clientHeight));
        const ControlsLayout expected =
            layoutControls(clientWidth, clientHeight, static_cast<int>(GetDpiForWindow(window_)));
        EXPECT_EQ(rectIn(window_, logArea), expected.logArea);
        EXPECT_EQ(rectIn(window_, button), expected.syncButton);
    }
}

// The rich edit control shows its scroll bar as the text needs it (its
// WS_VSCROLL bit comes and goes with it), and wraps long lines at its width,
// so that no line reaches beyond the view and no bar scrolls sideways. Its
// text keeps a margin from the border.
TEST_F(Win32Window, LogAreaIsAReadOnlyRichEditThatWrapsAtItsWidthWithNoLimit) {
    HWND logArea = logAreaOf(window_);
    wchar_t className[32] = {};
    GetClassNameW(logArea, className, 32);
    const std::string logClass = lowered(className);
    EXPECT_TRUE(logClass == "richedit50w" || logClass == "richedit20w") << logClass;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(logArea, GWL_STYLE));
    for (DWORD bit : {DWORD{ES_MULTILINE}, DWORD{ES_READONLY}, DWORD{ES_AUTOVSCROLL},
                      DWORD{ES_NOHIDESEL}, DWORD{WS_TABSTOP}})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    SendMessageW(logArea, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"));
    EXPECT_EQ(GetWindowLongPtrW(logArea, GWL_STYLE) & WS_VSCROLL, 0);
    std::wstring many;
    for (int line = 0; line < 40; ++line) many += std::wstring(200, L'x') + L"\r\n";
    SendMessageW(logArea, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(many.c_str()));
    EXPECT_NE(GetWindowLongPtrW(logArea, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(GetWindowLongPtrW(logArea, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_GT(SendMessageW(logArea, EM_GETLINECOUNT, 0, 0), 4 * 40);  // 200 characters wrap
    RECT view{};
    SendMessageW(logArea, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    for (LONG at : {LONG{199}, LONG{201 * 20 + 199}}) {
        POINTL end{};
        SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end), at);
        EXPECT_LT(end.x, view.right) << at;
    }
    EXPECT_GE(view.left, 3);  // the text is off the border
    EXPECT_NE(GetWindowLongPtrW(logArea, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);  // sunken
    EXPECT_GT(SendMessageW(logArea, EM_GETLIMITTEXT, 0, 0), 0x7FFF0000);
    HWND button = syncButtonOf(window_);
    EXPECT_EQ(textOf(button), "Sync");
    EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP, 0);
}

// The font the log's text has in the rich edit control (which keeps it as a
// character format, not as a font it would give back), and the font the
// system actually chooses for that format, not only the one asked for.
TEST_F(Win32Window, LogFontIsCourierNewAtNinePointsAsACharacterHeight) {
    HWND logArea = logAreaOf(window_);
    const CHARFORMAT2W format = formatOf(logArea, 0, -1);
    const DWORD mask =
        CFM_FACE | CFM_SIZE | CFM_WEIGHT | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    EXPECT_EQ(format.dwMask & mask, mask);  // the same over the whole text
    EXPECT_EQ(lowered(format.szFaceName), "courier new");
    EXPECT_EQ(format.yHeight, 9 * 20);  // in twentieths of a point
    EXPECT_EQ(format.wWeight, FW_NORMAL);
    EXPECT_EQ(format.dwEffects & (CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT), 0u);
    EXPECT_EQ(format.bCharSet, DEFAULT_CHARSET);

    HDC dc = GetDC(logArea);
    const int dotsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    LOGFONTW asked{};
    asked.lfHeight = -MulDiv(format.yHeight, dotsPerInch, 72 * 20);
    asked.lfWeight = format.wWeight;
    asked.lfCharSet = format.bCharSet;
    asked.lfPitchAndFamily = format.bPitchAndFamily;
    std::copy(std::begin(format.szFaceName), std::end(format.szFaceName), asked.lfFaceName);
    HFONT font = CreateFontIndirectW(&asked);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(logArea, dc);
    std::cout << "log font chosen: " << win32::narrow(face) << ", character height "
              << metrics.tmHeight - metrics.tmInternalLeading << " at " << dotsPerInch << " dpi\n";
    const std::string chosen = lowered(face);
    EXPECT_TRUE(chosen == "courier new" || chosen == "liberation mono") << chosen;
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, MulDiv(9, dotsPerInch, 72));
    EXPECT_EQ(metrics.tmWeight, FW_NORMAL);
    EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // the bit is set for variable pitch
}

TEST_F(Win32Window, ToolTipsAreLiteralAndShownAlsoForAnInactiveWindow) {
    HWND tips = toolTipsOf(window_);
    ASSERT_NE(tips, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(tips, GWL_STYLE));
    EXPECT_NE(style & TTS_ALWAYSTIP, 0u);
    EXPECT_NE(style & TTS_NOPREFIX, 0u);
    EXPECT_NE(GetWindowLongPtrW(tips, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // The log, Folder..., Sync, Undo, the two switches and the progress bar.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 7);
    for (const auto& [control, text] : {std::pair{logAreaOf(window_), kLogAreaToolTip},
                                        std::pair{syncButtonOf(window_), kSyncButtonToolTip}}) {
        wchar_t shown[128] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = shown;
        SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(win32::narrow(shown), text);
    }
}

TEST_F(Win32Window, SyncPressRunsThePassWithTheButtonReadingStopAndShowsOnlyItsLines) {
    pass_.lines = {"(en) 1TIL0000.BMP", "", "Both versions are up to date."};
    SendMessageW(logAreaOf(window_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"old text"));
    pressSync();
    EXPECT_EQ(pass_.runs, 1);
    EXPECT_EQ(pass_.buttonDuringPass, kStopButtonLabel);
    EXPECT_EQ(textOf(syncButtonOf(window_)), kSyncButtonLabel);
    // Cleared, the log shows the folder until the pass's first line.
    EXPECT_EQ(pass_.logDuringPass, folderPlaceholder("C:\\art"));
    EXPECT_EQ(textOf(logAreaOf(window_)), "(en) 1TIL0000.BMP\r\n\r\nBoth versions are up to date.");
    EXPECT_TRUE(IsWindowEnabled(syncButtonOf(window_)));

    pass_.lines = {"", "Both versions are up to date."};  // an empty line counts as one
    pressSync();
    EXPECT_EQ(pass_.runs, 2);
    EXPECT_EQ(textOf(logAreaOf(window_)), "\r\nBoth versions are up to date.");
}

CHARRANGE selectionOf(HWND logArea) {
    CHARRANGE range{};
    SendMessageW(logArea, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

// Whether the log's character `at` is in its view.
bool inView(HWND logArea, LONG at) {
    POINTL where{};
    SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&where), at);
    RECT view{};
    SendMessageW(logArea, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    return where.y >= view.top && where.y < view.bottom && where.x >= view.left &&
           where.x < view.right;
}

std::vector<std::string> longLines(int count) {
    std::vector<std::string> lines;
    for (int line = 0; line < count; ++line)
        lines.push_back("(en) " + std::to_string(line) + "TIL0000.BMP " + std::string(100, 'x'));
    return lines;
}

// After a pass without failures the view shows the last line, the summary.
TEST_F(Win32Window, AfterAPassTheSummaryIsInView) {
    pass_.lines = longLines(30);
    pass_.lines.push_back("Both versions are up to date.");
    pressSync();
    HWND logArea = logAreaOf(window_);
    EXPECT_TRUE(inView(logArea, lineRange(logArea, 30).first));
    EXPECT_FALSE(inView(logArea, 0));
}

// After a pass with failures, however long, the first failure line is the
// view's top line, the caret at its start, its whole reason in view; the
// lines themselves are as the pass wrote them.
TEST_F(Win32Window, AfterAPassWithFailuresTheFirstOneIsAtTheTopOfTheView) {
    pass_.lines = longLines(60);
    pass_.lines[20] = "(de) 5MBM0001.BMP failed: " + std::string(150, 'r') + " END";
    pass_.lines[40] = "(de) 6MBM0001.BMP failed: it is damaged";
    pass_.lines.push_back("2 files could not be synced.");
    pressSync();
    HWND logArea = logAreaOf(window_);
    const auto [start, end] = lineRange(logArea, 20);
    EXPECT_EQ(SendMessageW(logArea, EM_GETFIRSTVISIBLELINE, 0, 0),
              SendMessageW(logArea, EM_EXLINEFROMCHAR, 0, start));
    EXPECT_TRUE(inView(logArea, start));
    EXPECT_TRUE(inView(logArea, end - 1));  // "END", wrapped into view
    CHARRANGE caret{};
    SendMessageW(logArea, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    EXPECT_EQ(caret.cpMin, start);
    EXPECT_EQ(caret.cpMax, start);
    std::string expected;
    for (const std::string& line : pass_.lines) expected += (expected.empty() ? "" : "\r\n") + line;
    EXPECT_EQ(textOf(logArea), expected);

    // F8 goes on to the next failed file, round the end; Shift+F8 back.
    const auto topLine = [logArea] { return SendMessageW(logArea, EM_GETFIRSTVISIBLELINE, 0, 0); };
    const auto lineOf = [logArea](int line) {
        return SendMessageW(logArea, EM_EXLINEFROMCHAR, 0, lineRange(logArea, line).first);
    };
    const std::pair<bool, int> steps[] = {{false, 40}, {false, 20}, {true, 40}, {true, 20}};
    for (const auto& [shift, line] : steps) {
        pressKey(VK_F8, shift);
        EXPECT_EQ(topLine(), lineOf(line)) << (shift ? "Shift+F8 to " : "F8 to ") << line;
    }
}

// Grown after a pass, the log fills its view with the lines above the last
// one instead of leaving blank space below it.
TEST_F(Win32Window, GrownAfterAPassTheLogShowsMoreLinesNotBlankSpace) {
    pass_.lines = longLines(40);
    pass_.lines.push_back("Both versions are up to date.");
    pressSync();
    HWND logArea = logAreaOf(window_);
    const LRESULT firstBefore = SendMessageW(logArea, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(firstBefore, 0);
    RECT frame{};
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, 3 * (frame.bottom - frame.top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_LT(SendMessageW(logArea, EM_GETFIRSTVISIBLELINE, 0, 0), firstBefore);
    const LONG end = lineRange(logArea, 40).second;
    POINTL last{};
    SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), end);
    RECT view{};
    SendMessageW(logArea, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    const LONG lineHeight = 2 * MulDiv(9, static_cast<int>(GetDpiForWindow(window_)), 72);
    EXPECT_GT(last.y, view.bottom - 2 * lineHeight) << "blank below the last line";
    EXPECT_TRUE(inView(logArea, end));
}

TEST_F(Win32Window, OnlyTheButtonsNumberStartsAPass) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kLogAreaId, EN_SETFOCUS),
                 reinterpret_cast<LPARAM>(logAreaOf(window_)));
    SendMessageW(logAreaOf(window_), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    SendMessageW(logAreaOf(window_), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(pass_.runs, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kSyncButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(syncButtonOf(window_)));
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); }));
    EXPECT_EQ(pass_.runs, 1);
}

// The window as the program opens it: the empty log names the folder, in
// grey, and Sync has the focus and is the default button.
TEST_F(Win32Window, StartsWithTheFolderShownAndSyncFocusedAndDefault) {
    EXPECT_TRUE(showsFolder(window_));
    EXPECT_EQ(textOf(logAreaOf(window_)).rfind("Sync works in ", 0), 0u);
    EXPECT_EQ(GetFocus(), syncButtonOf(window_));
    EXPECT_NE(GetWindowLongPtrW(syncButtonOf(window_), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
    EXPECT_EQ(LOWORD(SendMessageW(window_, DM_GETDEFID, 0, 0)), kSyncButtonId);
    EXPECT_EQ(colourOfLine(logAreaOf(window_), 0), GetSysColor(COLOR_GRAYTEXT));
    pass_.lines = {"Both versions are up to date."};
    pressSync();
    EXPECT_FALSE(showsFolder(window_));
    EXPECT_EQ(colourOfLine(logAreaOf(window_), 0), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetFocus(), syncButtonOf(window_));  // given back after the pass
}

// Failure lines, the failed pass's summary among them, in the failure colour
// for the log's background, the text still exactly the lines; the others,
// also those after a failure line and in the next pass, in the normal colour.
TEST_F(Win32Window, FailureLinesAreInTheFailureColourAndTheOthersInTheNormalOne) {
    pass_.lines = {"(en) 1TIL0000.BMP", "(en) 2TIL0000.BMP failed: it is damaged",
                   "(de) 3TIL0000.BMP", "", "1 pair could not be synced."};
    pressSync();
    HWND logArea = logAreaOf(window_);
    EXPECT_EQ(textOf(logArea),
              "(en) 1TIL0000.BMP\r\n(en) 2TIL0000.BMP failed: it is damaged\r\n"
              "(de) 3TIL0000.BMP\r\n\r\n1 pair could not be synced.");
    const COLORREF normal = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF failure = expectedFailureColour();
    ASSERT_NE(failure, normal);
    const std::pair<int, COLORREF> expected[] = {
        {0, normal}, {1, failure}, {2, normal}, {4, failure}};
    for (const auto& [line, colour] : expected) {
        SCOPED_TRACE(line);
        EXPECT_EQ(isFailureLine(pass_.lines[static_cast<std::size_t>(line)]), colour == failure);
        EXPECT_EQ(colourOfLine(logArea, line), colour);
    }

    pass_.lines = {"Both versions are up to date."};
    pressSync();
    EXPECT_EQ(textOf(logArea), "Both versions are up to date.");
    EXPECT_EQ(colourOfLine(logArea, 0), normal);
}

// Tab and Shift+Tab go round the controls both ways, as in a dialog (Undo,
// with nothing to undo, is passed over); the empty log, reached by Tab,
// selects none of its grey folder text.
TEST_F(Win32Window, TabAndShiftTabMoveRoundTheControlsBothWays) {
    HWND logArea = logAreaOf(window_);
    HWND button = syncButtonOf(window_);
    HWND folder = controlOf(window_, kFolderButtonId);
    HWND syncOnSave = controlOf(window_, kSyncOnSaveId);
    HWND keepOnTop = controlOf(window_, kKeepOnTopId);
    ASSERT_EQ(GetFocus(), button);
    const std::pair<bool, HWND> steps[] = {
        {false, syncOnSave}, {false, keepOnTop}, {false, logArea}, {false, folder},
        {false, button},     {true, folder},     {true, logArea},  {true, keepOnTop}};
    for (const auto& [shift, expected] : steps) {
        pressKey(VK_TAB, shift);
        EXPECT_EQ(GetFocus(), expected) << (shift ? "Shift+Tab" : "Tab");
        if (expected == logArea) {
            EXPECT_EQ(selectionOf(logArea).cpMax, 0);
        }
    }
    EXPECT_EQ(pass_.runs, 0);
}

// Space on a focused Sync presses it; Return in the log presses it too, as a
// dialog's default button, and the focus stays in the log, from which Tab
// leaves.
TEST_F(Win32Window, SpaceOnSyncAndReturnInTheLogPressSync) {
    HWND logArea = logAreaOf(window_);
    HWND button = syncButtonOf(window_);
    pass_.lines = {"Both versions are up to date."};
    pressKey(VK_TAB, true);
    pressKey(VK_TAB);
    ASSERT_EQ(GetFocus(), button);
    pressKey(VK_SPACE);
    ASSERT_TRUE(pumpUntil([this] { return pass_.runs == 1 && !passRuns(window_); }));
    EXPECT_EQ(GetFocus(), button);
    pressKey(VK_TAB, true);
    pressKey(VK_TAB, true);
    ASSERT_EQ(GetFocus(), logArea);
    pressKey(VK_RETURN);
    ASSERT_TRUE(pumpUntil([this] { return pass_.runs == 2 && !passRuns(window_); }));
    EXPECT_EQ(GetFocus(), logArea);
    EXPECT_EQ(textOf(logArea), "Both versions are up to date.");
    pressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), controlOf(window_, kFolderButtonId));
}

// What the shortcut menu open on this thread offers: each item's text and
// whether it is enabled; then it is given `key`, the mnemonic of an item to
// choose (0: it is closed without a choice).
struct OpenMenu {
    std::vector<std::pair<std::wstring, bool>> items;
    wchar_t key = 0;
};
OpenMenu* openMenu = nullptr;

void CALLBACK readOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr) return;  // not open yet: the timer comes again
    KillTimer(nullptr, timer);
    auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (int item = 0; item < GetMenuItemCount(menu); ++item) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(item), text, 64, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(item), MF_BYPOSITION);
        openMenu->items.emplace_back(text, (state & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    if (openMenu->key != 0)
        PostMessageW(popup, WM_CHAR, openMenu->key, 1);
    else
        EndMenu();
}

// Right-clicks the log, reads the menu that opens and chooses `key`'s item.
OpenMenu rightClickLog(HWND logArea, wchar_t key) {
    OpenMenu seen{.items = {}, .key = key};
    openMenu = &seen;
    SetTimer(nullptr, 0, 20, readOpenMenu);
    POINT at{10, 10};
    ClientToScreen(logArea, &at);
    SendMessageW(logArea, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(logArea),
                 MAKELPARAM(at.x, at.y));
    // The menu has closed; its choice comes as a posted command.
    pumpUntil([] {
        MSG pending;
        return !PeekMessageW(&pending, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE);
    });
    openMenu = nullptr;
    return seen;
}

TEST_F(Win32Window, RightClickOnTheLogOffersCopySelectAllAndTheFolders) {
    HWND logArea = logAreaOf(window_);
    using Items = std::vector<std::pair<std::wstring, bool>>;
    // After Copy, Select All and the view, the chooser and the recent folders.
    const Items folders{{L"", false},
                        {L"Choose a folder\u2026\tCtrl+O", true},
                        {L"", false},
                        {L"&1  C:\\art", true}};
    const auto with = [&folders](Items items) {
        items.insert(items.end(), folders.begin(), folders.end());
        return items;
    };
    // The empty log's folder is not output: nothing to copy, select or show.
    EXPECT_EQ(rightClickLog(logArea, 0).items, with({{L"&Copy\tCtrl+C", false},
                                                     {L"Select &All\tCtrl+A", false},
                                                     {L"Show &before and after\tEnter", false}}));
    pass_.lines = {"(en) 1TIL0000.BMP", "Both versions are up to date."};
    pressSync();
    // The click is on the converted file's line: its view can be shown.
    EXPECT_EQ(rightClickLog(logArea, L'a').items, with({{L"&Copy\tCtrl+C", false},
                                                        {L"Select &All\tCtrl+A", true},
                                                        {L"Show &before and after\tEnter", true}}));
    ASSERT_TRUE(pumpUntil([&] { return selectionOf(logArea).cpMax > 0; }));
    EXPECT_EQ(selectionOf(logArea).cpMin, 0);
    EXPECT_GE(selectionOf(logArea).cpMax, lineRange(logArea, 1).second);
    EXPECT_EQ(rightClickLog(logArea, L'c').items, with({{L"&Copy\tCtrl+C", true},
                                                        {L"Select &All\tCtrl+A", true},
                                                        {L"Show &before and after\tEnter", true}}));
    std::string copied;
    ASSERT_TRUE(pumpUntil([&] {
        if (!OpenClipboard(nullptr)) return false;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            copied = win32::narrow(static_cast<const wchar_t*>(GlobalLock(data)));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return copied.find("1TIL0000") != std::string::npos;
    }));
    EXPECT_EQ(copied, "(en) 1TIL0000.BMP\r\nBoth versions are up to date.");
}

// Opened in the middle of its screen's work area, not at its corner.
TEST_F(Win32Window, OpensCentredOnItsScreen) {
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &screen));
    RECT frame{};
    GetWindowRect(window_, &frame);
    const RECT& work = screen.rcWork;
    EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1);
    EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1);
}

// Sets the window's frame to `width` x `height` and returns its client size then.
std::pair<int, int> clientAfterResize(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return clientSizeOf(window);
}

TEST_F(Win32Window, ShrinksNoSmallerThanItsMinimumSize) {
    const auto dpi = static_cast<int>(GetDpiForWindow(window_));
    const ClientSize minimum = minimumClientSize(dpi);
    EXPECT_EQ(clientAfterResize(window_, 1, 1), std::make_pair(minimum.width, minimum.height));
    const ControlsLayout layout = layoutControls(minimum.width, minimum.height, dpi);
    EXPECT_EQ(rectIn(window_, syncButtonOf(window_)), layout.syncButton);
    EXPECT_EQ(rectIn(window_, logAreaOf(window_)), layout.logArea);
}

// The font's height the control `control` was given, in pixels.
LONG fontHeightOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return std::abs(font.lfHeight);
}

// Moved to a screen of twice the dots per inch, the window takes the frame
// the system suggests and lays out, sizes its fonts and keeps its minimum
// for that screen: twice the lengths it has at the first one.
TEST_F(Win32Window, ScalesEverythingWhenItsScreensDotsPerInchChange) {
    HWND logArea = logAreaOf(window_);
    HWND button = syncButtonOf(window_);
    pass_.lines = {"(en) 1TIL0000.BMP failed: it is damaged", "1 file could not be synced."};
    pressSync();
    const auto dpi = static_cast<int>(GetDpiForWindow(window_));
    const LONG buttonFont = fontHeightOf(button);
    const LONG logFont = formatOf(logArea, 0, -1).yHeight;
    // The frame the system suggests: the first client size at the new dots
    // per inch, in the borders the window has.
    RECT before{};
    GetWindowRect(window_, &before);
    const auto [clientWidth, clientHeight] = clientSizeOf(window_);
    const LONG borderWidth = before.right - before.left - clientWidth;
    const LONG borderHeight = before.bottom - before.top - clientHeight;
    RECT suggested{100, 80, 100 + scaledToDpi(kClientWidth, 2 * dpi) + borderWidth,
                   80 + scaledToDpi(kClientHeight, 2 * dpi) + borderHeight};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.left, suggested.left);
    EXPECT_EQ(frame.right, suggested.right);
    EXPECT_EQ(frame.bottom, suggested.bottom);
    const auto [width, height] = clientSizeOf(window_);
    const ControlsLayout layout = layoutControls(width, height, 2 * dpi);
    EXPECT_EQ(rectIn(window_, logArea), layout.logArea);
    EXPECT_EQ(rectIn(window_, button), layout.syncButton);
    EXPECT_EQ(layout.syncButton.width, 2 * kSyncButtonWidth * dpi / 96);
    EXPECT_NEAR(fontHeightOf(button), 2 * buttonFont, 1);
    EXPECT_EQ(formatOf(logArea, 0, -1).yHeight, 2 * logFont);      // the text there too
    EXPECT_EQ(colourOfLine(logArea, 0), expectedFailureColour());  // in its colour still
    const ClientSize minimum = minimumClientSize(2 * dpi);
    EXPECT_EQ(clientAfterResize(window_, 1, 1), std::make_pair(minimum.width, minimum.height));
}

// The program's manifest (which the tests carry too) asks the system to
// leave the scaling for each screen to the window; the text is looked at
// because Wine treats every program as aware, manifest or not.
TEST(Win32Process, ManifestAsksToSizeForEachScreensDotsPerInch) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(Win32WindowFolder, EmptyLogNamesTheFolderItWasGiven) {
    HWND window = windowOn([](ResultLog&, const std::atomic<bool>&) { return PassSummary{}; },
                           "C:\\Art \xC3\xA4");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(logAreaOf(window)), folderPlaceholder("C:\\Art \xC3\xA4"));
    DestroyWindow(window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A pass whose steps the test releases one by one: it runs on its own
// thread, so the window shows each line as it comes and keeps taking input.
struct SteppedPass {
    std::atomic<int> released{0};
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};
    int steps = 3;

    StoppableSyncPass function() {
        return [this](ResultLog& log, const std::atomic<bool>& stop) {
            ++runs;
            for (int step = 0; step < steps; ++step) {
                while (released.load() <= step && !stop.load()) Sleep(1);
                if (stop.load()) {
                    sawStop = true;
                    break;  // the file in progress is done: end here
                }
                appendLine(log, "(en) " + std::to_string(step) + "TIL0000.BMP");
            }
            return PassSummary{};
        };
    }
};

class Win32WindowLive : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = windowOn(pass_.function(), "C:\\art");
        ASSERT_NE(window_, nullptr);
        showMainWindow(window_);
    }
    void TearDown() override {
        pass_.released = 100;
        if (IsWindow(window_)) DestroyWindow(window_);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    std::string logText() const { return textOf(logAreaOf(window_)); }

    SteppedPass pass_;
    HWND window_ = nullptr;
};

TEST_F(Win32WindowLive, LinesShowAsTheyComeAndStopEndsThePassAfterItsFile) {
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    EXPECT_TRUE(passRuns(window_));
    EXPECT_EQ(textOf(syncButtonOf(window_)), kStopButtonLabel);
    EXPECT_TRUE(IsWindowVisible(controlOf(window_, kProgressBarId))) << "busy while it runs";
    EXPECT_TRUE(showsFolder(window_)) << "no line yet";
    pass_.released = 1;
    ASSERT_TRUE(pumpUntil([this] { return logText() == "(en) 0TIL0000.BMP"; }));
    EXPECT_TRUE(passRuns(window_));
    // A second press is Stop: no other pass, this one ends after its file.
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kSyncButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(syncButtonOf(window_)));
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); }));
    EXPECT_TRUE(pass_.sawStop);
    EXPECT_EQ(pass_.runs, 1);
    EXPECT_EQ(logText(), "(en) 0TIL0000.BMP");
    EXPECT_EQ(textOf(syncButtonOf(window_)), kSyncButtonLabel);
    EXPECT_FALSE(IsWindowVisible(controlOf(window_, kProgressBarId)));
}

// Keys typed during a pass wait in the queue behind the news of the pass,
// which the system hands out first: Return pressed in the log while the pass
// runs must not press the Sync that its end has enabled again.
TEST_F(Win32WindowLive, ReturnPressedDuringAPassStartsNoSecondOneAfterIt) {
    HWND logArea = logAreaOf(window_);
    SetFocus(logArea);
    pass_.steps = 0;  // ends at once, with its end as its only news
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    // The news is waiting, not yet taken; the key comes after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no news of the pass";
    PostMessageW(logArea, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(logArea, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001));
    ASSERT_TRUE(pumpUntil([this] {
        MSG pending;
        return !passRuns(window_) && !PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
    }));
    EXPECT_EQ(pass_.runs, 1);
    EXPECT_FALSE(passRuns(window_));
    EXPECT_TRUE(IsWindowEnabled(syncButtonOf(window_)));
}

// A resize during a pass paints the moved controls at once: their paint does
// not wait behind the pass's news, which would leave the button blank.
TEST_F(Win32WindowLive, ResizedDuringAPassTheControlsArePaintedAtOnce) {
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    ASSERT_TRUE(passRuns(window_));
    RECT frame{};
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + 60,
                 frame.bottom - frame.top + 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(GetUpdateRect(syncButtonOf(window_), nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(logAreaOf(window_), nullptr, FALSE));
    pass_.released = 3;
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); }));
}

TEST_F(Win32WindowLive, CloseDuringAPassEndsItAfterTheFileInProgress) {
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    pass_.released = 1;
    ASSERT_TRUE(pumpUntil([this] { return logText() == "(en) 0TIL0000.BMP"; }));
    SendMessageW(window_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntil([this] { return !IsWindow(window_); }));
    EXPECT_TRUE(pass_.sawStop);
    EXPECT_EQ(pass_.runs, 1);
}

// This thread's top-level window titled "Seamwell", or nullptr: other test
// processes under the same Wine server show windows of that title too.
HWND ownSeamwellWindow() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t title[16] = {};
            GetWindowTextW(window, title, 16);
            if (std::wstring(title) != L"Seamwell") return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Asks the program's window, once its loop runs, to close as the close box does.
void CALLBACK closeTheWindow(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND window = ownSeamwellWindow();
    if (window == nullptr) return;  // not open yet: the timer comes again
    KillTimer(nullptr, timer);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST(Win32Run, ReturnsZeroWhenTheUserClosesTheWindow) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
    SetTimer(nullptr, 0, 50, closeTheWindow);
    char programName[] = "seamwell";
    EXPECT_EQ(runMainWindow(programName), 0);
    EXPECT_EQ(ownSeamwellWindow(), nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
}

// This thread's main window of the program, whatever its title, or nullptr.
HWND ownMainWindow() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) != L"SeamwellMainWindow") return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A folder of its own in the temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int made = 0;
        path_ = win32::narrow(base) + "seamwell-window-" + std::to_string(GetCurrentProcessId()) +
                "-" + std::to_string(++made);
        CreateDirectoryW(win32::widen(path_).c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::string& name : made_) DeleteFileW(win32::widen(pathOf(name)).c_str());
        RemoveDirectoryW(win32::widen(path_).c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "\\" + name; }
    std::string file(const std::string& name) {
        made_.push_back(name);
        HANDLE file = CreateFileW(win32::widen(pathOf(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
        return pathOf(name);
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

// Drops `path` on `window` as Explorer does: a posted WM_DROPFILES whose
// HDROP names it.
void dropOn(HWND window, const std::string& path) {
    const std::wstring wide = win32::widen(path);
    const std::size_t bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::copy(wide.begin(), wide.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(files) + sizeof(DROPFILES)));
    GlobalUnlock(drop);
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// The answer the next message box of this thread gets, and what it asked.
struct BoxAnswer {
    int button = IDNO;
    std::string asked;
    bool seen = false;
};
BoxAnswer* boxAnswer = nullptr;

void CALLBACK answerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (box == nullptr || boxAnswer == nullptr) return;  // not open yet: the timer comes again
    KillTimer(nullptr, timer);
    // The box's text is its static control's (id 0xFFFF).
    boxAnswer->asked = textOf(GetDlgItem(box, 0xFFFF));
    boxAnswer->seen = true;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(boxAnswer->button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, boxAnswer->button)));
}

// Presses a key with Ctrl held, on the control with the focus.
void pressControlKey(WPARAM key) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    pumpUntil([] {
        MSG pending;
        return !PeekMessageW(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
    });
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// A window as the program makes it, on passes that count their runs, with
// the settings it keeps at hand.
class Win32WindowOnFolders : public ::testing::Test {
protected:
    void open(const std::string& folder, WindowSettings settings = {}) {
        WindowStart start;
        start.folder = folder;
        start.settings = std::move(settings);
        start.keep = [this](const WindowSettings& settingsKept) { kept_ = settingsKept; };
        FolderPasses passes{.sync = [this](const std::string& in) -> StoppableSyncPass {
                                return [this, in](ResultLog& log, const std::atomic<bool>&) {
                                    passFolders_.push_back(in);
                                    appendLine(log, "(en) 1TIL0000.BMP");
                                    return PassSummary{.converted = converted_};
                                };
                            },
                            .undo = [this](const std::string&) -> StoppableSyncPass {
                                return [this](ResultLog& log, const std::atomic<bool>&) {
                                    ++undos_;
                                    appendLine(log, "1 file undone.");
                                    return PassSummary{.converted = 1};
                                };
                            },
                            // The watch: one pass that converted a file, under its time, then
                            // it waits for saves until stopped.
                            .watch = [this](const std::string&) -> StoppableSyncPass {
                                return [this](ResultLog& log, const std::atomic<bool>& stop) {
                                    ++watches_;
                                    appendLine(log, "-- 12:00:00");
                                    appendLine(log, "(en) 2TIL0000.BMP");
                                    if (log.onPassEnd) log.onPassEnd(PassSummary{.converted = 1});
                                    stop.wait(false);  // until the window asks it to stop
                                    return PassSummary{};
                                };
                            }};
        window_ = createMainWindow(GetModuleHandleW(nullptr), passes, std::move(start));
        ASSERT_NE(window_, nullptr);
        showMainWindow(window_);
    }
    void TearDown() override {
        if (IsWindow(window_)) DestroyWindow(window_);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void click(int id) {
        SendMessageW(controlOf(window_, id), BM_CLICK, 0, 0);
        ASSERT_TRUE(pumpUntil([this] {
            MSG pending;
            return !PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
        }));
    }

    HWND window_ = nullptr;
    WindowSettings kept_;
    std::vector<std::string> passFolders_;
    int undos_ = 0;
    std::atomic<int> watches_{0};
    int converted_ = 15;
};

TEST_F(Win32WindowOnFolders, WithoutAFolderItSaysHowToChooseOneAndFolderHasTheFocus) {
    open("");
    EXPECT_EQ(textOf(window_), "Seamwell");
    EXPECT_EQ(textOf(logAreaOf(window_)), kNoFolderPlaceholder);
    EXPECT_EQ(GetFocus(), controlOf(window_, kFolderButtonId));
}

TEST_F(Win32WindowOnFolders, DroppingAFileOrAFolderSwitchesToItsFolderAndRemembersIt) {
    TempFolder first;
    TempFolder second;
    const std::string file = first.file("1TIL0000.BMP");
    open("");
    dropOn(window_, file);
    ASSERT_TRUE(pumpUntil([&] { return workFolderOf(window_) == first.path(); }))
        << workFolderOf(window_);
    const std::string name = first.path().substr(first.path().rfind('\\') + 1);
    EXPECT_EQ(textOf(window_), name + " \u2014 Seamwell");
    EXPECT_EQ(textOf(logAreaOf(window_)), folderPlaceholder(first.path()));
    dropOn(window_, second.path());
    ASSERT_TRUE(pumpUntil([&] { return workFolderOf(window_) == second.path(); }));
    EXPECT_EQ(kept_.recentFolders, (std::vector<std::string>{second.path(), first.path()}));
    // Sync works in the folder dropped last.
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_) && !passFolders_.empty(); }));
    EXPECT_EQ(passFolders_, std::vector<std::string>{second.path()});
}

TEST_F(Win32WindowOnFolders, TheLogsMenuListsTheRecentFoldersAndOneSwitchesToIt) {
    TempFolder now;
    TempFolder earlier;
    WindowSettings settings;
    settings.recentFolders = {now.path(), earlier.path()};
    open(now.path(), settings);
    // The user picks the second folder by its number.
    rightClickLog(logAreaOf(window_), L'2');
    ASSERT_TRUE(pumpUntil([&] { return workFolderOf(window_) == earlier.path(); }));
    EXPECT_EQ(kept_.recentFolders, (std::vector<std::string>{earlier.path(), now.path()}));
}

TEST_F(Win32WindowOnFolders, UndoNamesThePassAsksFirstAndRunsOnlyOnYes) {
    open("C:\\art");
    HWND undo = controlOf(window_, kUndoButtonId);
    EXPECT_FALSE(IsWindowEnabled(undo)) << "no pass of this window to undo yet";
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_) && !passFolders_.empty(); }));
    EXPECT_TRUE(IsWindowEnabled(undo));

    BoxAnswer no{.button = IDNO, .asked = {}, .seen = false};
    boxAnswer = &no;
    SetTimer(nullptr, 0, 20, answerTheBox);
    pressControlKey('Z');
    ASSERT_TRUE(pumpUntil([&] { return no.seen; }));
    EXPECT_TRUE(no.asked.starts_with("Undo the pass of ")) << no.asked;
    EXPECT_NE(no.asked.find(": 15 files?"), std::string::npos) << no.asked;
    EXPECT_EQ(undos_, 0);

    BoxAnswer yes{.button = IDYES, .asked = {}, .seen = false};
    boxAnswer = &yes;
    SetTimer(nullptr, 0, 20, answerTheBox);
    SendMessageW(undo, BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return yes.seen && undos_ == 1 && !passRuns(window_); }));
    boxAnswer = nullptr;
    EXPECT_EQ(textOf(logAreaOf(window_)), "1 file undone.");
    EXPECT_FALSE(IsWindowEnabled(undo)) << "nothing of this window's is left to undo";
}

TEST_F(Win32WindowOnFolders, SyncOnSaveRunsTheWatchAndShowsItsPassesUntilTurnedOff) {
    open("C:\\art");
    HWND box = controlOf(window_, kSyncOnSaveId);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "off by default";
    click(kSyncOnSaveId);
    EXPECT_TRUE(kept_.syncOnSave);
    ASSERT_TRUE(pumpUntil(
        [this] { return textOf(logAreaOf(window_)) == "-- 12:00:00\r\n(en) 2TIL0000.BMP"; }));
    EXPECT_TRUE(passRuns(window_));
    EXPECT_EQ(textOf(syncButtonOf(window_)), kSyncButtonLabel) << "the watch only waits";
    EXPECT_TRUE(IsWindowEnabled(controlOf(window_, kUndoButtonId))) << "its pass can be undone";
    // Sync meanwhile runs a pass at once: the watch again, which starts with one.
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil([this] { return watches_ == 2 && passRuns(window_); }));
    click(kSyncOnSaveId);
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); })) << "turned off, it ends";
    EXPECT_FALSE(kept_.syncOnSave);
}

TEST_F(Win32WindowOnFolders, KeepOnTopIsASwitchThatIsRemembered) {
    open("C:\\art");
    EXPECT_NE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "on by default";
    click(kKeepOnTopId);
    EXPECT_EQ(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(kept_.keepOnTop);
    // On again, it is remembered. (Wine's null driver leaves WS_EX_TOPMOST
    // off after SetWindowPos(HWND_TOPMOST) on a window that was on top
    // before, so the style is not looked at here; a window made with the
    // switch on has it, as above.)
    click(kKeepOnTopId);
    EXPECT_TRUE(kept_.keepOnTop);
}

TEST_F(Win32WindowOnFolders, AKeptFrameOffEveryScreenComesBackOntoOne) {
    WindowSettings settings;
    settings.frame = ScreenRect{.x = 90000, .y = 90000, .width = 500, .height = 420};
    settings.keepOnTop = false;
    open("C:\\art", settings);
    RECT frame{};
    GetWindowRect(window_, &frame);
    // Kept at 96 dots per inch, sized for the screen's.
    const auto dpi = static_cast<int>(GetDpiForWindow(window_));
    EXPECT_EQ(frame.right - frame.left, scaledToDpi(500, dpi));
    EXPECT_EQ(frame.bottom - frame.top, scaledToDpi(420, dpi));
    EXPECT_NE(MonitorFromRect(&frame, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "as kept";
}

// What the window of a run showed as the test closed it.
std::string runTitle;
std::string runLog;
RECT runFrame{};
bool resizeBeforeClosing = false;

void CALLBACK lookThenClose(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND window = ownMainWindow();
    if (window == nullptr || !IsWindowVisible(window)) return;  // not open yet
    KillTimer(nullptr, timer);
    if (resizeBeforeClosing)
        SetWindowPos(window, nullptr, 0, 0, 520, 430, SWP_NOMOVE | SWP_NOZORDER);
    runTitle = textOf(window);
    runLog = textOf(logAreaOf(window));
    GetWindowRect(window, &runFrame);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Runs the program as started in `folder` (its command line is the
// process's, which names no folder).
int runIn(const std::string& folder) {
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(win32::widen(folder).c_str());
    char programName[] = "seamwell";
    const int status = runMainWindow(programName);
    SetCurrentDirectoryW(saved);
    return status;
}

TEST(Win32Run, StartedInAFolderOfGraphicsItOpensThatOneAndTheNextStartOpensItAgain) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
    TempFolder folder;
    TempFolder empty;
    folder.file("1TIL0000.BMP");
    const std::string name = folder.path().substr(folder.path().rfind('\\') + 1);
    resizeBeforeClosing = true;
    SetTimer(nullptr, 0, 50, lookThenClose);
    ASSERT_EQ(runIn(folder.path()), 0);
    resizeBeforeClosing = false;
    EXPECT_EQ(runTitle, name + " \u2014 Seamwell") << "the folder it was started in";

    // Started again where there are no graphics: the folder used last, its size.
    SetTimer(nullptr, 0, 50, lookThenClose);
    ASSERT_EQ(runIn(empty.path()), 0);
    EXPECT_EQ(runTitle, name + " \u2014 Seamwell") << "the folder used last";
    EXPECT_EQ(runFrame.right - runFrame.left, 520);
    EXPECT_EQ(runFrame.bottom - runFrame.top, 430);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
}

TEST(Win32Run, SettingsThatCannotBeReadAreIgnoredWithOneLine) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Seamwell", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    RegSetValueExW(key, L"WindowWidth", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    const std::wstring relative = L"not\\absolute";
    RegSetValueExW(key, L"RecentFolder1", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(relative.c_str()),
                   static_cast<DWORD>((relative.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    SetTimer(nullptr, 0, 50, lookThenClose);
    char programName[] = "seamwell";
    ASSERT_EQ(runMainWindow(programName), 0);
    EXPECT_EQ(runTitle, "Seamwell") << "no folder was kept";
    EXPECT_TRUE(runLog.starts_with(
        "The settings in HKEY_CURRENT_USER\\Software\\Seamwell could not be read ("))
        << runLog;
    EXPECT_EQ(runLog.find('\r'), std::string::npos) << "one line";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Seamwell");
}

}  // namespace
}  // namespace seamwell::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS() == 0 ? 0 : 1;
}
