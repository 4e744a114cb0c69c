// What a window does with the user's requests, whatever its toolkit: the
// folder it works in and the switch to another, the passes, the watch of
// sync on save, the undo of its last pass, the settings it keeps. The window
// turns clicks, keys and drops into calls here, and shows what it is told
// through its `WindowView`: both windows behave alike because the rules are
// here, once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/common/pass_session.h"
#include "ui/common/start_folder.h"
#include "ui/common/window_passes.h"
#include "ui/common/window_settings.h"

namespace seamwell::ui {

// What the session asks the window to show, each called on the window's thread.
struct WindowView {
    std::function<void()> clearLog;
    std::function<void(const std::vector<std::string>& lines)> showLines;
    // The folder changed ("" for none): the title, the empty log, the tooltip.
    std::function<void(const std::string& folder)> showFolder;
    // A pass or undo runs (Sync reads Stop, the bar is busy), the watch
    // waits (Sync reads Sync), or nothing runs.
    enum class Activity { Idle, Pass, Watch };
    std::function<void(Activity activity)> showActivity;
    // How far the running pass is: `done` of `total` pairs, and in words,
    // with the time left once it can be told.
    std::function<void(int done, int total, const std::string& text)> showProgress;
    // Whether Undo can act, and its tooltip naming the pass it takes back.
    std::function<void(bool enabled, const std::string& toolTip)> showUndo;
    // The Sync on save switch as the session left it (it turns it off itself
    // after an undo, or when the watch's folder went away).
    std::function<void(bool on)> showSyncOnSave;
    // A pass, undo or watch has ended: the view brings the first failure or
    // the summary into view, and gives the focus back.
    std::function<void()> showPassEnd;
    // A close request that waited for the end of a pass: close now.
    std::function<void()> closeWindow;
};

class WindowSession {
public:
    // `wake` is called on the pass's thread when there is news: the window
    // answers by calling `collect` on its own thread.
    WindowSession(FolderPasses passes, WindowStart start, WindowView view,
                  std::function<void()> wake);
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Shows the start's folder and its notice and, with sync on save on,
    // starts the watch: called once the window's controls exist.
    void begin(const std::string& notice);

    const std::string& folder() const { return folder_; }
    const WindowSettings& settings() const { return settings_; }
    bool passRuns() const { return session_.state() != PassSession::State::Idle; }

    // Sync: a pass at once; Stop while one runs; while sync on save waits,
    // the watch again, which starts with a pass. False (nothing done) when
    // there is no folder yet: the window opens the chooser.
    bool syncPressed();
    // The question to ask before Undo acts, or nullopt when there is nothing
    // of this window's to undo.
    std::optional<std::string> undoQuestionText() const;
    // The user said yes: the undo runs (after the watch has ended, which it
    // turns off, so that the restored files are not synced over again).
    void undoConfirmed();
    // Switches to `folder` (absolute), at once or after the files in progress.
    void openFolder(const std::string& folder);
    void setSyncOnSave(bool on);
    void setKeepOnTop(bool on);
    // The window's frame as it is now, kept with the other settings.
    void setFrame(const ScreenRect& frame);
    // Takes the news of the pass and shows it.
    void collect();
    // True when the window may close now (settings kept); otherwise the pass
    // ends after its files in progress and `closeWindow` follows.
    bool requestClose();

private:
    enum class Run { None, Pass, Undo, Watch };
    void switchTo(const std::string& folder);
    void startRun(Run run);
    void stopRun();
    void onEnded();
    void showUndo();
    void keep();

    FolderPasses passes_;
    std::string folder_;
    WindowSettings settings_;
    std::function<void(const WindowSettings&)> keep_;
    WindowView view_;
    PassSession session_;

    Run running_ = Run::None;
    bool stopAsked_ = false;
    std::optional<std::string> pendingFolder_;
    bool pendingUndo_ = false;
    bool pendingWatch_ = false;
    // The window's last pass that converted files: when, and how many.
    struct Change {
        std::string time;
        int files = 0;
    };
    std::optional<Change> lastChange_;
    std::string passStarted_;  // the time of day the running pass started
    std::chrono::steady_clock::time_point runStarted_{};  // and on the clock
};

}  // namespace seamwell::ui
