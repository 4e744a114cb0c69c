/*
 * Turns the window program's arguments into a WindowCommand and builds the texts it prints. The
 * arguments go first through withFolderOfFile, which turns a file into its folder, and then
 * through the command's own reader, whose result is mapped case by case. Nothing here prints or
 * exits: the caller gets strings and an action and decides what to do with them.
 */
#include "ui/common/window_command_line.h"

#include <cerrno>
#include <string_view>

#include "platform/folder.h"
#include "platform/folder_access.h"

namespace seamwell::ui {

namespace {

constexpr const char* kProgram = "seamwell";
constexpr const char* kWithoutWindow = "; seamwell-sync runs a pass without a window";

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// `arguments` with a file that is not a folder, but lies in one, replaced by
// its folder: what a file manager passes for a file opens the folder of it.
std::vector<std::string> withFolderOfFile(std::vector<std::string> arguments) {
    bool optionsEnded = false;
    for (std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and so counts as a path; after "--" so does "-x".
        const bool anOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (anOption) continue;
        // Only ENOTDIR leads to a replacement, so a missing path stays as typed for the reader to
        // report. The parent is tested too because on POSIX "a.txt/b", with a.txt a file, also
        // fails with ENOTDIR, and there the parent is no folder either.
        if (folderError(argument) == ENOTDIR && folderError(folderOf(argument)) == 0)
            argument = folderOf(argument);
        // Stops at the first argument that is not an option, replaced or not; a second one reaches
        // the reader unchanged.
        break;
    }
    return arguments;
}

}  // namespace

WindowCommand parseWindowCommandLine(const std::vector<std::string>& arguments,
                                     std::string_view program) {
    // The reader gets the replaced arguments, so for a file its checks and `read.folder` concern
    // the folder around it.
    const CommandLine read = readCommandLine(program, withFolderOfFile(arguments), {});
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
    return "Usage: seamwell [DIR | FILE]\n"
           "Opens the Seamwell window on DIR, or on the folder that holds FILE: each\n"
           "press of Sync converts the newer file of each pair of graphics into the\n"
           "older one. Without either it opens the current folder where that holds\n"
           "graphics, else the folder used last; Folder... (Ctrl+O) or a folder dropped\n"
           "on the window chooses another. Undo (Ctrl+Z) takes the last pass back after\n"
           "asking: each file it replaced gets back the version it kept.\n"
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
    // Compared by prefix, so "wayland-egl" counts as a display system as well. With nothing asked
    // for, the display is taken to be the trouble; a name such as "offscreen" gets the message
    // about the window system instead.
    const bool aDisplaySystem =
        asked.empty() || asked.starts_with("xcb") || asked.starts_with("wayland");
    if (!aDisplaySystem)
        return std::string(kProgram) + ": the window cannot be opened: no window system '" +
               std::string(asked) + "' (" + where.platform + ")" + kWithoutWindow;
    std::string reason;
    // When both displays are set, the message names `display` alone; the Wayland one is mentioned
    // only without it.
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
