#include "ui/common/run_main_window.h"

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include "platform/command_line.h"
#include "platform/folder_access.h"
#include "platform/win32_support.h"
#include "ui/common/window_command_line.h"
#include "ui/common/window_passes.h"
#include "ui/win32/main_window_win32.h"

namespace seamwell::ui {

namespace {

constexpr const char* kProgram = "seamwell.exe";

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

// What the program says: `text` in a box or a console alike, `forConsole`
// only in a console (it speaks of running commands there). An error's text
// starts with the program's name, as a console shows it; a box, titled
// Seamwell, drops that.
struct Message {
    std::string text;
    bool isError = false;
    std::string forConsole;
};

std::string withoutProgramName(std::string text) {
    const std::string prefix = std::string(kProgram) + ": ";
    if (!text.starts_with(prefix)) return text;
    text.erase(0, prefix.size());
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// `text` with each line longer than a console's 80 columns broken at its
// last space before them; a box breaks its lines itself.
std::string wrappedForConsole(const std::string& text) {
    constexpr std::size_t kColumns = 79;
    std::string wrapped;
    std::size_t lineStart = 0;
    for (char c : text) {
        wrapped += c;
        if (c == '\n') {
            lineStart = wrapped.size();
        } else if (wrapped.size() - lineStart > kColumns) {
            const std::size_t space = wrapped.rfind(' ');
            if (space == std::string::npos || space < lineStart) continue;
            wrapped[space] = '\n';
            lineStart = space + 1;
        }
    }
    return wrapped;
}

void tell(const Message& message) {
    const DWORD which = message.isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (reachConsole(which)) {
        std::FILE* stream = message.isError ? stderr : stdout;
        // An error stays one line, for a script to read.
        const std::string text = message.isError ? message.text : wrappedForConsole(message.text);
        std::fputs((text + message.forConsole).c_str(), stream);
        std::fflush(stream);
        return;
    }
    const UINT icon = message.isError ? UINT{MB_ICONERROR} : UINT{MB_ICONINFORMATION};
    MessageBoxW(nullptr, win32::widen(withoutProgramName(message.text)).c_str(), L"Seamwell",
                MB_OK | icon);
}

// Windows' own words for `error` (a GetLastError code), in the user's
// language, without the line break it ends with.
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length != 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!words.empty() && std::iswspace(static_cast<wint_t>(words.back()))) words.pop_back();
    if (words.empty()) return "Windows gives error " + std::to_string(error) + ".";
    return win32::narrow(words);
}

// Why Windows will not open `folder` as a folder, in its own words; empty
// when it will.
std::string folderProblem(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(win32::widen(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return systemMessage(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "It is a file, not a folder.";
    return {};
}

// The help, laid out so that it reads the same in a message box's
// proportional font as in a console: no columns to line up.
Message usage() {
    return {
        .text =
            "Usage: seamwell.exe [--sync] [FOLDER]\n"
            "\n"
            "Opens the Seamwell window on FOLDER, or on the current folder when none is given. "
            "Each press of Sync converts the newer file of each pair of graphics into the "
            "older one.\n"
            "\n"
            "--sync\n"
            "      Syncs at once, as a press of Sync does, and keeps the window open with the "
            "log.\n"
            "/?, -h, --help\n"
            "      Shows this help.\n"
            "--version\n"
            "      Shows the version.\n",
        .isError = false,
        .forConsole = "\nseamwell-sync.exe runs the same pass in the console, without a window.\n"};
}

// The folder the command line names, as the reader takes it: the first
// argument that is not an option (every one after "--"); empty when none.
std::string namedFolder(const std::vector<std::string>& arguments) {
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (optionsEnded || argument.size() < 2 || argument[0] != '-')
            return argument;
    }
    return {};
}

// What was wrong with `arguments`, the reader's `message` but where Windows
// will not open the folder: then Windows' own words say why.
Message usageError(const std::vector<std::string>& arguments, const std::string& message) {
    const std::string folder = namedFolder(arguments);
    const std::string problem = folder.empty() ? std::string() : folderProblem(folder);
    if (problem.empty()) return {.text = message + "\n", .isError = true, .forConsole = {}};
    return {.text = std::string(kProgram) + ": the folder " + folder + " cannot be opened. " +
                    problem + "\n",
            .isError = true,
            .forConsole = {}};
}

// Opens the window on `folder`; with `syncAtOnce`, its first message is a
// press of Sync (Explorer's "Sync with Seamwell" on a folder).
int openWindow(const std::string& folder, bool syncAtOnce) {
    // The version 6 controls that the manifest asks for, and the tooltips.
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window =
        createMainWindow(GetModuleHandleW(nullptr), syncFolder(folder),
                         absoluteFolder(folder.empty() ? "." : folder), undoInFolder(folder));
    if (window == nullptr) {
        tell({.text =
                  "The Seamwell window cannot be opened. " + systemMessage(GetLastError()) + "\n",
              .isError = true,
              .forConsole = {}});
        return kWindowCannotOpen;
    }
    showMainWindow(window);
    if (syncAtOnce)
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kSyncButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(syncButtonOf(window)));

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        handleMessage(window, message);
    }
    return got == -1 ? kWindowCannotOpen : static_cast<int>(message.wParam);
}

// The run over the arguments after the program's name, in UTF-8. --sync is
// the Windows window's own: the reader shared with the other window never
// sees it.
int runWith(const std::vector<std::string>& given) {
    std::vector<std::string> arguments;
    bool syncAtOnce = false;
    bool optionsEnded = false;
    for (const std::string& argument : given) {
        optionsEnded = optionsEnded || argument == "--";
        if (!optionsEnded && argument == "--sync")
            syncAtOnce = true;
        else  // "/?" is how a Windows program is asked for its help.
            arguments.push_back(argument == "/?" ? "--help" : argument);
    }
    const WindowCommand command = parseWindowCommandLine(arguments, kProgram);
    switch (command.action) {
        case WindowCommand::Action::ShowHelp:
            tell(usage());
            return 0;
        case WindowCommand::Action::ShowVersion:
            tell({.text = windowVersion(), .isError = false, .forConsole = {}});
            return 0;
        case WindowCommand::Action::UsageError:
            tell(usageError(arguments, command.message));
            return kUsageError;
        case WindowCommand::Action::OpenWindow:
            break;
    }
    return openWindow(command.folder, syncAtOnce);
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
