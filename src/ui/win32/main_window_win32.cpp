#include "ui/win32/main_window_win32.h"

// after windows.h (from the header above), which they need
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32_support.h"
#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/pass_session.h"
#include "ui/common/window_texts.h"
#include "ui/win32/log_view_win32.h"
#include "ui/win32/picture_view_win32.h"

namespace seamwell::ui {

namespace {

constexpr wchar_t kClassName[] = L"SeamwellMainWindow";
constexpr int kIconId = 1;  // the icon in the program's resources (seamwell.rc)

// A title bar with the system menu and the close box and a sizable border, but
// no minimise or maximise box. Children are left out of the window's own
// painting, so the background never paints over a control, also while the
// user drags the border.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
// Above every window that is not itself on top.
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST;

// Multi-line, read-only for the user (who may still select and copy), a
// vertical scroll bar, the selection shown also without the focus. Long lines
// wrap at the log's width, so that a failure's reason is read without
// scrolling sideways. A rich edit control, so that failure lines can have a
// colour of their own.
constexpr DWORD kLogAreaStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL;
// The default button: Enter in the window presses it.
constexpr DWORD kSyncButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;

// What the pass's thread posts to the window: there is news of the pass
// (lines, its end) to collect.
constexpr UINT kPassNewsMessage = WM_APP + 1;
// The news is collected at this timer, not at the posted message itself: the
// system hands out posted messages before the user's keys and clicks and
// before any painting, timers after them. Collected at each message, a pass
// that reports fast would keep a posted message always waiting: keys typed
// during it (Return, Space) would be taken only after its end had enabled
// Sync again, and start a second pass, and a button moved by a resize would
// stay blank until the pass ended.
constexpr UINT_PTR kPassNewsTimer = 1;

// The commands of the log's shortcut menu, numbered apart from the controls.
constexpr UINT kCopyCommand = 100;
constexpr UINT kSelectAllCommand = 101;
constexpr UINT kShowChangeCommand = 102;

// The gap between the log's border and its text, left and right, at 96 dots
// per inch: the text does not touch the border.
constexpr int kLogTextMargin = 4;

// What the window owns, kept in its GWLP_USERDATA from WM_NCCREATE on.
struct WindowState {
    StoppableSyncPass syncPass;
    StoppableSyncPass undo;
    std::string folderShown;
    // The dots per inch of the screen the window is on; every size and font
    // is made for it.
    int dotsPerInch = kDesignDotsPerInch;
    LogArea log;
    HWND syncButton = nullptr;
    HWND toolTips = nullptr;
    HFONT logFont = nullptr;
    HFONT buttonFont = nullptr;
    // The window's passes, from WM_NCCREATE on.
    std::optional<PassSession> session;
    bool buttonHadFocus = false;
};

// Hands the state to the window as it is created: the window owns it from
// WM_NCCREATE on and frees it at WM_NCDESTROY, also when creation fails later.
struct Creation {
    std::unique_ptr<WindowState> state;
};

WindowState* stateOf(HWND window) {
    return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Calls a function of user32.dll that older systems lack, found by name; a
// missing one is null. The cast through void (*)() is the one that tells the
// compiler the function's real type is known.
template <typename Function>
Function userCall(const char* name) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The dots per inch of the screen `window` is on: its own screen's where the
// system scales each screen on its own (Windows 10 from 1607 on), else the
// system's one.
int dotsPerInchOf(HWND window) {
    static const auto forWindow = userCall<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (forWindow != nullptr) {
        if (const UINT dpi = forWindow(window); dpi != 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(window);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(window, screen);
    return dpi > 0 ? dpi : kDesignDotsPerInch;
}

// The window's frame around a client area of `width` x `height`, at `dpi`.
SIZE frameAround(int width, int height, int dpi) {
    static const auto forDpi =
        userCall<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (forDpi == nullptr ||
        !forDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The frame around the smallest client area at `dpi`: the frame's own
// borders and title as the window has them now (a minimised window's are
// the system's for that many dots per inch).
SIZE minimumFrame(HWND window, int dpi) {
    const ClientSize minimum = minimumClientSize(dpi);
    RECT frame{};
    RECT client{};
    if (IsIconic(window) || !GetWindowRect(window, &frame) || !GetClientRect(window, &client))
        return frameAround(minimum.width, minimum.height, dpi);
    return {minimum.width + (frame.right - frame.left) - client.right,
            minimum.height + (frame.bottom - frame.top) - client.bottom};
}

HWND createControl(HWND window, const wchar_t* className, const std::wstring& text, DWORD style,
                   DWORD exStyle, int id) {
    const ControlRect at = layoutControls(kClientWidth, kClientHeight).logArea;
    return CreateWindowExW(exStyle, className, text.c_str(), style, at.x, at.y, at.width, at.height,
                           window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)),
                           nullptr);
}

// "COURIER NEW", 9 points as a character height (not a cell height) at the
// screen's `dotsPerInch`, normal weight, no italic, underline or strike-out,
// the default character set: 12 pixels at 96 dots per inch.
HFONT createLogFont(int dotsPerInch) {
    return CreateFontW(-MulDiv(kLogFontPoints, dotsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                       win32::widen(kLogFontFace).c_str());
}

// The system's font for controls, the one message boxes and dialogs use, at
// `dotsPerInch` (the system gives it at its own, where it cannot give it for
// another screen's: then it is scaled).
HFONT createButtonFont(HWND window, int dotsPerInch) {
    static const auto forDpi =
        userCall<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                    static_cast<UINT>(dotsPerInch)))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    HDC screen = GetDC(window);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(window, screen);
    if (systemDpi > 0)
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, dotsPerInch, systemDpi);
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Gives both controls their fonts for the window's screen, freeing the ones
// made for another; the log keeps its text and colours.
void setFonts(HWND window, WindowState& state) {
    HFONT oldLogFont = state.logFont;
    HFONT oldButtonFont = state.buttonFont;
    state.logFont = createLogFont(state.dotsPerInch);
    state.buttonFont = createButtonFont(window, state.dotsPerInch);
    // The rich edit control takes the font as its default character format,
    // in points for its own resolution; the text already there is given that
    // face and size too, its colours kept.
    SendMessageW(state.log.control, WM_SETFONT, reinterpret_cast<WPARAM>(state.logFont), FALSE);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(state.log.control, EM_GETCHARFORMAT, SCF_DEFAULT,
                 reinterpret_cast<LPARAM>(&format));
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
    SendMessageW(state.log.control, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    SendMessageW(state.syncButton, WM_SETFONT, reinterpret_cast<WPARAM>(state.buttonFont), TRUE);
    if (oldLogFont != nullptr) DeleteObject(oldLogFont);
    if (oldButtonFont != nullptr) DeleteObject(oldButtonFont);
}

// Tooltips shown also while the window is not the active one, above the
// always-on-top window, with the text as written (an ampersand marks nothing).
HWND createToolTips(HWND window, WindowState& state) {
    HWND tips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, nullptr, nullptr);
    if (tips == nullptr) return nullptr;
    SetWindowPos(tips, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const std::pair<HWND, const char*> tools[] = {{state.log.control, kLogAreaToolTip},
                                                  {state.syncButton, kSyncButtonToolTip}};
    for (const auto& [control, text] : tools) {
        std::wstring wide = win32::widen(text);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = wide.data();
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return tips;
}

// What a view's restore tells the window's log: its lines, after the pass's.
LogLines logLinesOf(HWND window) {
    return [window](const std::vector<std::string>& lines) {
        if (WindowState* state = stateOf(window)) appendLines(state->log, lines);
    };
}

// Shows the log's shortcut menu at `at` (screen coordinates; -1, -1 when the
// keyboard asked for it: then at the log's top-left corner). Its commands
// reach the window as WM_COMMAND.
void showLogMenu(HWND window, const WindowState& state, POINT at) {
    if (at.x == -1 && at.y == -1) {
        at = {0, 0};
        ClientToScreen(state.log.control, &at);
    }
    CHARRANGE selected{};
    SendMessageW(state.log.control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    const bool hasSelection = !state.log.showingFolder && selected.cpMin != selected.cpMax;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING | (hasSelection ? UINT{MF_ENABLED} : UINT{MF_GRAYED}), kCopyCommand,
                L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING | (state.log.holdsLine ? UINT{MF_ENABLED} : UINT{MF_GRAYED}),
                kSelectAllCommand, L"Select &All\tCtrl+A");
    POINT inLog = at;
    ScreenToClient(state.log.control, &inLog);
    const LONG clicked = charAtPoint(state.log.control, inLog);
    const bool namesFile = state.log.holdsLine && lineNamesFile(state.log.control, clicked);
    AppendMenuW(menu, MF_STRING | (namesFile ? UINT{MF_ENABLED} : UINT{MF_GRAYED}),
                kShowChangeCommand, L"Show &before and after\tEnter");
    const auto command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x,
                       at.y, 0, window, nullptr));
    DestroyMenu(menu);
    if (command == kShowChangeCommand)
        openChangeViewAt(window, state.log.control, clicked, state.folderShown, logLinesOf(window));
    else if (command != 0)
        SendMessageW(window, WM_COMMAND, command, 0);
}

// The log as a dialog's control: Tab, Shift+Tab, Return and Escape are left
// to the window's dialog keys (Tab moves on, Return presses the default
// button), and the focus coming by Tab selects nothing (the empty log's text
// is the folder, not output to copy). Right-click offers Copy and Select All.
LRESULT CALLBACK logAreaProcedure(HWND logArea, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR, DWORD_PTR reference) {
    if (message == WM_GETDLGCODE) {
        LRESULT code = DefSubclassProc(logArea, message, wParam, lParam);
        code &= ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_HASSETSEL);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && key->message == WM_KEYDOWN &&
            (key->wParam == VK_TAB || key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
            code &= ~static_cast<LRESULT>(DLGC_WANTMESSAGE);
        return code;
    }
    if (message == WM_LBUTTONDBLCLK) {
        const auto* state = reinterpret_cast<const WindowState*>(reference);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (state->log.holdsLine && lineNamesFile(logArea, charAtPoint(logArea, at))) {
            openChangeViewAt(GetParent(logArea), logArea, charAtPoint(logArea, at),
                             state->folderShown, logLinesOf(GetParent(logArea)));
            return 0;
        }
    }
    if (message == WM_CONTEXTMENU) {
        const auto* state = reinterpret_cast<const WindowState*>(reference);
        showLogMenu(GetParent(logArea), *state,
                    {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    return DefSubclassProc(logArea, message, wParam, lParam);
}

bool createControls(HWND window, WindowState& state) {
    const wchar_t* logAreaClass = richEditClass();
    if (logAreaClass == nullptr) return false;
    state.log.control =
        createControl(window, logAreaClass, L"", kLogAreaStyle, WS_EX_CLIENTEDGE, kLogAreaId);
    state.syncButton = createControl(window, L"BUTTON", win32::widen(kSyncButtonLabel),
                                     kSyncButtonStyle, 0, kSyncButtonId);
    if (state.log.control == nullptr || state.syncButton == nullptr) return false;
    setUpLogArea(state.log.control);
    SetWindowSubclass(state.log.control, logAreaProcedure, 0, reinterpret_cast<DWORD_PTR>(&state));
    state.dotsPerInch = dotsPerInchOf(window);
    setFonts(window, state);
    state.toolTips = createToolTips(window, state);
    return true;
}

void applyLayout(HWND window, const WindowState& state) {
    RECT client{};
    GetClientRect(window, &client);
    const ControlsLayout layout = layoutControls(client.right, client.bottom, state.dotsPerInch);
    const std::pair<HWND, ControlRect> placed[] = {{state.log.control, layout.logArea},
                                                   {state.syncButton, layout.syncButton}};
    for (const auto& [control, at] : placed)
        MoveWindow(control, at.x, at.y, at.width, at.height, TRUE);
    // Each control is painted anew, frame included, and now, not at a later
    // WM_PAINT: a button moved into the strip that a drag of the border has
    // just uncovered was otherwise left blank until the pointer passed over it.
    for (const auto& [control, at] : placed)
        RedrawWindow(control, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    setLogTextMargin(state.log.control, scaledToDpi(kLogTextMargin, state.dotsPerInch));
    keepViewFilled(state.log.control);
}

// Clears the log and starts the pass with the button disabled; a press while
// one runs is ignored.
void onSyncPressed(WindowState& state, bool undo = false) {
    if (state.session->state() != PassSession::State::Idle) return;
    state.buttonHadFocus = GetFocus() == state.syncButton;
    clearLog(state.log);
    EnableWindow(state.syncButton, FALSE);
    if (!(undo ? state.session->startUndo() : state.session->start()))
        EnableWindow(state.syncButton, TRUE);
}

void onPassEnded(HWND window, WindowState& state, bool closeWindow) {
    if (closeWindow) {
        DestroyWindow(window);
        return;
    }
    showPassResult(state.log);
    EnableWindow(state.syncButton, TRUE);
    // Disabling the button moved the focus away; give it back, so that the
    // keyboard can press Sync again.
    if (state.buttonHadFocus) SetFocus(state.syncButton);
}

// Shows the lines the pass reported so far, in order, then handles its end.
void onPassNews(HWND window, WindowState& state) {
    const PassSession::News news = state.session->collect();
    appendLines(state.log, news.lines);
    if (news.ended) onPassEnded(window, state, news.closeWindow);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* creation = static_cast<Creation*>(create->lpCreateParams);
        // The pass's thread touches no control: it posts the news to the window.
        creation->state->session.emplace(
            std::move(creation->state->syncPass),
            [window] { PostMessageW(window, kPassNewsMessage, 0, 0); },
            std::move(creation->state->undo));
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->state.release()));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    WindowState* state = stateOf(window);
    if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            if (!createControls(window, *state)) return -1;
            showPlaceholder(state->log, folderPlaceholder(state->folderShown));
            applyLayout(window, *state);
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) applyLayout(window, *state);
            return 0;
        case WM_GETMINMAXINFO: {
            const SIZE frame = minimumFrame(window, state->dotsPerInch);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {frame.cx, frame.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a screen of other dots per inch (or its scale changed):
            // fonts and sizes for it, in the frame the system suggests.
            state->dotsPerInch = LOWORD(wParam);
            setFonts(window, *state);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            applyLayout(window, *state);
            return 0;
        }
        case WM_COMMAND:
            // The control's number is all that counts; the kind of notification is not looked at.
            if (LOWORD(wParam) == kSyncButtonId) onSyncPressed(*state);
            if (LOWORD(wParam) == kUndoCommandId) onSyncPressed(*state, true);
            if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) == kCopyCommand)
                SendMessageW(state->log.control, WM_COPY, 0, 0);
            if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) == kSelectAllCommand)
                selectAll(state->log);
            return 0;
        case kPassNewsMessage:
            if (SetTimer(window, kPassNewsTimer, USER_TIMER_MINIMUM, nullptr) == 0)
                onPassNews(window, *state);
            return 0;
        case WM_TIMER:
            if (wParam != kPassNewsTimer) break;
            KillTimer(window, kPassNewsTimer);
            onPassNews(window, *state);
            return 0;
        case DM_GETDEFID:
            // Enter, as IsDialogMessageW hands it on, presses Sync.
            return MAKELRESULT(kSyncButtonId, DC_HASDEFID);
        case WM_CLOSE:
            // During a pass: stop after the files in progress, then close.
            if (state->session->requestClose()) DestroyWindow(window);
            return 0;
        case WM_NCDESTROY: {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            std::unique_ptr<WindowState> owned(state);
            // Destroyed during a pass (not by the close box): the pass stops
            // after its file; what it still posts finds no window.
            owned->session.reset();
            PostQuitMessage(0);
            if (owned->logFont != nullptr) DeleteObject(owned->logFont);
            if (owned->buttonFont != nullptr) DeleteObject(owned->buttonFont);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The dialog-face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Sizes the window's frame around its first client size at the dots per inch
// of its screen, and centres it in that screen's work area (the desktop less
// the taskbar).
void placeCentred(HWND window) {
    const int dpi = stateOf(window)->dotsPerInch;
    const SIZE frame =
        frameAround(scaledToDpi(kClientWidth, dpi), scaledToDpi(kClientHeight, dpi), dpi);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    RECT work{0, 0, frame.cx, frame.cy};
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &screen))
        work = screen.rcWork;
    const LONG x = work.left + std::max(0L, (work.right - work.left - frame.cx) / 2);
    const LONG y = work.top + std::max(0L, (work.bottom - work.top - frame.cy) / 2);
    SetWindowPos(window, nullptr, x, y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND createMainWindow(HINSTANCE instance, StoppableSyncPass syncPass,
                      const std::string& folderShown, StoppableSyncPass undo) {
    if (!registerClass(instance)) return nullptr;
    Creation creation{.state = std::make_unique<WindowState>()};
    creation.state->syncPass = std::move(syncPass);
    creation.state->undo = std::move(undo);
    creation.state->folderShown = folderShown;
    // Made on the screen where the system puts a new window, then sized for
    // that screen's dots per inch and centred in its work area.
    const SIZE designFrame = frameAround(kClientWidth, kClientHeight, kDesignDotsPerInch);
    HWND window = CreateWindowExW(kWindowExStyle, kClassName, win32::widen(kWindowTitle).c_str(),
                                  kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, designFrame.cx,
                                  designFrame.cy, nullptr, nullptr, instance, &creation);
    if (window != nullptr) placeCentred(window);
    return window;
}

void showMainWindow(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (HWND button = syncButtonOf(window)) SetFocus(button);
}

void handleMessage(HWND window, MSG& message) {
    if (handleChangeViewMessage(message)) return;
    const bool forWindow = message.hwnd == window || IsChild(window, message.hwnd);
    // Return on a line that names a file opens its view; elsewhere it presses Sync.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && forWindow)
        if (const WindowState* state = stateOf(window);
            state != nullptr && message.hwnd == state->log.control && state->log.holdsLine &&
            lineNamesFile(state->log.control, -1)) {
            openChangeViewAt(window, state->log.control, -1, state->folderShown,
                             logLinesOf(window));
            return;
        }
    if (message.message == WM_KEYDOWN && message.wParam == VK_F8 && forWindow) {
        if (const WindowState* state = stateOf(window))
            goToFailure(state->log, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
        return;
    }
    // Ctrl+Z in either control undoes the last pass.
    if (message.message == WM_KEYDOWN && message.wParam == 'Z' &&
        (GetKeyState(VK_CONTROL) & 0x8000) != 0 && forWindow) {
        SendMessageW(window, WM_COMMAND, kUndoCommandId, 0);
        return;
    }
    if (IsDialogMessageW(window, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool passRuns(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->session &&
           state->session->state() != PassSession::State::Idle;
}

bool showsFolder(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->log.showingFolder;
}

HWND logAreaOf(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr ? state->log.control : nullptr;
}

HWND syncButtonOf(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr ? state->syncButton : nullptr;
}

HWND toolTipsOf(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr ? state->toolTips : nullptr;
}

}  // namespace seamwell::ui
