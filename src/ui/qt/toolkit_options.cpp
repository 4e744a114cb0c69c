/*
 * Sorts command line arguments into the toolkit's and the program's own by looking each name up in
 * two tables, options with a value and flags, and reads single values back from the toolkit's
 * share. Arguments are passed on as typed; the second dash is dropped only for comparing.
 */
#include "ui/qt/toolkit_options.h"

#include <algorithm>
#include <span>

namespace seamwell::ui {

namespace {

// Qt's options that take a value: the window system and its plugins, the
// first window's geometry, icon and title (with X11's older names), the
// display, the session, the style.
constexpr std::string_view kWithValue[] = {"-platform",        "-platformpluginpath",
                                           "-platformtheme",   "-plugin",
                                           "-qwindowgeometry", "-geometry",
                                           "-qwindowicon",     "-icon",
                                           "-qwindowtitle",    "-title",
                                           "-display",         "-session",
                                           "-style",           "-stylesheet",
                                           "-qmljsdebugger"};
// And those that take none.
constexpr std::string_view kFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// `argument` with one dash where it has two: Qt reads both alike.
std::string_view oneDash(std::string_view argument) {
    // The result points into `argument`, which must outlive it.
    return argument.starts_with("--") ? argument.substr(1) : argument;
}

bool isIn(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

}  // namespace

// From "--platform=xcb", "pictures", "-style", "fusion" the toolkit gets the first and the last
// two, the program "pictures".
SplitArguments splitToolkitOptions(const std::vector<std::string>& arguments) {
    SplitArguments split;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The "--" itself goes along, so the program's reader still sees where options end.
        if (argument == "--") {
            split.own.insert(split.own.end(), arguments.begin() + static_cast<long>(i),
                             arguments.end());
            break;
        }
        // Without '=' find gives npos, and substr keeps the whole argument.
        const std::string_view name = oneDash(argument).substr(0, oneDash(argument).find('='));
        const bool withValue = isIn(kWithValue, name);
        if (!withValue && !isIn(kFlags, name)) {
            split.own.push_back(argument);
            continue;
        }
        split.toolkit.push_back(argument);
        const bool valueJoined = argument.find('=') != std::string::npos;
        // The next argument is taken unread, even if it looks like an option. An option at the
        // very end goes alone, without a value.
        if (withValue && !valueJoined && i + 1 < arguments.size())
            split.toolkit.push_back(arguments[++i]);
    }
    return split;
}

// Later matches overwrite earlier ones, so the last wins. `name` must be given with one dash.
std::string toolkitOptionValue(const std::vector<std::string>& toolkit, std::string_view name) {
    std::string value;
    for (std::size_t i = 0; i < toolkit.size(); ++i) {
        const std::string_view argument = oneDash(toolkit[i]);
        // The '=' belongs to the comparison: "-platform" must not match "-platformtheme=x".
        if (argument.starts_with(std::string(name) + "="))
            value = std::string(argument.substr(name.size() + 1));
        else if (argument == name && i + 1 < toolkit.size())
            value = toolkit[++i];
    }
    return value;
}

}  // namespace seamwell::ui
