// Which folder the window opens on, decided once at start from what the
// command line, the current folder and the settings say.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/common/window_settings.h"

namespace seamwell::ui {

// What a window is opened with: the folder and the settings the start found.
struct WindowStart {
    std::string folder;       // absolute; "" for none chosen yet
    WindowSettings settings;  // as read, or the defaults
    std::string notice;       // a line the log shows at once ("" for none)
    // Keeps the settings whenever they change; may be empty (nothing kept).
    std::function<void(const WindowSettings&)> keep;
    bool anotherWindowOpen = false;  // then the window is placed apart from it
};

// Whether `folder` holds at least one file of the naming scheme (either
// version, any letter case); false where it cannot be listed.
bool holdsGraphics(const std::string& folder);

// What the start-up rule asks of the world, replaceable so that a table of
// cases can run without files.
struct StartWorld {
    std::function<bool(const std::string& folder)> holdsGraphics;
    std::function<bool(const std::string& path)> isFolder;
};

// The folder to open on: `given` (the command line's, absolute) when set;
// else `current` when it holds graphics; else the newest of `recent` that is
// still a folder; else "" (none: the window says how to choose one).
std::string startFolder(const std::string& given, const std::string& current,
                        const std::vector<std::string>& recent, const StartWorld& world);

// The world of the running system.
StartWorld realStartWorld();

}  // namespace seamwell::ui
