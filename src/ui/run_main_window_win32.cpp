#include "ui/run_main_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include "platform/command_line.h"
#include "platform/folder_access.h"
#include "platform/win32_support.h"
#include "ui/main_window_win32.h"
#include "ui/window_command_line.h"

namespace seamwell::ui {

namespace {

// A window program has no console of its own. Its --help, --version and
// usage errors go where the user can read them: to standard output or error
// where the caller redirected them (a script, a test); else to the console of
// the command prompt it was started from; else, started from Explorer or a
// shortcut, into a message box.
bool hasStream(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool reachConsole(DWORD which) {
    if (hasStream(which)) return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    std::FILE* ignored = nullptr;
    if (which == STD_OUTPUT_HANDLE) return freopen_s(&ignored, "CONOUT$", "w", stdout) == 0;
    return freopen_s(&ignored, "CONOUT$", "w", stderr) == 0;
}

void tell(const std::string& text, bool isError) {
    const DWORD which = isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (reachConsole(which)) {
        std::FILE* stream = isError ? stderr : stdout;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
        return;
    }
    const UINT icon = isError ? UINT{MB_ICONERROR} : UINT{MB_ICONINFORMATION};
    MessageBoxW(nullptr, win32::widen(text).c_str(), L"Seamwell", MB_OK | icon);
}

int openWindow(const std::string& folder) {
    // The version 6 controls that the manifest asks for, and the tooltips.
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window = createMainWindow(GetModuleHandleW(nullptr), syncFolder(folder),
                                   absoluteFolder(folder.empty() ? "." : folder));
    if (window == nullptr) {
        tell("seamwell: the window cannot be opened: the window system did not create it\n", true);
        return kWindowCannotOpen;
    }
    showMainWindow(window);

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        // Tab and Shift+Tab move between the two controls, Enter presses the
        // default button, as in a dialog.
        if (IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == -1 ? kWindowCannotOpen : static_cast<int>(message.wParam);
}

// The run over the arguments after the program's name, in UTF-8.
int runWith(const std::vector<std::string>& given) {
    const WindowCommand command = parseWindowCommandLine(given);
    switch (command.action) {
        case WindowCommand::Action::ShowHelp:
            tell(windowUsage(), false);
            return 0;
        case WindowCommand::Action::ShowVersion:
            tell(windowVersion(), false);
            return 0;
        case WindowCommand::Action::UsageError:
            tell(command.message + "\n", true);
            return kUsageError;
        case WindowCommand::Action::OpenWindow:
            break;
    }
    return openWindow(command.folder);
}

}  // namespace

// The arguments come from the wide command line, so that a folder named
// beyond the code page arrives intact.
int runMainWindow(int argumentCount, char** arguments) {
    return runWith(commandLineArguments(argumentCount, arguments));
}

// Not the process's command line: a test calls this with options of its own.
int runMainWindow(char*) {
    return runWith({});
}

}  // namespace seamwell::ui
