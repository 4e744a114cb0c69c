#include "ui/common/window_command_line.h"

#include <string_view>

namespace seamwell::ui {

namespace {

constexpr const char* kProgram = "seamwell";
constexpr const char* kWithoutWindow = "; seamwell-sync runs a pass without a window";

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

WindowCommand parseWindowCommandLine(const std::vector<std::string>& arguments,
                                     std::string_view program) {
    const CommandLine read = readCommandLine(program, arguments, {});
    switch (read.action) {
        case CommandLine::Action::ShowHelp:
            return {.action = WindowCommand::Action::ShowHelp, .folder = {}, .message = {}};
        case CommandLine::Action::ShowVersion:
            return {.action = WindowCommand::Action::ShowVersion, .folder = {}, .message = {}};
        case CommandLine::Action::UsageError:
            return {
                .action = WindowCommand::Action::UsageError, .folder = {}, .message = read.message};
        case CommandLine::Action::Run:
            break;
    }
    return {.action = WindowCommand::Action::OpenWindow, .folder = read.folder, .message = {}};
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

std::string windowCannotOpenMessage(const char* platform, const char* display,
                                    const char* waylandDisplay, const WhereAsked& where) {
    const std::string_view asked = isSet(platform) ? platform : "";
    const bool aDisplaySystem =
        asked.empty() || asked.starts_with("xcb") || asked.starts_with("wayland");
    if (!aDisplaySystem)
        return std::string(kProgram) + ": the window cannot be opened: no window system '" +
               std::string(asked) + "' (" + where.platform + ")" + kWithoutWindow;
    std::string reason;
    if (isSet(display))
        reason = "cannot connect to " + std::string(where.display) + " " + display;
    else if (isSet(waylandDisplay))
        reason = std::string("cannot connect to WAYLAND_DISPLAY ") + waylandDisplay;
    else
        reason = "DISPLAY is not set";
    return std::string(kProgram) + ": no display to open the window on (" + reason + ")" +
           kWithoutWindow;
}

}  // namespace seamwell::ui
