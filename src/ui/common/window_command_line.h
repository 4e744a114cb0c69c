// The window program's command line and its messages on standard error, as
// plain strings: every window of the program (whatever its toolkit) reads the
// same arguments and says the same words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_options.h"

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
// be opened give UsageError with the message to print, which names `program`
// (the name the user knows the program by).
WindowCommand parseWindowCommandLine(const std::vector<std::string>& arguments,
                                     std::string_view program = "seamwell");

// The text of --help and of --version, each ending in a line feed.
std::string windowUsage();
std::string windowVersion();

// Where the user named the window system and the display: the environment's
// variables, or the toolkit's options on the command line.
struct WhereAsked {
    const char* platform = "QT_QPA_PLATFORM";
    const char* display = "DISPLAY";
};

// The line (without a line feed) that says why no window could be opened and
// what to do instead. `platform` is the window system the user asked for, if
// any; `display` and `waylandDisplay` are the displays asked for (null or
// empty when none); `where` says where each was asked for.
std::string windowCannotOpenMessage(const char* platform, const char* display,
                                    const char* waylandDisplay, const WhereAsked& where = {});

}  // namespace seamwell::ui
