#include "ui/run_main_window.h"

#include <cstdio>

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include "ui/main_window_win32.h"

namespace seamwell::ui {

namespace {

void reportCannotOpen(const char* reason) {
    std::fprintf(stderr, "seamwell: the window cannot be opened: %s\n", reason);
    std::fflush(stderr);
}

}  // namespace

int runMainWindow(char*) {
    // The version 6 controls that the manifest asks for, and the tooltips.
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window = createMainWindow(GetModuleHandleW(nullptr));
    if (window == nullptr) {
        reportCannotOpen("the window system did not create it");
        return kWindowCannotOpen;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        // Tab and Shift+Tab move between the two controls, as in a dialog.
        if (IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == -1 ? kWindowCannotOpen : static_cast<int>(message.wParam);
}

}  // namespace seamwell::ui
