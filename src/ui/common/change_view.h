// What a window's before/after view of a log line shows, as plain values
// that either toolkit draws: the file the line names, its pictures before and
// after with the changed cells, the versions kept of it, and a restore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sync/change_pictures.h"
#include "sync/file_history.h"

namespace seamwell::ui {

// The file a conversion's line names as written ("(en) 1TIL0000.BMP" wrote
// G1TIL0000.BMP, "(de) 1TIL0000.BMP" wrote 1TIL0000.BMP), and for a failure
// its source and the reason. `written` is empty for any other line.
struct LineFile {
    std::string written;
    std::string source;
    std::string failure;  // the reason of a failure line, empty otherwise
};
LineFile fileOfLine(std::string_view line);

struct ChangeView {
    std::string title;    // the file shown
    std::string summary;  // "3 of 64 tiles changed", or why there is nothing to show
    FileChange change;
    FileHistory history;
};

// The view of `line` of a pass or dry run in `folder`: what the last pass
// wrote (before: the version it kept), or where it did not, what a pass
// would write now (made in memory); for a failure line, the source as read
// and why. False where the line names no file.
bool viewOfLine(const std::string& folder, std::string_view line, ChangeView& view);

// The view of a kept version against the file now.
ChangeView versionAgainstNow(const std::string& folder, const FileHistory& history,
                             const FileVersion& version);

// A version as the view's list shows it: "2027-01-04 14:02:10 UTC  host  4214 bytes".
std::string versionListLine(const FileVersion& version);

// The whole factor (1 to 16) that makes the larger of two pictures of
// `width` x `height` kept pixels fit `room` x `roomHeight`: nearest
// neighbour, every pixel stays sharp. 1 where even that does not fit.
std::int32_t wholeZoom(std::int32_t width, std::int32_t height, std::int32_t room,
                       std::int32_t roomHeight);

}  // namespace seamwell::ui
