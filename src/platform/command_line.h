// The program's arguments as UTF-8, whatever the system hands over.
#pragma once

#include <string>
#include <vector>

namespace seamwell {

// The arguments after the program's name. On POSIX systems `argv` as it is;
// on Windows the wide command line, so that a folder named beyond the ANSI
// code page arrives intact (the narrow `argv` would have lost it).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether standard error is a terminal (a console on Windows), where a line
// that updates itself can be shown; not when it goes to a file or a pipe.
bool standardErrorIsTerminal();

}  // namespace seamwell
