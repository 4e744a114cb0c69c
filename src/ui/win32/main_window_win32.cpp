#include "ui/win32/main_window_win32.h"

// after windows.h (from the header above), which they need
#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32_support.h"
#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/window_session.h"
#include "ui/common/window_settings.h"
#include "ui/common/window_texts.h"
#include "ui/win32/log_view_win32.h"
#include "ui/win32/picture_view_win32.h"

namespace seamwell::ui {

namespace {

constexpr wchar_t kClassName[] = L"SeamwellMainWindow";
constexpr int kIconId = 1;  // the icon in the program's resources (seamwell.rc)

// A title bar with the system menu, the minimise and the close box and a
// sizable border; no maximise box, as more room shows nothing more. Children
// are left out of the window's own painting, so the background never paints
// over a control, also while the user drags the border.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
// Above every window that is not itself on top while Keep on top is on (the
// default); files and folders may be dropped on it.
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST | WS_EX_ACCEPTFILES;

// How far a second window is placed from the first one, at 96 dots per inch.
constexpr int kApartStep = 40;

// Multi-line, read-only for the user (who may still select and copy), a
// vertical scroll bar, the selection shown also without the focus. Long lines
// wrap at the log's width, so that a failure's reason is read without
// scrolling sideways. A rich edit control, so that failure lines can have a
// colour of their own.
constexpr DWORD kLogAreaStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL;
// The default button: Enter in the window presses it.
constexpr DWORD kSyncButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// Folder... with its drop-down of the recent folders.
constexpr DWORD kFolderButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_SPLITBUTTON;
constexpr DWORD kUndoButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kSwitchStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// Busy while a pass runs, out of sight otherwise.
constexpr DWORD kProgressBarStyle = WS_CHILD | PBS_MARQUEE;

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

// The commands of the log's shortcut menu, numbered apart from the controls;
// the recent folders', one each from kRecentFolderCommand on.
constexpr UINT kCopyCommand = 100;
constexpr UINT kSelectAllCommand = 101;
constexpr UINT kShowChangeCommand = 102;
constexpr UINT kRecentFolderCommand = 110;

// The gap between the log's border and its text, left and right, at 96 dots
// per inch: the text does not touch the border.
constexpr int kLogTextMargin = 4;

// What the window owns, kept in its GWLP_USERDATA from WM_NCCREATE on.
struct WindowState {
    FolderPasses passes;
    WindowStart start;
    // The dots per inch of the screen the window is on; every size and font
    // is made for it.
    int dotsPerInch = kDesignDotsPerInch;
    LogArea log;
    HWND syncButton = nullptr;
    HWND folderButton = nullptr;
    HWND undoButton = nullptr;
    HWND progressBar = nullptr;
    HWND syncOnSaveBox = nullptr;
    HWND keepOnTopBox = nullptr;
    HWND toolTips = nullptr;
    HFONT logFont = nullptr;
    HFONT buttonFont = nullptr;
    // The window's rules, from WM_CREATE on.
    std::optional<WindowSession> session;
    bool buttonHadFocus = false;
    // What the tooltips of Folder... and Undo say now.
    std::wstring folderTip;
    std::wstring undoTip;
    std::wstring progressTip;
    std::string placeholder;  // what the empty log shows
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
    for (HWND control : {state.syncButton, state.folderButton, state.undoButton,
                         state.syncOnSaveBox, state.keepOnTopBox})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.buttonFont), TRUE);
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
                                                  {state.syncButton, kSyncButtonToolTip},
                                                  {state.folderButton, kChooseFolderCaption},
                                                  {state.undoButton, kUndoButtonToolTipNone},
                                                  {state.syncOnSaveBox, kSyncOnSaveToolTip},
                                                  {state.keepOnTopBox, kKeepOnTopToolTip},
                                                  {state.progressBar, ""}};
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

