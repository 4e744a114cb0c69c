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
        Sleep(1);
    }
    return true;
}

}  // namespace seamwell::ui
