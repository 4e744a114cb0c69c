/*
 * Shows one file's change as a window of two pictures, with its kept versions in a list and a
 * button that restores the chosen one. `openChangeViewAt` turns a log line into a `ChangeView` and
 * hands the state to the new window, whose procedure keeps the pointer in GWLP_USERDATA. On
 * WM_CREATE the controls are made, then the list is filled, then `show` picks the zoom, lays out
 * and asks for a repaint. Choosing a version goes through `show` again and replaces only `shown`,
 * while `view` keeps the history that the list rows index. Painting and layout share the zoom and
 * margins, so they must change together.
 */
#include "ui/win32/picture_view_win32.h"

#include <richedit.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32_support.h"
#include "sync/change_sheet.h"
#include "sync/result_log.h"

namespace seamwell::ui {

namespace {

constexpr wchar_t kViewClass[] = L"SeamwellChangeView";
constexpr int kMargin = 8;
constexpr int kLineHeight = 20;
constexpr int kPictureRoom = 480;  // each picture's room before the zoom is chosen
constexpr int kListHeight = 120;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kPlaceholderSide = 64;

// One per view, on the heap: the window procedure reads it from the window and deletes it at
// WM_NCDESTROY. The control handles stay null until WM_CREATE has made them.
struct ViewState {
    std::string folder;
    LogLines log;
    // Row n of the list is `view.history.versions[n]`, so whoever replaces the history must call
    // `listVersions` too.
    ChangeView view;
    ChangeView shown;  // what the pictures show: the change, or a version against now
    // Screen pixels per kept pixel. It belongs to `shown`, and `show` works it out anew each time.
    int zoom = 1;
    HWND owner = nullptr;
    HWND summary = nullptr;
    HWND versions = nullptr;
    HWND restore = nullptr;
    HWND status = nullptr;
};

// Null before WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it.
ViewState* viewStateOf(HWND view) {
    return reinterpret_cast<ViewState*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

std::wstring wide(const std::string& utf8) {
    return win32::widen(printableText(utf8));
}

// The size a picture is drawn at.
SIZE drawnSize(const Picture& picture, int zoom) {
    if (!picture.shown) return {kPlaceholderSide, kPlaceholderSide};
    return {picture.keptWidth * zoom, picture.keptHeight * zoom};
}

// The taller picture decides, so both fit in one row. A picture that is not shown counts with its
// 64-pixel placeholder: at zoom 5, a 32-pixel one beside a placeholder takes max(160, 64) = 160.
int pictureRoomHeight(const ViewState& state) {
    const ChangePicture& p = state.shown.change.picture;
    return std::max(drawnSize(p.before, state.zoom).cy, drawnSize(p.after, state.zoom).cy);
}

int pictureRoomWidth(const ViewState& state) {
    const ChangePicture& p = state.shown.change.picture;
    return std::max(drawnSize(p.before, state.zoom).cx, drawnSize(p.after, state.zoom).cx);
}

// Needs `state.shown` set first. The limits follow the primary screen's size, which is what
// GetSystemMetrics reports.
void chooseZoom(ViewState& state) {
    const ChangePicture& p = state.shown.change.picture;
    // Two pictures side by side fit the screen.
    const int room = std::min(kPictureRoom, (GetSystemMetrics(SM_CXSCREEN) - 120) / 2);
    // The 360 leaves height for the labels, list and buttons: a screen 768 high gives 408 for the
    // picture, one 1080 high is held to 480.
    const int roomHeight = std::min(kPictureRoom, GetSystemMetrics(SM_CYSCREEN) - 360);
    // The larger of the two sizes goes in, so both pictures get the same zoom and can be compared
    // by eye.
    state.zoom = wholeZoom(std::max(p.before.keptWidth, p.after.keptWidth),
                           std::max(p.before.keptHeight, p.after.keptHeight), room, roomHeight);
}

// Draws `picture` at (x, y), zoomed, with the changed cells outlined.
void drawPicture(HDC dc, int x, int y, const Picture& picture, const ChangePicture& change,
                 int zoom) {
    if (!picture.shown) {
        // The colour constant is 0xRRGGBB while a COLORREF has red in its lowest byte, so the
        // channels are taken apart and put together by RGB: 0x112233 becomes RGB(0x11, 0x22,
        // 0x33).
        HBRUSH none = CreateSolidBrush(
            RGB(kNoPictureFill >> 16 & 0xFF, kNoPictureFill >> 8 & 0xFF, kNoPictureFill & 0xFF));
        RECT box{x, y, x + kPlaceholderSide, y + kPlaceholderSide};
        FillRect(dc, &box, none);
        DeleteObject(none);
        return;
    }
    // Rows of 32-bit pixels are already aligned as a DIB requires, so `pixels` can be passed
    // without padding, as long as it holds keptWidth * keptHeight values.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.keptWidth;
    info.bmiHeader.biHeight = -picture.keptHeight;  // top row first, as the picture holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB is a DIB's blue, green, red, unused
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);  // nearest neighbour: every pixel stays sharp
    StretchDIBits(dc, x, y, picture.keptWidth * zoom, picture.keptHeight * zoom, 0, 0,
                  picture.keptWidth, picture.keptHeight, picture.pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    HBRUSH outline = CreateSolidBrush(
        RGB(kChangedOutline >> 16 & 0xFF, kChangedOutline >> 8 & 0xFF, kChangedOutline & 0xFF));
    // A thin outline at small zooms leaves more of the cell visible.
    const int line = zoom >= 3 ? 2 : 1;
    for (int row = 0; row < change.grid.down; ++row)
        for (int column = 0; column < change.grid.across; ++column) {
            if (!change.cellChanged(column, row)) continue;
            // The cell comes in pixels of the full picture, before `shrink`. Each picture passes
            // its own height, as the two may differ.
            const CellRect cell = cellRect(change.grid, picture.height, column, row);
            // Left and top round down, right and bottom round up, so a kept pixel that the cell
            // only partly covers is still inside the outline. With x 10, width 5, shrink 4 and
            // zoom 2, the edges are 10 / 4 * 2 = 4 and 18 / 4 * 2 = 8. Dividing before multiplying
            // keeps them on whole zoomed pixels.
            const int x0 = x + cell.x / picture.shrink * zoom;
            const int y0 = y + cell.y / picture.shrink * zoom;
            const int x1 = x + (cell.x + cell.width + picture.shrink - 1) / picture.shrink * zoom;
            const int y1 = y + (cell.y + cell.height + picture.shrink - 1) / picture.shrink * zoom;
            // FrameRect draws a border one unit thick, so a thicker line is made of frames each
            // one pixel further in.
            for (int k = 0; k < line; ++k) {
                RECT frame{x0 + k, y0 + k, x1 - k, y1 - k};
                FrameRect(dc, &frame, outline);
            }
        }
    DeleteObject(outline);
}

// BeginPaint also marks the area as drawn; without it Windows would go on sending WM_PAINT.
void paint(HWND view, const ViewState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(view, &ps);
    const ChangePicture& p = state.shown.change.picture;
    // The summary control takes the first text row and the Before and After labels the second, so
    // the pictures start at 8 + 2 * 20 = 48. `layOut` counts the same rows.
    const int top = kMargin + 2 * kLineHeight;
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TextOutW(dc, kMargin, kMargin + kLineHeight, L"Before", 6);
    const int afterX = kMargin + pictureRoomWidth(state) + kMargin * 2;
    TextOutW(dc, afterX, kMargin + kLineHeight, L"After", 5);
    drawPicture(dc, kMargin, top, p.before, p, state.zoom);
    drawPicture(dc, afterX, top, p.after, p, state.zoom);
    EndPaint(view, &ps);
}

// Places the controls under the pictures and sizes the view around them.
void layOut(HWND view, ViewState& state) {
    // Room for both pictures, a margin at each side and two between them, matching `afterX` in
    // `paint`: with pictures 480 wide, After starts at 504 and ends at 984 of 992. The minimum of
    // 420 keeps the controls usable under small pictures.
    const int width = std::max(2 * pictureRoomWidth(state) + 4 * kMargin, 420);
    const int pictures = kMargin + 2 * kLineHeight + pictureRoomHeight(state) + kMargin;
    MoveWindow(state.summary, kMargin, kMargin, width - 2 * kMargin, kLineHeight, TRUE);
    MoveWindow(state.versions, kMargin, pictures + kLineHeight, width - 2 * kMargin, kListHeight,
               TRUE);
    const int buttons = pictures + kLineHeight + kListHeight + kMargin;
    MoveWindow(state.status, kMargin, buttons, width - 3 * kMargin - kButtonWidth, 2 * kLineHeight,
               TRUE);
    MoveWindow(state.restore, width - kMargin - kButtonWidth, buttons, kButtonWidth, kButtonHeight,
               TRUE);
    // The height counts two text lines below `buttons`, since the status text is taller there than
    // the button (40 against 28).
    RECT frame{0, 0, width, buttons + 2 * kLineHeight + kMargin};
    // Turns the wanted client size into the whole window's. `left` and `top` become negative,
    // hence the differences below.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(view, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(view, GWL_EXSTYLE)));
    SetWindowPos(view, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Needed even where the size stays the same, as another version's pictures may have the same
    // dimensions.
    InvalidateRect(view, nullptr, TRUE);
}

// The order matters: the zoom depends on `shown`, and the layout on the zoom. `shown` comes by
// value, so passing `state.view` leaves that one whole.
void show(HWND view, ViewState& state, ChangeView shown) {
    state.shown = std::move(shown);
    chooseZoom(state);
    SetWindowTextW(state.summary, wide(state.shown.title + ": " + state.shown.summary).c_str());
    layOut(view, state);
}

void listVersions(ViewState& state) {
    SendMessageW(state.versions, LB_RESETCONTENT, 0, 0);
    for (const FileVersion& version : state.view.history.versions)
        SendMessageW(state.versions, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(wide(versionListLine(version)).c_str()));
    // Restore waits for a version to be chosen; the focus it had goes to the list.
    if (GetFocus() == state.restore) SetFocus(state.versions);
    EnableWindow(state.restore, FALSE);
    // The status is written only when there is a problem, so the result that `onRestore` has just
    // put there otherwise stays.
    if (!state.view.history.problem.empty())
        SetWindowTextW(state.status, wide(state.view.history.problem).c_str());
}

// LB_GETCURSEL gives LB_ERR, which is -1, when nothing is chosen; a row outside the history also
// becomes -1.
int chosenVersion(const ViewState& state) {
    const auto row = static_cast<int>(SendMessageW(state.versions, LB_GETCURSEL, 0, 0));
    return row >= 0 && row < static_cast<int>(state.view.history.versions.size()) ? row : -1;
}

void onVersionChosen(HWND view, ViewState& state) {
    const int row = chosenVersion(state);
    EnableWindow(state.restore, row >= 0);
    if (row < 0) return;
    show(view, state,
         versionAgainstNow(state.folder, state.view.history,
                           state.view.history.versions[static_cast<std::size_t>(row)]));
}

// Works on the history in `view`, then reads it again from the folder and refills the list. That
// clears the choice and disables Restore until a version is chosen again.
void onRestore(ViewState& state) {
    const int row = chosenVersion(state);
    if (row < 0) return;
    const FileVersion version = state.view.history.versions[static_cast<std::size_t>(row)];
    ResultLog log;
    restoreFileVersion(log, state.folder, state.view.history, version);
    std::string text = joinedText(log);
    // Stepping on by 2 passes the inserted "\r\n"; a step of 1 would find the same '\n' again and
    // never end. In "a\nb" the break is at 1, and the next search starts at 3, on 'b'.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    SetWindowTextW(state.status, win32::widen(text).c_str());
    // The callback is optional, and calling an empty std::function throws.
    if (state.log) state.log(log.lines);
    state.view.history = fileHistory(state.folder, state.view.history.name);
    listVersions(state);
}

// The 10 x 10 size is only provisional, as `layOut` places the control. For a child window the
// menu argument carries the control number, which comes back in the low word of WM_COMMAND.
HWND child(HWND view, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                   view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
    return control;
}

LRESULT CALLBACK viewProcedure(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    // Comes before WM_CREATE and brings the last argument of CreateWindowExW, the `ViewState`,
    // which the later messages need.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(view, message, wParam, lParam);
    }
    ViewState* state = viewStateOf(view);
    // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when there is no
    // state yet.
    if (state == nullptr) return DefWindowProcW(view, message, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            state->summary = child(view, L"STATIC", L"", SS_LEFTNOWORDWRAP, kViewSummaryId);
            // Without LBS_SORT the rows keep the order they were added in, which `chosenVersion`
            // relies on. LBS_NOTIFY is for double clicks; selection changes reach WM_COMMAND as
            // LBN_SELCHANGE.
            state->versions =
                child(view, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
                      kViewVersionsId);
            state->status = child(view, L"STATIC", L"", SS_LEFT, kViewStatusId);
            state->restore =
                child(view, L"BUTTON", L"Restore", WS_TABSTOP | BS_PUSHBUTTON, kViewRestoreId);
            // `listVersions` and `show` send to the controls, so they come after all four are
            // made.
            listVersions(*state);
            show(view, *state, state->view);
            return 0;
        case WM_PAINT:
            paint(view, *state);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kViewVersionsId && HIWORD(wParam) == LBN_SELCHANGE)
                onVersionChosen(view, *state);
            if (LOWORD(wParam) == kViewRestoreId && HIWORD(wParam) == BN_CLICKED) onRestore(*state);
            if (LOWORD(wParam) == IDCANCEL) DestroyWindow(view);
            return 0;
        case WM_CLOSE:
            DestroyWindow(view);
            return 0;
        // The last message a window gets. The stored pointer is cleared first, and the state is
        // deleted only after DefWindowProcW has returned.
        case WM_NCDESTROY: {
            SetWindowLongPtrW(view, GWLP_USERDATA, 0);
            std::unique_ptr<ViewState> owned(state);
            return DefWindowProcW(view, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(view, message, wParam, lParam);
}

// Called for each view opened; from the second on, the class already exists, which counts as
// success.
bool registerViewClass() {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof viewClass;
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    viewClass.lpszClassName = kViewClass;
    return RegisterClassExW(&viewClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The text of the line of `logArea` holding character `at` (-1: the caret's).
std::string lineAt(HWND logArea, LONG at) {
    if (at < 0) {
        CHARRANGE selected{};
        SendMessageW(logArea, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
        // The start of the selection, or the caret where nothing is selected.
        at = selected.cpMin;
    }
    const auto line = static_cast<WPARAM>(SendMessageW(logArea, EM_EXLINEFROMCHAR, 0, at));
    const auto start = static_cast<WPARAM>(SendMessageW(logArea, EM_LINEINDEX, line, 0));
    const auto length = static_cast<int>(SendMessageW(logArea, EM_LINELENGTH, start, 0));
    // One character more than the line, and at least two in all, so there is room for the count in
    // the first element even on an empty line: a line of 5 gets 6.
    std::wstring text(static_cast<std::size_t>(std::max(length, 1)) + 1, L'\0');
    // EM_GETLINE takes the room in the buffer's first WORD.
    text[0] = static_cast<wchar_t>(text.size());
    const auto copied = static_cast<std::size_t>(
        SendMessageW(logArea, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data())));
    // EM_GETLINE adds no terminating null, so its count sets the end, held to the line's own
    // length.
    text.resize(std::min(copied, static_cast<std::size_t>(length)));
    return win32::narrow(text);
}

}  // namespace

// A rich edit control takes a pointer to a POINTL here and returns the character's index, where a
// plain edit control takes packed coordinates.
LONG charAtPoint(HWND logArea, POINT point) {
    POINTL at{point.x, point.y};
    return static_cast<LONG>(
        SendMessageW(logArea, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
}

bool lineNamesFile(HWND logArea, LONG at) {
    return !fileOfLine(lineAt(logArea, at)).written.empty();
}

HWND openChangeViewAt(HWND owner, HWND logArea, LONG at, const std::string& folder, LogLines log) {
    auto state = std::make_unique<ViewState>();
    // Checked before the open view is closed, so a line that names no file leaves that view as it
    // was.
    if (!viewOfLine(folder, lineAt(logArea, at), state->view)) return nullptr;
    if (!registerViewClass()) return nullptr;
    // Keeps an owner to one view at a time.
    if (HWND open = changeViewOf(owner)) DestroyWindow(open);
    state->folder = folder;
    state->log = std::move(log);
    state->owner = owner;
    const std::wstring title = wide(state->view.title + ": before and after");
    // WM_CREATE runs inside this call and fits the window to its pictures, so 600 x 400 does not
    // last.
    HWND view = CreateWindowExW(0, kViewClass, title.c_str(),
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, 600, 400, owner, nullptr,
                                GetModuleHandleW(nullptr), state.get());
    if (view == nullptr) return nullptr;
    state.release();  // the view owns it from WM_NCCREATE on
    ShowWindow(view, SW_SHOWNORMAL);
    // With the focus on the list, the arrow keys choose a version at once. The handle is read
    // through the window, as `state` has been released.
    SetFocus(viewStateOf(view)->versions);
    return view;
}

// Searches the top-level windows by class, each time going on after the last one found, since
// views of other owners share the class.
HWND changeViewOf(HWND owner) {
    HWND view = nullptr;
    while ((view = FindWindowExW(nullptr, view, kViewClass, nullptr)) != nullptr)
        if (GetWindow(view, GW_OWNER) == owner) return view;
    return nullptr;
}

bool handleChangeViewMessage(MSG& message) {
    if (message.hwnd == nullptr) return false;
    // For a control this is the view around it, for the view itself the view. GA_ROOT does not
    // follow owners, so the main window's messages fail the class test below.
    HWND view = GetAncestor(message.hwnd, GA_ROOT);
    wchar_t className[64] = {};
    if (view == nullptr || GetClassNameW(view, className, 64) == 0 ||
        std::wstring(className) != kViewClass)
        return false;
    // Tab between the controls; Escape comes as IDCANCEL and closes the view.
    return IsDialogMessageW(view, &message) != FALSE;
}

}  // namespace seamwell::ui
