/*
 * Turns the command line into a `WindowCommand` and words what the program prints: help, version,
 * usage errors and the reason no window can open. The functions only return values or text;
 * printing and exit codes are left to the caller.
 */
#include "ui/window_command_line.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/folder_access.h"
#include "sync/result_log.h"

namespace seamwell::ui {

namespace {

constexpr const char* kProgram = "seamwell";
constexpr const char* kWithoutWindow = "; seamwell-sync runs a pass without a window";

// An unknown option -x reads: seamwell: unknown option '-x' (try --help).
WindowCommand usageError(const std::string& message) {
    return {.action = WindowCommand::Action::UsageError,
            .folder = {},
            .message = std::string(kProgram) + ": " + printableText(message) + " (try --help)"};
}

// An environment variable set to nothing counts as not set.
bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

// Arguments are read from left to right, and the first help, version or error ends the reading:
// "--help --bad" shows the help, "--bad --help" is an error. The folder is checked only after the
// loop, so a missing folder followed by --help still shows the help.
WindowCommand parseWindowCommandLine(int argumentCount, const char* const* arguments) {
    WindowCommand command;
    // Kept apart from `command.folder`, so that an empty argument also counts as a folder given
    // and is checked.
    bool folderGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argumentCount; ++i) {
        const std::string_view argument = arguments[i];
        // Only the first "--" is skipped; after it everything is a folder name, even "-x" or
        // another "--".
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            return {.action = WindowCommand::Action::ShowHelp, .folder = {}, .message = {}};
        } else if (!optionsEnded && argument == "--version") {
            // The size test lets a lone "-" through as a folder name.
            return {.action = WindowCommand::Action::ShowVersion, .folder = {}, .message = {}};
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option '" + std::string(argument) + "'");
        } else if (folderGiven) {
            return usageError("more than one folder given");
        } else {
            command.folder = std::string(argument);
            folderGiven = true;
        }
    }
    // With no folder named, the command goes back with its default values and nothing is checked.
    if (!folderGiven) return command;
    // `error` is an errno value, 0 when the folder opens. It stays in scope in the else branches.
    if (const int error = folderError(command.folder); error == ENOTDIR)
        return usageError(command.folder + " is not a folder");
    else if (error != 0)
        return usageError("cannot open folder " + command.folder + " (" + std::strerror(error) +
                          ")");
    return command;
}

std::string windowUsage() {
    return "Usage: seamwell [DIR]\n"
           "Opens the Seamwell window on DIR (default: the current folder): each press\n"
           "of Sync converts the newer file of each pair of graphics into the older one.\n"
           "\n"
           "  -h, --help     show this help\n"
           "      --version  show the version\n"
           "\n"
           "Without a display, seamwell-sync runs the same pass in a terminal.\n";
}

std::string windowVersion() {
    return std::string(kProgram) + " " + SEAMWELL_VERSION + "\n";
}

// The message has no line break at its end, unlike `windowUsage` and `windowVersion`.
std::string windowCannotOpenMessage(const char* platform, const char* display,
                                    const char* waylandDisplay) {
    // Only the beginning is compared, so "wayland-egl" counts as a display system, while
    // "offscreen" gets the message naming QT_QPA_PLATFORM.
    const std::string_view asked = isSet(platform) ? platform : "";
    const bool aDisplaySystem =
        asked.empty() || asked.starts_with("xcb") || asked.starts_with("wayland");
    if (!aDisplaySystem)
        return std::string(kProgram) + ": the window cannot be opened: no window system '" +
               std::string(asked) + "' (QT_QPA_PLATFORM)" + kWithoutWindow;
    // DISPLAY is named first when both variables are set.
    std::string reason;
    if (isSet(display))
        reason = std::string("cannot connect to DISPLAY ") + display;
    else if (isSet(waylandDisplay))
        reason = std::string("cannot connect to WAYLAND_DISPLAY ") + waylandDisplay;
    else
        reason = "DISPLAY is not set";
    return std::string(kProgram) + ": no display to open the window on (" + reason + ")" +
           kWithoutWindow;
}

}  // namespace seamwell::ui
