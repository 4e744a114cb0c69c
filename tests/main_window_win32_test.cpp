// The Win32 window driven through its real controls with messages, as the
// system would send them: under Wine's null graphics driver in CI, no display
// needed. Exit status 0 when every check holds, 1 otherwise.
#include "ui/main_window_win32.h"

// after windows.h (from the header above), which it needs
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    return utf8Text(text);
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
    return utf8Text(text);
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
        window_ = createMainWindow(GetModuleHandleW(nullptr), [this](ResultLog& log) {
            ++pass_.runs;
            pass_.buttonEnabledDuringPass = IsWindowEnabled(syncButtonOf(window_)) != FALSE;
            pass_.logDuringPass = textOf(logAreaOf(window_));
            for (const std::string& line : pass_.lines) appendLine(log, line);
            return PassSummary{};
        });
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

TEST_F(Win32Window, LogAreaIsAReadOnlyUnwrappedEditWithBothScrollBarsAndNoLimit) {
    HWND logArea = logAreaOf(window_);
    wchar_t className[32] = {};
    GetClassNameW(logArea, className, 32);
    EXPECT_EQ(lowered(className), "edit");
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(logArea, GWL_STYLE));
    for (DWORD bit : {DWORD{ES_MULTILINE}, DWORD{ES_READONLY}, DWORD{ES_AUTOHSCROLL},
                      DWORD{ES_NOHIDESEL}, DWORD{WS_VSCROLL}, DWORD{WS_HSCROLL}, DWORD{WS_TABSTOP}})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_NE(GetWindowLongPtrW(logArea, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);  // sunken
    EXPECT_GT(SendMessageW(logArea, EM_GETLIMITTEXT, 0, 0), 0x7FFF0000);
    HWND button = syncButtonOf(window_);
    EXPECT_EQ(textOf(button), "Sync");
    EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP, 0);
}

// The font the system actually chose for the log, not only the one asked for.
TEST_F(Win32Window, LogFontIsCourierNewAtNinePointsAsACharacterHeight) {
    HWND logArea = logAreaOf(window_);
    auto font = reinterpret_cast<HFONT>(SendMessageW(logArea, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW asked{};
    GetObjectW(font, sizeof asked, &asked);
    EXPECT_EQ(lowered(asked.lfFaceName), "courier new");
    EXPECT_EQ(asked.lfWeight, FW_NORMAL);
    EXPECT_FALSE(asked.lfItalic || asked.lfUnderline || asked.lfStrikeOut);
    EXPECT_EQ(asked.lfCharSet, DEFAULT_CHARSET);

    HDC dc = GetDC(logArea);
    const int dotsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(logArea, dc);
    std::cout << "log font chosen: " << utf8Text(face) << ", character height "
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
        EXPECT_EQ(utf8Text(shown), text);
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
    HDC dc = GetDC(logAreaOf(window_));
    SendMessageW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(logAreaOf(window_)));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_GRAYTEXT));
    pass_.lines = {"Both versions are up to date."};
    pressSync();
    EXPECT_FALSE(showsFolder(window_));
    SendMessageW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(logAreaOf(window_)));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    ReleaseDC(logAreaOf(window_), dc);
    EXPECT_EQ(GetFocus(), syncButtonOf(window_));  // given back after the pass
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