// Changes what the tooltip of `control` says; `text` is kept in `held`,
// which the tooltip reads from.
void setToolTip(HWND window, const WindowState& state, HWND control, std::wstring& held,
                const std::string& text) {
    held = win32::widen(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = held.data();
    if (state.toolTips != nullptr)
        SendMessageW(state.toolTips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Adds the folder items to `menu`: choose one, then the recent ones, each
// numbered as its key. The paths are shown as they are: an ampersand marks
// nothing.
void appendFolderItems(HMENU menu, const WindowState& state) {
    std::wstring choose = win32::widen(kChooseFolderItem) + L"\tCtrl+O";
    AppendMenuW(menu, MF_STRING, kChooseFolderCommandId, choose.c_str());
    const std::vector<std::string>& recent = state.session->settings().recentFolders;
    if (!recent.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t index = 0; index < recent.size(); ++index) {
        std::wstring path = win32::widen(printableText(recent[index]));
        std::wstring label = L"&" + std::to_wstring(index + 1) + L"  ";
        for (wchar_t c : path) {
            label += c;
            if (c == L'&') label += L'&';
        }
        AppendMenuW(menu, MF_STRING, kRecentFolderCommand + index, label.c_str());
    }
}

// The folder menu at `at` (screen coordinates), as Folder...'s drop-down.
void showFolderMenu(HWND window, const WindowState& state, POINT at) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    appendFolderItems(menu, state);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window,
                   nullptr);
    DestroyMenu(menu);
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
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    appendFolderItems(menu, state);
    const auto command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x,
                       at.y, 0, window, nullptr));
    DestroyMenu(menu);
    if (command == kShowChangeCommand)
        openChangeViewAt(window, state.log.control, clicked, state.session->folder(),
                         logLinesOf(window));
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
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        // The window draws the log's focus frame.
        InvalidateRect(GetParent(logArea), nullptr, TRUE);
    if (message == WM_LBUTTONDBLCLK) {
        const auto* state = reinterpret_cast<const WindowState*>(reference);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (state->log.holdsLine && lineNamesFile(logArea, charAtPoint(logArea, at))) {
            openChangeViewAt(GetParent(logArea), logArea, charAtPoint(logArea, at),
                             state->session->folder(), logLinesOf(GetParent(logArea)));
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
    // In the order Tab takes them: the log, then the strip from left to right.
    state.folderButton = createControl(window, L"BUTTON", win32::widen(kFolderButtonLabel),
                                       kFolderButtonStyle, 0, kFolderButtonId);
    state.syncButton = createControl(window, L"BUTTON", win32::widen(kSyncButtonLabel),
                                     kSyncButtonStyle, 0, kSyncButtonId);
    state.undoButton = createControl(window, L"BUTTON", win32::widen(kUndoButtonLabel),
                                     kUndoButtonStyle, 0, kUndoButtonId);
    state.progressBar =
        createControl(window, PROGRESS_CLASSW, L"", kProgressBarStyle, 0, kProgressBarId);
    state.syncOnSaveBox = createControl(window, L"BUTTON", win32::widen(kSyncOnSaveLabel),
                                        kSwitchStyle, 0, kSyncOnSaveId);
    state.keepOnTopBox = createControl(window, L"BUTTON", win32::widen(kKeepOnTopLabel),
                                       kSwitchStyle, 0, kKeepOnTopId);
    for (HWND control : {state.log.control, state.folderButton, state.syncButton, state.undoButton,
                         state.progressBar, state.syncOnSaveBox, state.keepOnTopBox})
        if (control == nullptr) return false;
    setUpLogArea(state.log.control);
    SetWindowSubclass(state.log.control, logAreaProcedure, 0, reinterpret_cast<DWORD_PTR>(&state));
    EnableWindow(state.undoButton, FALSE);
    SendMessageW(state.syncOnSaveBox, BM_SETCHECK,
                 state.start.settings.syncOnSave ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(state.keepOnTopBox, BM_SETCHECK,
                 state.start.settings.keepOnTop ? BST_CHECKED : BST_UNCHECKED, 0);
    state.dotsPerInch = dotsPerInchOf(window);
    setFonts(window, state);
    state.toolTips = createToolTips(window, state);
    return true;
}

void applyLayout(HWND window, const WindowState& state) {
    RECT client{};
    GetClientRect(window, &client);
    const ControlsLayout layout = layoutControls(client.right, client.bottom, state.dotsPerInch);
    const std::pair<HWND, ControlRect> placed[] = {
        {state.log.control, layout.logArea},      {state.folderButton, layout.folderButton},
        {state.syncButton, layout.syncButton},    {state.undoButton, layout.undoButton},
        {state.progressBar, layout.progressBar},  {state.syncOnSaveBox, layout.syncOnSaveBox},
        {state.keepOnTopBox, layout.keepOnTopBox}};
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

// The folder `path` stands for, absolute: itself when it is a folder, the one
// that holds it otherwise; "" for a path that is neither.
std::string folderOfPath(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return {};
    full.resize(length);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::size_t slash = full.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return {};
        // A file in a drive's root is in "C:\", not in "C:".
        full.resize(slash == 2 && full[1] == L':' ? 3 : slash);
    }
    return win32::narrow(full);
}

// The system's folder chooser, above the window, starting in the window's
// folder; "" when the user cancels it or it cannot be shown.
std::string chosenFolder(HWND window, const std::string& current) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::string chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(win32::widen(kChooseFolderCaption).c_str());
        IShellItem* start = nullptr;
        if (!current.empty() && SUCCEEDED(SHCreateItemFromParsingName(
                                    win32::widen(current).c_str(), nullptr, IID_IShellItem,
                                    reinterpret_cast<void**>(&start)))) {
            dialog->SetFolder(start);
            start->Release();
        }
        IShellItem* result = nullptr;
        if (SUCCEEDED(dialog->Show(window)) && SUCCEEDED(dialog->GetResult(&result))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = folderOfPath(path);
                CoTaskMemFree(path);
            }
            result->Release();
        }
        dialog->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

void chooseFolder(HWND window, WindowState& state) {
    if (const std::string folder = chosenFolder(window, state.session->folder()); !folder.empty())
        state.session->openFolder(folder);
}

// Sync: a pass, Stop, or with no folder yet the chooser.
void onSyncPressed(HWND window, WindowState& state) {
    if (!state.session->passRuns()) state.buttonHadFocus = GetFocus() == state.syncButton;
    if (!state.session->syncPressed()) chooseFolder(window, state);
}

// Undo, after asking in a box that the window owns: above it, on top or not.
void onUndoPressed(HWND window, WindowState& state) {
    const std::optional<std::string> question = state.session->undoQuestionText();
    if (!question) return;
    const int answer =
        MessageBoxW(window, win32::widen(*question).c_str(), win32::widen(kProgramName).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES) state.session->undoConfirmed();
}

bool isChecked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setKeptOnTop(HWND window, bool on) {
    SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void onDroppedFiles(WindowState& state, HDROP drop) {
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    }
    DragFinish(drop);
    if (const std::string folder = folderOfPath(path); !folder.empty())
        state.session->openFolder(folder);
}

// The window's frame on the desktop as the settings keep it: where it would
// be restored to, also while it is minimised; its place in the desktop's
// pixels, its size in pixels at 96 dots per inch, so that it comes back as
// large on a screen of other dots per inch.
ScreenRect frameOf(HWND window, int dpi) {
    RECT frame{};
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (IsIconic(window) && GetWindowPlacement(window, &placement))
        frame = placement.rcNormalPosition;
    else
        GetWindowRect(window, &frame);
    return {.x = frame.left,
            .y = frame.top,
            .width = MulDiv(frame.right - frame.left, kDesignDotsPerInch, dpi),
            .height = MulDiv(frame.bottom - frame.top, kDesignDotsPerInch, dpi)};
}

// What the session shows through the window's controls.
WindowView viewOf(HWND window, WindowState& state) {
    return {
        // An empty log shows the folder, as the other window's does.
        .clearLog =
            [&state] {
                clearLog(state.log);
                showPlaceholder(state.log, state.placeholder);
            },
        .showLines =
            [&state](const std::vector<std::string>& lines) { appendLines(state.log, lines); },
        .showFolder =
            [window, &state](const std::string& folder) {
                SetWindowTextW(window, win32::widen(windowTitle(folder)).c_str());
                setToolTip(window, state, state.folderButton, state.folderTip,
                           folderButtonToolTip(folder));
                state.placeholder =
                    folder.empty() ? std::string(kNoFolderPlaceholder) : folderPlaceholder(folder);
                showPlaceholder(state.log, state.placeholder);
                // Chosen, the folder is synced by Return or Space at once.
                if (!folder.empty() && GetFocus() == state.folderButton) SetFocus(state.syncButton);
            },
        .showActivity =
            [&state](WindowView::Activity activity) {
                // While a pass runs Sync stops it; the watch only waits for saves.
                const bool pass = activity == WindowView::Activity::Pass;
                SetWindowTextW(state.syncButton,
                               win32::widen(pass ? kStopButtonLabel : kSyncButtonLabel).c_str());
                const LONG_PTR style = GetWindowLongPtrW(state.progressBar, GWL_STYLE);
                SetWindowLongPtrW(state.progressBar, GWL_STYLE, style | LONG_PTR{PBS_MARQUEE});
                SendMessageW(state.progressBar, PBM_SETMARQUEE, pass ? TRUE : FALSE, 0);
                ShowWindow(state.progressBar, pass ? SW_SHOWNA : SW_HIDE);
            },
        .showProgress =
            [window, &state](int done, int total, const std::string& text) {
                // The bar holds no text: its tooltip tells it.
                setToolTip(window, state, state.progressBar, state.progressTip, text);
                // From busy to how far: the bar's own steps, no more marquee.
                SendMessageW(state.progressBar, PBM_SETMARQUEE, FALSE, 0);
                const LONG_PTR style = GetWindowLongPtrW(state.progressBar, GWL_STYLE);
                SetWindowLongPtrW(state.progressBar, GWL_STYLE, style & ~LONG_PTR{PBS_MARQUEE});
                SendMessageW(state.progressBar, PBM_SETRANGE32, 0, std::max(total, 1));
                SendMessageW(state.progressBar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
            },
        .showUndo =
            [window, &state](bool enabled, const std::string& toolTip) {
                EnableWindow(state.undoButton, enabled ? TRUE : FALSE);
                setToolTip(window, state, state.undoButton, state.undoTip, toolTip);
            },
        .showSyncOnSave =
            [&state](bool on) {
                SendMessageW(state.syncOnSaveBox, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
            },
        .showPassEnd =
            [&state] {
                showPassResult(state.log);
                if (state.buttonHadFocus) SetFocus(state.syncButton);
            },
        .closeWindow = [window] { DestroyWindow(window); },
    };
}

// What a command (a control's number, a menu item's, a key's) asks for.
void onCommand(HWND window, WindowState& state, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const bool fromMenuOrKey = HIWORD(wParam) == 0 && lParam == 0;
    const bool clicked = HIWORD(wParam) == BN_CLICKED;
    // Sync's number is all that counts; the kind of notification is not looked at.
    if (id == kSyncButtonId) onSyncPressed(window, state);
    if (id == kUndoCommandId || (id == kUndoButtonId && clicked)) onUndoPressed(window, state);
    if (id == kChooseFolderCommandId || (id == kFolderButtonId && clicked))
        chooseFolder(window, state);
    if (id == kSyncOnSaveId && clicked)
        state.session->setSyncOnSave(isChecked(state.syncOnSaveBox));
    if (id == kKeepOnTopId && clicked) {
        const bool on = isChecked(state.keepOnTopBox);
        state.session->setKeepOnTop(on);
        setKeptOnTop(window, on);
    }
    if (fromMenuOrKey && id == kCopyCommand) SendMessageW(state.log.control, WM_COPY, 0, 0);
    if (fromMenuOrKey && id == kSelectAllCommand) selectAll(state.log);
    const std::vector<std::string>& recent = state.session->settings().recentFolders;
    if (fromMenuOrKey && id >= static_cast<int>(kRecentFolderCommand) &&
        id < static_cast<int>(kRecentFolderCommand + recent.size())) {
        const std::string folder = recent[static_cast<std::size_t>(id) - kRecentFolderCommand];
        state.session->openFolder(folder);
    }
}

void onPassNews(WindowState& state) {
    state.session->collect();
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* creation = static_cast<Creation*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->state.release()));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    WindowState* state = stateOf(window);
    if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE: {
            if (!createControls(window, *state)) return -1;
            // The pass's thread touches no control: it posts the news to the window.
            WindowStart& start = state->start;
            const std::string notice = start.notice;
            state->session.emplace(std::move(state->passes), std::move(start),
                                   viewOf(window, *state),
                                   [window] { PostMessageW(window, kPassNewsMessage, 0, 0); });
            state->session->begin(notice);
            applyLayout(window, *state);
            return 0;
        }
        case WM_DROPFILES:
            onDroppedFiles(*state, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_NOTIFY: {
            // Folder...'s arrow: the recent folders below it.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom != state->folderButton || header->code != BCN_DROPDOWN) break;
            const RECT button = reinterpret_cast<const NMBCDROPDOWN*>(lParam)->rcButton;
            POINT below{button.left, button.bottom};
            ClientToScreen(state->folderButton, &below);
            showFolderMenu(window, *state, below);
            return 0;
        }
        case WM_PAINT: {
            // The log's focus frame, in the margin around it, while it has the focus.
            PAINTSTRUCT paint;
            HDC context = BeginPaint(window, &paint);
            if (GetFocus() == state->log.control) {
                RECT frame{};
                GetWindowRect(state->log.control, &frame);
                MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&frame), 2);
                HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
                for (int ring = 1; ring <= 2; ++ring) {
                    RECT around = frame;
                    InflateRect(&around, ring, ring);
                    FrameRect(context, &around, highlight);
                }
            }
            EndPaint(window, &paint);
            return 0;
        }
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
            onCommand(window, *state, wParam, lParam);
            return 0;
        case kPassNewsMessage:
            if (SetTimer(window, kPassNewsTimer, USER_TIMER_MINIMUM, nullptr) == 0)
                onPassNews(*state);
            return 0;
        case WM_TIMER:
            if (wParam != kPassNewsTimer) break;
            KillTimer(window, kPassNewsTimer);
            onPassNews(*state);
            return 0;
        case DM_GETDEFID:
            // Enter, as IsDialogMessageW hands it on, presses Sync.
            return MAKELRESULT(kSyncButtonId, DC_HASDEFID);
        case WM_CLOSE:
            // During a pass: stop after the files in progress, then close.
            state->session->setFrame(frameOf(window, state->dotsPerInch));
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

ScreenRect toScreenRect(const RECT& rect) {
    return {.x = rect.left,
            .y = rect.top,
            .width = rect.right - rect.left,
            .height = rect.bottom - rect.top};
}

BOOL CALLBACK addWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoW(monitor, &screen))
        reinterpret_cast<std::vector<ScreenRect>*>(areas)->push_back(toScreenRect(screen.rcWork));
    return TRUE;
}

