// The command line both programs read (the engine knows nothing of it): `PROGRAM [OPTION...] [--]
// [DIR]`, with -h/--help and --version for each, and the words of its errors in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seamwell {

// The exit status for a command line the program cannot follow.
inline constexpr int kUsageError = 2;

// One option of a program besides --help and --version.
struct CommandOption {
    std::string_view name;            // "--dry-run"
    std::string_view shortName = {};  // "-n", or empty
    // For an option that takes a value, what it is, as the error for a missing
    // one says it ("a time in milliseconds"); empty for one that takes none.
    std::string_view valueName = {};
    // Names the option takes after the folder (`PROGRAM --history [DIR]
    // NAME`): how many, and what they are, as the error for missing ones
    // says it ("a file name").
    int operands = 0;
    std::string_view operandNames = {};
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    // The options given, in order, by their long name, with their values.
    std::vector<std::pair<std::string, std::string>> given;
    std::string folder;                 // the folder to work in; empty: the current folder
    std::vector<std::string> operands;  // the names after the folder an option takes
    std::string message;                // for UsageError: the line for standard error

    // Whether `name` was given; its value (the last one given), or empty.
    bool has(std::string_view name) const;
    std::string valueOf(std::string_view name) const;
};

// Reads `arguments` (those after the program's name) against `options`. An
// option taking a value has it in the next argument or after '='. After "--"
// everything is a folder, or with an option that takes names, the folder
// (if there is one more argument than names) and the names. A folder given must exist and be a
// folder. Unknown options, a missing value, a second folder and a folder that cannot be opened give
// UsageError with the line to print, which names `program`.
CommandLine readCommandLine(std::string_view program, const std::vector<std::string>& arguments,
                            std::span<const CommandOption> options);

// The line for a command line the program cannot follow: "PROGRAM: PROBLEM
// (try --help)".
std::string usageErrorLine(std::string_view program, std::string_view problem);

}  // namespace seamwell
