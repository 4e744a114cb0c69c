// The toolkit's own options on the window program's command line (-platform,
// -style, -display and the rest), which Qt takes before the program reads
// what is left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seamwell::ui {

struct SplitArguments {
    std::vector<std::string> toolkit;  // for the toolkit, in their order, values included
    std::vector<std::string> own;      // everything else, for the program's own reader
};

// Takes Qt's options, each with one dash or two, with its value in the next
// argument (or after '=' for the ones Qt reads so), out of `arguments` (those
// after the program's name). Nothing after "--" is the toolkit's.
SplitArguments splitToolkitOptions(const std::vector<std::string>& arguments);

// The value of the last toolkit option `name` ("-platform") among
// `toolkit`, whichever number of dashes it was given with; empty when none.
std::string toolkitOptionValue(const std::vector<std::string>& toolkit, std::string_view name);

}  // namespace seamwell::ui
