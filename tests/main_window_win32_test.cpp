// The Win32 window driven through its real controls with messages, as the
// system would send them: under Wine's null graphics driver in CI, no display
// needed. Exit status 0 when every check holds, 1 otherwise.
#include "ui/main_window_win32.h"

// after windows.h (from the header above), which they need
#include <commctrl.h>
#include <richedit.h>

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
#include "ui/layout_controls.h"
#include "ui/log_lines.h"
#include "ui/run_main_window.h"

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

// The colour the log control keeps for the characters of its line `line`,
// the system's colour for text where it follows that; nullopt where the line
// is not of one colour.
std::optional<COLORREF> colourOfLine(HWND logArea, int line) {
    const auto start =
        static_cast<LONG>(SendMessageW(logArea, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    const auto length =
        static_cast<LONG>(SendMessageW(logArea, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
    const CHARFORMAT2W format = formatOf(logArea, start, start + length);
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

// Takes the window's messages until `done` holds or ten seconds have passed;
// returns whether it holds.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    }
    return true;
}

// What the pass saw of the window while it ran, and the lines it appends.
struct FakePass {
    std::vector<std::string> lines;
    int runs = 0;
    HWND window = nullptr;
    bool buttonEnabledDuringPass = true;
    std::string logDuringPass = "?";
};

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = createMainWindow(
            GetModuleHandleW(nullptr),
            [this](ResultLog& log, const std::atomic<bool>&) {
                ++pass_.runs;
                pass_.buttonEnabledDuringPass = IsWindowEnabled(syncButtonOf(window_)) != FALSE;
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

TEST_F(Win32Window, HasItsTitleClientSizeAndFrameAndStaysOnTop) {
    EXPECT_EQ(textOf(window_), "Seamwell");
    EXPECT_EQ(clientSizeOf(window_), std::make_pair(kClientWidth, kClientHeight));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_NE(style & WS_THICKFRAME, 0u);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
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
         {std::pair{250, 150}, std::pair{400, 300}, std::pair{8, 30}, std::pair{120, 45}}) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const auto [clientWidth, clientHeight] = clientSizeOf(window_);
        SCOPED_TRACE(std::to_string(clientWidth) + " x " + std::to_string(clientHeight));
        const ControlsLayout expected = layoutControls(clientWidth, clientHeight);
        EXPECT_EQ(rectIn(window_, logArea), expected.logArea);
        EXPECT_EQ(rectIn(window_, button), expected.syncButton);
    }
}

// The rich edit control shows each scroll bar as the text needs it (its
// WS_VSCROLL and WS_HSCROLL bits come and go with them), and wraps no line.
TEST_F(Win32Window, LogAreaIsAReadOnlyUnwrappedRichEditWithBothScrollBarsAndNoLimit) {
    HWND logArea = logAreaOf(window_);
    wchar_t className[32] = {};
    GetClassNameW(logArea, className, 32);
    const std::string logClass = lowered(className);
    EXPECT_TRUE(logClass == "richedit50w" || logClass == "richedit20w") << logClass;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(logArea, GWL_STYLE));
    for (DWORD bit : {DWORD{ES_MULTILINE}, DWORD{ES_READONLY}, DWORD{ES_AUTOHSCROLL},
                      DWORD{ES_AUTOVSCROLL}, DWORD{ES_NOHIDESEL}, DWORD{WS_TABSTOP}})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    const DWORD bothBars = WS_VSCROLL | WS_HSCROLL;
    SendMessageW(logArea, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"));
    EXPECT_EQ(GetWindowLongPtrW(logArea, GWL_STYLE) & bothBars, 0);
    std::wstring many;
    for (int line = 0; line < 40; ++line) many += std::wstring(200, L'x') + L"\r\n";
    SendMessageW(logArea, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(many.c_str()));
    EXPECT_EQ(GetWindowLongPtrW(logArea, GWL_STYLE) & bothBars, bothBars);
    EXPECT_EQ(SendMessageW(logArea, EM_GETLINECOUNT, 0, 0), 41);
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
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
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

TEST_F(Win32Window, SyncPressRunsThePassWithTheButtonDisabledAndShowsOnlyItsLines) {
    pass_.lines = {"(en) 1TIL0000.BMP", "", "Both versions are up to date."};
    SendMessageW(logAreaOf(window_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"old text"));
    pressSync();
    EXPECT_EQ(pass_.runs, 1);
    EXPECT_FALSE(pass_.buttonEnabledDuringPass);
    EXPECT_EQ(pass_.logDuringPass, "");
    EXPECT_EQ(textOf(logAreaOf(window_)), "(en) 1TIL0000.BMP\r\n\r\nBoth versions are up to date.");
    EXPECT_TRUE(IsWindowEnabled(syncButtonOf(window_)));

    pass_.lines = {"Both versions are up to date."};
    pressSync();
    EXPECT_EQ(pass_.runs, 2);
    EXPECT_EQ(textOf(logAreaOf(window_)), "Both versions are up to date.");
}

// After a pass the view shows the last line, the summary, from its left edge,
// however far the long lines before it reach.
TEST_F(Win32Window, AfterAPassTheLastLineShowsFromItsLeftEdge) {
    for (int line = 0; line < 30; ++line)
        pass_.lines.push_back("(en) " + std::to_string(line) + "TIL0000.BMP " +
                              std::string(200, 'x'));
    pass_.lines.push_back(std::string(300, 'y') + " could not be synced.");
    pressSync();
    HWND logArea = logAreaOf(window_);
    POINT scrolled{};
    SendMessageW(logArea, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scrolled));
    EXPECT_EQ(scrolled.x, 0);
    EXPECT_GT(scrolled.y, 0);
    const LRESULT lastLineStart = SendMessageW(logArea, EM_LINEINDEX, 30, 0);
    POINTL at{};
    SendMessageW(logArea, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), lastLineStart);
    RECT view{};
    SendMessageW(logArea, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    EXPECT_GE(at.y, view.top);
    EXPECT_LT(at.y, view.bottom);
    EXPECT_EQ(at.x, view.left);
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
    ASSERT_EQ(SendMessageW(logArea, EM_GETLINECOUNT, 0, 0), 5);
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

TEST(Win32WindowFolder, EmptyLogNamesTheFolderItWasGiven) {
    HWND window = createMainWindow(
        GetModuleHandleW(nullptr),
        [](ResultLog&, const std::atomic<bool>&) { return PassSummary{}; }, "C:\\Art \xC3\xA4");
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
        window_ = createMainWindow(GetModuleHandleW(nullptr), pass_.function(), "C:\\art");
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

TEST_F(Win32WindowLive, LinesShowAsTheyComeAndASecondPressIsIgnored) {
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    EXPECT_TRUE(passRuns(window_));
    EXPECT_FALSE(IsWindowEnabled(syncButtonOf(window_)));
    EXPECT_EQ(logText(), "");
    pass_.released = 1;
    ASSERT_TRUE(pumpUntil([this] { return logText() == "(en) 0TIL0000.BMP"; }));
    EXPECT_TRUE(passRuns(window_));
    // Neither a click nor the button's command starts another pass meanwhile.
    SendMessageW(syncButtonOf(window_), BM_CLICK, 0, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kSyncButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(syncButtonOf(window_)));
    pass_.released = 3;
    ASSERT_TRUE(pumpUntil([this] { return !passRuns(window_); }));
    EXPECT_EQ(pass_.runs, 1);
    EXPECT_EQ(logText(), "(en) 0TIL0000.BMP\r\n(en) 1TIL0000.BMP\r\n(en) 2TIL0000.BMP");
    EXPECT_TRUE(IsWindowEnabled(syncButtonOf(window_)));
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
    SetTimer(nullptr, 0, 50, closeTheWindow);
    char programName[] = "seamwell";
    EXPECT_EQ(runMainWindow(programName), 0);
    EXPECT_EQ(ownSeamwellWindow(), nullptr);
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