// Places the window where the settings kept it, brought onto a screen of
// today's (or centred, where they kept nothing), then, with another window
// of the program open, apart from where that one would be.
void placeWindow(HWND window, const WindowStart& start) {
    placeCentred(window);
    if (!start.settings.frame && !start.anotherWindowOpen) return;
    std::vector<ScreenRect> workAreas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&workAreas));
    const SIZE minimum = minimumFrame(window, stateOf(window)->dotsPerInch);
    RECT now{};
    GetWindowRect(window, &now);
    ScreenRect frame = toScreenRect(now);
    if (start.settings.frame) {
        // Kept at 96 dots per inch: sized for this screen's.
        const int dpi = stateOf(window)->dotsPerInch;
        frame = *start.settings.frame;
        frame.width = scaledToDpi(frame.width, dpi);
        frame.height = scaledToDpi(frame.height, dpi);
    }
    frame = keptOnScreen(frame, workAreas, minimum.cx, minimum.cy);
    if (start.anotherWindowOpen) {
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        const RECT at{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
        if (GetMonitorInfoW(MonitorFromRect(&at, MONITOR_DEFAULTTONEAREST), &screen))
            frame = placedApart(frame, toScreenRect(screen.rcWork),
                                scaledToDpi(kApartStep, stateOf(window)->dotsPerInch));
    }
    SetWindowPos(window, nullptr, frame.x, frame.y, frame.width, frame.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND createMainWindow(HINSTANCE instance, FolderPasses passes, WindowStart start) {
    // The version 6 controls that the manifest asks for, the tooltips and the progress bar.
    const INITCOMMONCONTROLSEX controls{
        .dwSize = sizeof(INITCOMMONCONTROLSEX),
        .dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!registerClass(instance)) return nullptr;
    Creation creation{.state = std::make_unique<WindowState>()};
    creation.state->passes = std::move(passes);
    creation.state->start = std::move(start);
    const bool onTop = creation.state->start.settings.keepOnTop;
    const bool apart = creation.state->start.anotherWindowOpen;
    // Made on the screen where the system puts a new window, then sized for
    // that screen's dots per inch and placed in its work area.
    const SIZE designFrame = frameAround(kClientWidth, kClientHeight, kDesignDotsPerInch);
    HWND window = CreateWindowExW(onTop ? kWindowExStyle : kWindowExStyle & ~DWORD{WS_EX_TOPMOST},
                                  kClassName, win32::widen(kProgramName).c_str(), kWindowStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, designFrame.cx, designFrame.cy,
                                  nullptr, nullptr, instance, &creation);
    if (window == nullptr) return nullptr;
    // The start's settings have moved into the session; placed by a copy of them.
    WindowStart placement;
    placement.settings = stateOf(window)->session->settings();
    placement.anotherWindowOpen = apart;
    placeWindow(window, placement);
    return window;
}

bool mainWindowOpen() {
    return FindWindowW(kClassName, nullptr) != nullptr;
}

void showMainWindow(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // With no folder yet, Folder... has the focus: Return or Space chooses one.
    const WindowState* state = stateOf(window);
    if (state == nullptr) return;
    SetFocus(state->session->folder().empty() ? state->folderButton : state->syncButton);
}

void handleMessage(HWND window, MSG& message) {
    if (handleChangeViewMessage(message)) return;
    const bool forWindow = message.hwnd == window || IsChild(window, message.hwnd);
    // Return on a line that names a file opens its view; elsewhere it presses Sync.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && forWindow)
        if (const WindowState* state = stateOf(window);
            state != nullptr && message.hwnd == state->log.control && state->log.holdsLine &&
            lineNamesFile(state->log.control, -1)) {
            openChangeViewAt(window, state->log.control, -1, state->session->folder(),
                             logLinesOf(window));
            return;
        }
    if (message.message == WM_KEYDOWN && message.wParam == VK_F8 && forWindow) {
        if (const WindowState* state = stateOf(window))
            goToFailure(state->log, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
        return;
    }
    // Ctrl+Z in any control undoes the last pass, Ctrl+O chooses a folder.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (message.message == WM_KEYDOWN && control && forWindow &&
        (message.wParam == 'Z' || message.wParam == 'O')) {
        SendMessageW(window, WM_COMMAND,
                     message.wParam == 'Z' ? kUndoCommandId : kChooseFolderCommandId, 0);
        return;
    }
    if (IsDialogMessageW(window, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool passRuns(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->session && state->session->passRuns();
}

std::string workFolderOf(HWND window) {
    const WindowState* state = stateOf(window);
    return state != nullptr && state->session ? state->session->folder() : std::string();
}

HWND controlOf(HWND window, int id) {
    return GetDlgItem(window, id);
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
