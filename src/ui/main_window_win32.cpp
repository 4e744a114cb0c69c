#include "ui/main_window_win32.h"

// after windows.h (from the header above), which they need
#include <commctrl.h>
#include <richedit.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32_support.h"
#include "ui/layout_controls.h"
#include "ui/log_lines.h"
#include "ui/pass_session.h"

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

// Multi-line, read-only for the user (who may still select and copy), no
// wrapping, both scroll bars, the selection shown also without the focus. A
// rich edit control, so that failure lines can have a colour of their own.
constexpr DWORD kLogAreaStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL |
                                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                                ES_NOHIDESEL;
// The default button: Enter in the window presses it.
constexpr DWORD kSyncButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;

// What the pass's thread posts to the window: there is news of the pass
// (lines, its end) to collect.
constexpr UINT kPassNewsMessage = WM_APP + 1;

// The empty log's text colour: the system's grey for text that is not input.
constexpr int kPlaceholderColour = COLOR_GRAYTEXT;
// The log's background (the rich edit control's system colour), the base
// that failure lines' colour is chosen against.
constexpr int kLogBackgroundColour = COLOR_WINDOW;

// What the window owns, kept in its GWLP_USERDATA from WM_NCCREATE on.
struct WindowState {
    StoppableSyncPass syncPass;
    std::string folderShown;
    bool logAreaHoldsLine = false;
    bool showingFolder = false;
    HWND logArea = nullptr;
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

HWND createControl(HWND window, const wchar_t* className, const std::wstring& text, DWORD style,
                   DWORD exStyle, int id) {
    const ControlRect at = layoutControls(kClientWidth, kClientHeight).logArea;
    return CreateWindowExW(exStyle, className, text.c_str(), style, at.x, at.y, at.width, at.height,
                           window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)),
                           nullptr);
}

// The class of the rich edit control, its library loaded for the rest of the
// process (the class must outlive every control made of it): Msftedit.dll's,
// else Riched20.dll's. nullptr where the system has neither.
const wchar_t* richEditClass() {
    static const wchar_t* const className = []() -> const wchar_t* {
        if (LoadLibraryW(L"Msftedit.dll") != nullptr) return MSFTEDIT_CLASS;
        if (LoadLibraryW(L"Riched20.dll") != nullptr) return RICHEDIT_CLASSW;
        return nullptr;
    }();
    return className;
}

