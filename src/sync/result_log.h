// The ordered lines of text that a pass reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace seamwell {

struct ResultLog {
    std::vector<std::string> lines;
    // Called with each line as it is appended, when set: the window shows it,
    // the command prints it.
    std::function<void(const std::string&)> onLine;
};

void appendLine(ResultLog& log, std::string line);
void clearLog(ResultLog& log);

// The lines joined by single line feeds, none after the last.
std::string joinedText(const ResultLog& log);

}  // namespace seamwell
