// The ordered lines of text that a pass reports.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/pass_summary.h"

namespace seamwell {

struct ResultLog {
    std::vector<std::string> lines;
    // At most this many of the newest lines are kept, 0 for every line: a
    // log that lives for weeks (the watch's) stays the same size.
    std::size_t keepAtMost = 0;
    // Called with each line as it is appended, when set: the window shows it,
    // the command prints it.
    std::function<void(const std::string&)> onLine;
    // Called, when set, by a caller that runs several passes into one log
    // (a window's watch) with each one's summary as it ends.
    std::function<void(const PassSummary&)> onPassEnd;
    // Called, when set, by a pass as its pairs are done: `done` of the
    // `total` pairs its plan converts or refuses (0 of N once planned).
    std::function<void(int done, int total)> onProgress;
};

// Appends `line` as `printableText` shows it.
void appendLine(ResultLog& log, std::string_view line);
void clearLog(ResultLog& log);

// `text` as it may be shown on one line of a log or a terminal: every byte
// that is not part of UTF-8 and every control character (C0, DEL, C1) as
// \xNN, and the characters that end a line or turn text round (U+2028,
// U+2029, the bidirectional embeddings, overrides and isolates) as \u{NNNN}.
// No file or folder name, however it was made, so starts a line of its own,
// clears a terminal or makes a line read otherwise than it is.
std::string printableText(std::string_view text);

// The lines joined by single line feeds, none after the last.
std::string joinedText(const ResultLog& log);

}  // namespace seamwell
