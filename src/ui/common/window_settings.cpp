/*
 * Converts the window's settings to and from named text entries, and works out where a window may
 * be placed. Reading treats the entries as untrusted text: a malformed one leaves its default, and
 * the first such name is reported through `problem`. Writing uses the same names, so what
 * entriesOf produces can be read back by settingsFromEntries. The placement functions are plain
 * arithmetic on rectangles and leave the settings alone.
 */
#include "ui/common/window_settings.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace seamwell::ui {

namespace {

constexpr const char* kRecentFolderPrefix = "RecentFolder";
constexpr const char* kFrameNames[] = {"WindowX", "WindowY", "WindowWidth", "WindowHeight"};
constexpr const char* kSyncOnSave = "SyncOnSave";
constexpr const char* kKeepOnTop = "KeepOnTop";

// Longer than any path a system opens (PATH_MAX is 4096, Windows' long paths
// 32767 UTF-16 units): a longer entry is not a path that was kept.
constexpr std::size_t kLongestPath = 32767 * 3;
// Far beyond any desktop of screens side by side, far below an overflow when
// added to each other.
constexpr int kFarthestCoordinate = 1'000'000;

// Entries count from 1 while the list counts from 0: index 0 is "RecentFolder1".
std::string recentFolderName(std::size_t index) {
    return kRecentFolderPrefix + std::to_string(index + 1);
}

// A path as a store may give it back: absolute, of bounded length, without a
// control character (a line feed would forge a line of the menu or the log).
bool isKeptPath(const std::string& path) {
    if (path.empty() || path.size() > kLongestPath) return false;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and get the path refused.
    if (std::ranges::any_of(
            path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    // All three forms are accepted on every platform. "C:\x" passes, while "C:" and "C:x" do not,
    // since they depend on the drive's current folder.
    const bool posixAbsolute = path.front() == '/';
    const bool driveAbsolute =
        path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const bool shareAbsolute = path.starts_with("\\\\");
    return posixAbsolute || driveAbsolute || shareAbsolute;
}

std::optional<int> boundedInteger(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so "12px" is caught by `stop !=
    // end`. A leading space or plus sign and a number too large for int are refused as well.
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    if (value < -kFarthestCoordinate || value > kFarthestCoordinate) return std::nullopt;
    return value;
}

std::optional<bool> switchValue(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

void noteProblem(std::string* problem, bool& noted, const std::string& name) {
    // Only the first problem is kept; later ones do not overwrite it.
    if (noted || problem == nullptr) return;
    *problem = name;
    noted = true;
}

// Reads one switch into `value`, which keeps its default where the entry is
// missing or malformed.
void readSwitch(const SettingsEntries& entries, const char* name, bool& value, std::string* problem,
                bool& noted) {
    const auto found = entries.find(name);
    if (found == entries.end()) return;
    if (const std::optional<bool> read = switchValue(found->second))
        value = *read;
    else
        noteProblem(problem, noted, name);
}

}  // namespace

WindowSettings settingsFromEntries(const SettingsEntries& entries, std::string* problem) {
    WindowSettings settings;
    bool noted = false;
    for (std::size_t index = 0; index < kRecentFoldersKept; ++index) {
        const std::string name = recentFolderName(index);
        const auto found = entries.find(name);
        // A gap does not end the list: with only entries 1 and 3 present, both are read and become
        // the first two.
        if (found == entries.end()) continue;
        if (!isKeptPath(found->second)) {
            noteProblem(problem, noted, name);
            continue;
        }
        // A repeated folder keeps its first place, which is the newer one, as the list runs from
        // newest to oldest.
        if (std::ranges::find(settings.recentFolders, found->second) ==
            settings.recentFolders.end())
            settings.recentFolders.push_back(found->second);
    }
    std::optional<int> frame[4];
    int framePartsGiven = 0;
    for (int part = 0; part < 4; ++part) {
        const auto found = entries.find(kFrameNames[part]);
        if (found == entries.end()) continue;
        ++framePartsGiven;
        frame[part] = boundedInteger(found->second);
        if (!frame[part]) noteProblem(problem, noted, kFrameNames[part]);
    }
    // The frame is taken whole or not at all, since a position without a size, or the reverse,
    // cannot place a window.
    const bool frameWhole = std::ranges::all_of(frame, [](const auto& part) { return bool(part); });
    // x and y may be negative, as on a screen left of the main one, but a width or height of 0 or
    // less is refused.
    if (frameWhole && *frame[2] > 0 && *frame[3] > 0)
        settings.frame =
            ScreenRect{.x = *frame[0], .y = *frame[1], .width = *frame[2], .height = *frame[3]};
    else if (framePartsGiven > 0)
        noteProblem(problem, noted, "WindowWidth");
    readSwitch(entries, kSyncOnSave, settings.syncOnSave, problem, noted);
    readSwitch(entries, kKeepOnTop, settings.keepOnTop, problem, noted);
    return settings;
}

SettingsEntries entriesOf(const WindowSettings& settings) {
    SettingsEntries entries;
    // A longer list is cut at the end, which drops the oldest folders.
    const std::size_t kept = std::min(settings.recentFolders.size(), kRecentFoldersKept);
    for (std::size_t index = 0; index < kept; ++index)
        entries[recentFolderName(index)] = settings.recentFolders[index];
    // Without a frame the four entries are left out rather than written as zeros, which reading
    // would report as a problem.
    if (settings.frame) {
        const int parts[] = {settings.frame->x, settings.frame->y, settings.frame->width,
                             settings.frame->height};
        for (int part = 0; part < 4; ++part)
            entries[kFrameNames[part]] = std::to_string(parts[part]);
    }
    entries[kSyncOnSave] = settings.syncOnSave ? "true" : "false";
    entries[kKeepOnTop] = settings.keepOnTop ? "true" : "false";
    return entries;
}

// Lists each name entriesOf can write, including those it leaves out when there are fewer folders
// or no frame.
std::vector<std::string> settingsEntryNames() {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < kRecentFoldersKept; ++index)
        names.push_back(recentFolderName(index));
    names.insert(names.end(), std::begin(kFrameNames), std::end(kFrameNames));
    names.emplace_back(kSyncOnSave);
    names.emplace_back(kKeepOnTop);
    return names;
}

std::vector<std::string> withRecentFolder(std::vector<std::string> recent,
                                          const std::string& folder) {
    // `recent` is a copy, so erasing from it cannot disturb `folder` even when that refers to an
    // element of the caller's list. With A, B, C and folder C the result is C, A, B.
    std::erase(recent, folder);
    recent.insert(recent.begin(), folder);
    if (recent.size() > kRecentFoldersKept) recent.resize(kRecentFoldersKept);
    return recent;
}

namespace {

// Gives the shared area, or 0 when the rectangles are apart. Spans 0 to 100 and 80 to 180 share
// 100 - 80 = 20. Both sides must be positive before multiplying, since two negative ones would
// give a positive area; long long holds products beyond the range of int.
long long overlap(const ScreenRect& a, const ScreenRect& b) {
    const long long width = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long height =
        std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// `start` and `length` moved into `areaStart` .. `areaStart + areaLength`,
// `length` first shrunk to fit (not below `minimum`).
void fitInto(int& start, int& length, int areaStart, int areaLength, int minimum) {
    // With start 1800, length 400 and an area from 0 to 1920, the length stays 400 and the start
    // moves to 1520. The area's start is applied last, so when `minimum` is longer than the area
    // the window begins at its edge and runs over the far end.
    length = std::max(minimum, std::min(length, areaLength));
    start = std::min(start, areaStart + areaLength - length);
    start = std::max(start, areaStart);
}

}  // namespace

ScreenRect keptOnScreen(ScreenRect frame, const std::vector<ScreenRect>& workAreas,
                        int minimumWidth, int minimumHeight) {
    if (workAreas.empty()) return frame;
    // The first area is the fallback for a frame that touches none, such as one kept from a screen
    // since removed. On equal overlaps the earlier area wins.
    const ScreenRect* best = &workAreas.front();
    long long bestOverlap = 0;
    for (const ScreenRect& area : workAreas) {
        if (const long long shared = overlap(frame, area); shared > bestOverlap) {
            bestOverlap = shared;
            best = &area;
        }
    }
    fitInto(frame.x, frame.width, best->x, best->width, minimumWidth);
    fitInto(frame.y, frame.height, best->y, best->height, minimumHeight);
    return frame;
}

ScreenRect placedApart(ScreenRect frame, const ScreenRect& workArea, int step) {
    frame.x += step;
    frame.y += step;
    // Passing either edge sends both coordinates back to the corner. With step 30, a frame at x
    // 1500 and 400 wide ends at 1930, beyond an area that ends at 1920. The size is left as it is.
    if (frame.x + frame.width > workArea.x + workArea.width ||
        frame.y + frame.height > workArea.y + workArea.height) {
        frame.x = workArea.x;
        frame.y = workArea.y;
    }
    return frame;
}

}  // namespace seamwell::ui
