// The window program's command line and its messages on standard error, as
// plain strings: every window of the program (whatever its toolkit) reads the
// same arguments and says the same words.
#pragma once

#include <string>
#include <vector>

#include "sync/command_options.h"

namespace seamwell::ui {

struct WindowCommand {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };
    Action action = Action::OpenWindow;
    std::string folder;   // the folder to sync; empty: the current folder
    std::string message;  // for UsageError: the line for standard error
};

// Reads `seamwell [-h|--help] [--version] [--] [DIR]` from the arguments after
// the program's name, as the command's reader does: a folder given must exist
// and be a folder; unknown options, a second folder and a folder that cannot
// be opened give UsageError with the message to print.
WindowCommand parseWindowCommandLine(const std::vector<std::string>& arguments);

// The text of --help and of --version, each ending in a line feed.
std::string windowUsage();
std::string windowVersion();

// The line (without a line feed) that says why no window could be opened and
// what to do instead. `platform` is the window system the user asked for, if
// any; `display` and `waylandDisplay` are the displays the environment names
// (null or empty when none).
std::string windowCannotOpenMessage(const char* platform, const char* display,
                                    const char* waylandDisplay);

}  // namespace seamwell::ui
