#include "sync/result_log.h"

#include <utility>

namespace seamwell {

void appendLine(ResultLog& log, std::string line) {
    log.lines.push_back(std::move(line));
    if (log.onLine) log.onLine(log.lines.back());
}

void clearLog(ResultLog& log) {
    log.lines.clear();
}

std::string joinedText(const ResultLog& log) {
    std::string text;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += log.lines[i];
    }
    return text;
}

}  // namespace seamwell
