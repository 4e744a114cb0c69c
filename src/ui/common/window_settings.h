// What the window remembers between runs, as a plain record, and how it is
// kept: as named text entries, whatever store the toolkit gives (a settings
// file, the registry). The entries are read back as hostile input: each one
// is checked and bounded, and one that fails is dropped, never trusted.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace seamwell::ui {

// How many folders the recent list keeps, the newest first.
inline constexpr std::size_t kRecentFoldersKept = 8;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct WindowSettings {
    std::vector<std::string> recentFolders;  // absolute paths, the newest first
    std::optional<ScreenRect> frame;         // the window's frame on the desktop, in pixels
    bool syncOnSave = false;
    bool keepOnTop = true;

    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The entries of a store: name to text.
using SettingsEntries = std::map<std::string, std::string>;

// The settings `entries` hold, each entry checked on its own: an entry that
// is missing takes its default, one that is malformed is dropped and named in
// `problem` (the first such name; untouched when all are sound). Unknown
// names are ignored.
WindowSettings settingsFromEntries(const SettingsEntries& entries, std::string* problem);

// The entries that keep `settings`: every name settingsFromEntries reads,
// those of recent folders not in the list left out.
SettingsEntries entriesOf(const WindowSettings& settings);

// Every entry name settingsFromEntries reads: a store removes those that
// `entriesOf` leaves out.
std::vector<std::string> settingsEntryNames();

// `recent` with `folder` at its front, an earlier mention of it dropped, and
// no more than kRecentFoldersKept folders.
std::vector<std::string> withRecentFolder(std::vector<std::string> recent,
                                          const std::string& folder);

// `frame` moved (and where needed shrunk, never below `minimumWidth` x
// `minimumHeight`) so that it lies wholly in the work area it overlaps most,
// or in the first of `workAreas` when it overlaps none: a window kept from a
// screen that is gone comes back where the user can reach it. Unchanged when
// there are no work areas.
ScreenRect keptOnScreen(ScreenRect frame, const std::vector<ScreenRect>& workAreas,
                        int minimumWidth, int minimumHeight);

// The frame of a second window: `frame` moved down and right by `step`,
// back to the work area's top left corner where that would leave `workArea`.
ScreenRect placedApart(ScreenRect frame, const ScreenRect& workArea, int step);

}  // namespace seamwell::ui
