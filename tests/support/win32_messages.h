// The Win32 window's tests take the window's messages as the program's own
// loop does: each through `handleMessage`, which gives the dialog keys first.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "ui/win32/main_window_win32.h"

namespace seamwell::ui {

// Takes the messages until `done` holds; false after ten seconds, so that a
// fault fails the test instead of hanging it.
inline bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd != nullptr)
                handleMessage(GetAncestor(message.hwnd, GA_ROOT), message);
            else
                DispatchMessageW(&message);
        }
        // Until the next message; what a worker thread changes meanwhile
        // reaches the window as a message too, and is looked at within 50 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

// A key pressed on the control with the focus, as the system posts it;
// `shift` held down meanwhile.
inline void pressKey(WPARAM key, bool shift = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    if (key == VK_SPACE) PostMessageW(focus, WM_CHAR, L' ', 1);
    PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    pumpUntil([] {
        MSG pending;
        return !PeekMessageW(&pending, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
    });
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

}  // namespace seamwell::ui
