/*
 * Turns a program's arguments into a CommandLine in two stages. The first walks the arguments in
 * order, storing options by their long names and setting everything else aside. The second, once
 * all options are known, splits what was set aside into a folder and the names an option takes. A
 * problem returns at once with a finished message, so a caller has to look at the action before it
 * uses any other field.
 */
#include "command_options.h"

#include <algorithm>
#include <cerrno>

#include "platform/folder_access.h"
#include "platform/system_error.h"
#include "sync/result_log.h"

namespace seamwell {

namespace {

// Starts from a fresh CommandLine, so options read before the problem are dropped.
CommandLine usageError(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.message = std::move(message);
    return line;
}

// The pointer leads into the caller's options and is good only as long as they are. An empty name
// must not match the options that have no short form, hence the check.
const CommandOption* findOption(std::span<const CommandOption> options, std::string_view name) {
    const auto found = std::ranges::find_if(options, [name](const CommandOption& option) {
        return option.name == name || (!option.shortName.empty() && option.shortName == name);
    });
    return found == options.end() ? nullptr : &*found;
}

// The reason a folder given cannot be worked in, for the user to mend
// (--help has nothing to add); empty when it can.
std::string folderProblem(std::string_view program, const std::string& folder) {
    // An errno value, 0 where the folder can be worked in.
    const int error = folderError(folder);
    if (error == 0) return {};
    const std::string start = std::string(program) + ": ";
    const std::string shown = printableText(folder);
    if (error == ENOTDIR) return start + shown + " is not a folder";
    return start + "cannot open folder " + shown + ": " + systemErrorText(error);
}

}  // namespace

// Compares long names only: after -n, has("--dry-run") is true and has("-n") is false.
bool CommandLine::has(std::string_view name) const {
    return std::ranges::any_of(given, [name](const auto& option) { return option.first == name; });
}

// Later values overwrite earlier ones, so --settle 100 --settle 300 gives "300". Empty also stands
// for an option not given, which only has() can tell apart.
std::string CommandLine::valueOf(std::string_view name) const {
    std::string value;
    for (const auto& [option, optionValue] : given)
        if (option == name) value = optionValue;
    return value;
}

std::string usageErrorLine(std::string_view program, std::string_view problem) {
    // The problem may name a folder or an argument as the user typed it.
    return std::string(program) + ": " + printableText(problem) + " (try --help)";
}

CommandLine readCommandLine(std::string_view program, const std::vector<std::string>& arguments,
                            std::span<const CommandOption> options) {
    CommandLine line;
    std::vector<std::string> plain;  // the folder and the names, as given
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" is no option, and after "--" nothing is.
        const bool anOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!anOption) {
            plain.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Acts where it stands: an unknown option before it is still an error, one after it is
        // never read.
        if (argument == "-h" || argument == "--help") {
            line.action = CommandLine::Action::ShowHelp;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::ShowVersion;
            return line;
        }
        // "--settle=300" splits into "--settle" and "300"; without '=' the name is the whole
        // argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const CommandOption* option = findOption(options, name);
        if (option == nullptr || (equals != std::string_view::npos && option->valueName.empty()))
            return usageError(
                usageErrorLine(program, "unknown option '" + std::string(argument) + "'"));
        std::string value;
        if (equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
        } else if (!option->valueName.empty()) {
            if (i + 1 == arguments.size())
                return usageError(usageErrorLine(program, std::string(option->name) + " needs " +
                                                              std::string(option->valueName)));
            // Moving i on keeps the loop from reading the value as an argument, even one that
            // starts with '-'.
            value = arguments[++i];
        }
        line.given.emplace_back(std::string(option->name), std::move(value));
    }
    // The last option given that takes names decides. findOption cannot fail here, as the names
    // stored came from these same options.
    const CommandOption* naming = nullptr;
    for (const auto& given : line.given)
        if (const CommandOption* option = findOption(options, given.first); option->operands > 0)
            naming = option;
    const std::size_t names = naming != nullptr ? static_cast<std::size_t>(naming->operands) : 0;
    if (plain.size() < names)
        return usageError(usageErrorLine(
            program, std::string(naming->name) + " needs " + std::string(naming->operandNames)));
    if (plain.size() > names + 1)
        return usageError(usageErrorLine(
            program, names == 0 ? "more than one folder given"
                                : std::string(naming->name) + " takes a folder and " +
                                      std::string(naming->operandNames) + ", no more"));
    // Names are taken from the end: --restore DIR NAME ID leaves DIR as the folder, and --restore
    // NAME ID leaves none.
    line.operands.assign(plain.end() - static_cast<std::ptrdiff_t>(names), plain.end());
    if (plain.size() == names + 1) {
        line.folder = plain.front();
        // This line already starts with the program's name, so it does not go through
        // usageErrorLine.
        if (std::string problem = folderProblem(program, line.folder); !problem.empty())
            return usageError(std::move(problem));
    }
    return line;
}

}  // namespace seamwell