// "COURIER NEW", 9 points as a character height (not a cell height) at the
// display's vertical resolution, normal weight, no italic, underline or
// strike-out, the default character set: 12 pixels at 96 dots per inch.
HFONT createLogFont(HWND window) {
    HDC screen = GetDC(window);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(window, screen);
    return CreateFontW(-MulDiv(kLogFontPoints, dotsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                       win32::widen(kLogFontFace).c_str());
}

// The system's font for controls: the one message boxes and dialogs use.
HFONT createButtonFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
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
    const std::pair<HWND, const char*> tools[] = {{state.logArea, kLogAreaToolTip},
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

// Lifts the limit on the amount of text (by default 32767 characters, which
// can also cut what the program appends), keeps no undo history (only the
// program changes the text, and it never takes a change back), never wraps,
// and paints the background in the system's colour for a control's text area.
void setUpLogArea(HWND logArea) {
    SendMessageW(logArea, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    SendMessageW(logArea, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(logArea, EM_SETTARGETDEVICE, 0, 1);
    SendMessageW(logArea, EM_SETBKGNDCOLOR, TRUE, 0);
}

bool createControls(HWND window, WindowState& state) {
    const wchar_t* logAreaClass = richEditClass();
    if (logAreaClass == nullptr) return false;
    state.logArea =
        createControl(window, logAreaClass, L"", kLogAreaStyle, WS_EX_CLIENTEDGE, kLogAreaId);
    state.syncButton = createControl(window, L"BUTTON", win32::widen(kSyncButtonLabel),
                                     kSyncButtonStyle, 0, kSyncButtonId);
    if (state.logArea == nullptr || state.syncButton == nullptr) return false;
    setUpLogArea(state.logArea);
    state.logFont = createLogFont(window);
    state.buttonFont = createButtonFont();
    SendMessageW(state.logArea, WM_SETFONT, reinterpret_cast<WPARAM>(state.logFont), FALSE);
    SendMessageW(state.syncButton, WM_SETFONT, reinterpret_cast<WPARAM>(state.buttonFont), FALSE);
    state.toolTips = createToolTips(window, state);
    return true;
}

void applyLayout(HWND window, const WindowState& state) {
    RECT client{};
    GetClientRect(window, &client);
    const ControlsLayout layout = layoutControls(client.right, client.bottom);
    const std::pair<HWND, ControlRect> placed[] = {{state.logArea, layout.logArea},
                                                   {state.syncButton, layout.syncButton}};
    for (const auto& [control, at] : placed)
        MoveWindow(control, at.x, at.y, at.width, at.height, TRUE);
    // Each control is painted anew, frame included: a button moved into the
    // strip that a drag of the border has just uncovered was otherwise left
    // blank until the pointer passed over it.
    for (const auto& [control, at] : placed)
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// The log's number of characters, a line break counting as one, as the
// control's positions count them.
LONG logLength(HWND logArea) {
    GETTEXTLENGTHEX how{.flags = GTL_NUMCHARS | GTL_PRECISE, .codepage = 1200};
    return static_cast<LONG>(
        SendMessageW(logArea, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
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

// Shows the folder a press of Sync works in, in grey, as the empty log's text
// (an edit control has no placeholder of its own).
void showFolder(WindowState& state) {
    SetWindowTextW(state.logArea, win32::widen(folderPlaceholder(state.folderShown)).c_str());
    colourText(state.logArea, 0, -1, GetSysColor(kPlaceholderColour));
    select(state.logArea, 0, 0);
    state.logAreaHoldsLine = false;
    state.showingFolder = true;
    InvalidateRect(state.logArea, nullptr, TRUE);
}

void clearLogArea(WindowState& state) {
    SetWindowTextW(state.logArea, L"");
    state.logAreaHoldsLine = false;
    state.showingFolder = false;
    InvalidateRect(state.logArea, nullptr, TRUE);
}

// Adds one line at the end of the log area: a line break first unless it is
// the log's first line. A failure line, break included, is drawn in the
// failure colour, any other in the system's colour for text; the caret is
// left at the end.
void showLine(WindowState& state, const std::string& line) {
    const std::wstring text = (state.logAreaHoldsLine ? L"\r\n" : L"") + win32::widen(line);
    const LONG start = logLength(state.logArea);
    select(state.logArea, start, start);
    SendMessageW(state.logArea, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LONG newEnd = logLength(state.logArea);
    colourText(state.logArea, start, newEnd,
               isFailureLine(line) ? std::optional(failureColour()) : std::nullopt);
    select(state.logArea, newEnd, newEnd);
    state.logAreaHoldsLine = true;
}

// Shows the last line, the pass's summary, in full from its left edge.
void showLastLineFromItsStart(const WindowState& state) {
    const LRESULT lastLine = SendMessageW(state.logArea, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lastLineStart =
        SendMessageW(state.logArea, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    SendMessageW(state.logArea, EM_SETSEL, static_cast<WPARAM>(lastLineStart), lastLineStart);
    SendMessageW(state.logArea, EM_SCROLLCARET, 0, 0);
}

// Clears the log and starts the pass with the button disabled; a press while
// one runs is ignored.
void onSyncPressed(WindowState& state) {
    if (state.session->state() != PassSession::State::Idle) return;
    state.buttonHadFocus = GetFocus() == state.syncButton;
    clearLogArea(state);
    EnableWindow(state.syncButton, FALSE);
    state.session->start();
}

void onPassEnded(HWND window, WindowState& state, bool closeWindow) {
    if (closeWindow) {
        DestroyWindow(window);
        return;
    }
    showLastLineFromItsStart(state);
    EnableWindow(state.syncButton, TRUE);
    // Disabling the button moved the focus away; give it back, so that the
    // keyboard can press Sync again.
    if (state.buttonHadFocus) SetFocus(state.syncButton);
}

// Shows the lines the pass reported so far, in order, then handles its end.
void onPassNews(HWND window, WindowState& state) {
    const PassSession::News news = state.session->collect();
    for (const std::string& line : news.lines) showLine(state, line);
    if (news.ended) onPassEnded(window, state, news.closeWindow);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* creation = static_cast<Creation*>(create->lpCreateParams);
        // The pass's thread touches no control: it posts the news to the window.
        creation->state->session.emplace(std::move(creation->state->syncPass), [window] {
            PostMessageW(window, kPassNewsMessage, 0, 0);
        });
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->state.release()));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    WindowState* state = stateOf(window);
    if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            if (!createControls(window, *state)) return -1;
            showFolder(*state);
            applyLayout(window, *state);
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) applyLayout(window, *state);
            return 0;
        case WM_COMMAND:
            // The control's number is all that counts; the kind of notification is not looked at.
            if (LOWORD(wParam) == kSyncButtonId) onSyncPressed(*state);
            return 0;
        case kPassNewsMessage:
            onPassNews(window, *state);
            return 0;
        case DM_GETDEFID:
            // Enter, as IsDialogMessageW hands it on, presses Sync.
            return MAKELRESULT(kSyncButtonId, DC_HASDEFID);
        case WM_CLOSE:
            // During a pass: stop after the file in progress, then close.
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

}  // namespace

HWND createMainWindow(HINSTANCE instance, StoppableSyncPass syncPass,
                      const std::string& folderShown) {
    if (!registerClass(instance)) return nullptr;
    // The frame is sized around the client area.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    Creation creation{.state = std::make_unique<WindowState>()};
    creation.state->syncPass = std::move(syncPass);
    creation.state->folderShown = folderShown;
    // Placed where the window system puts a new window; not centred.
    return CreateWindowExW(kWindowExStyle, kClassName, win32::widen(kWindowTitle).c_str(),
                           kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, instance, &creation);
}

void showMainWindow(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (HWND button = syncButtonOf(window)) SetFocus(button);
}

bool passRuns(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->session &&
           state->session->state() != PassSession::State::Idle;
}

bool showsFolder(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->showingFolder;
}

HWND logAreaOf(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr ? state->logArea : nullptr;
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
