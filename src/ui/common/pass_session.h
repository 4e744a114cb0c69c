// One window's sync passes, whatever its toolkit: at most one pass at a time,
// on a thread of its own, its lines handed to the window's thread in order,
// and a close request during a pass taken as a request to stop it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/common/window_passes.h"

namespace seamwell::ui {

class PassSession {
public:
    enum class State {
        Idle,     // no pass runs: Sync may start one
        Running,  // a pass runs
        Closing,  // a pass runs and has been asked to stop: the window closes after it
    };

    // What the window's thread learns when it collects: the lines the pass
    // reported since the last collection, and whether the pass has ended.
    // `closeWindow` is set with `ended` when a close request came during it.
    struct News {
        std::vector<std::string> lines;
        // The summaries of the passes that ended since the last collection,
        // in order: one for a pass, one per pass for a watch.
        std::vector<PassSummary> passes;
        // How far the pass is, as it last told: pairs done of its total.
        std::optional<std::pair<int, int>> progress;
        bool ended = false;
        bool closeWindow = false;
    };

    // `wake` is called on the pass's thread whenever there is news and none
    // waits uncollected: the window answers by calling `collect` on its own
    // thread (a queued event, a posted message). It must not touch a control.
    // `undo`, where given, is what `startUndo` runs in the pass's place.
    PassSession(StoppableSyncPass pass, std::function<void()> wake, StoppableSyncPass undo = {});
    // Asks a running pass to stop and waits for it: it ends after the file in
    // progress. What it still reports is dropped.
    ~PassSession();
    PassSession(const PassSession&) = delete;
    PassSession& operator=(const PassSession&) = delete;

    State state() const { return state_; }

    // Replaces the pass and the undo (a window switched folders) while none
    // runs; returns false (and keeps them) otherwise.
    bool setPasses(StoppableSyncPass pass, StoppableSyncPass undo);

    // Starts a pass when none runs; returns false (and does nothing) otherwise.
    bool start();
    // The same with `what` (the watch), kept by the session while it runs.
    bool startOther(StoppableSyncPass what);
    // The same with the undo of the last pass; false also where there is none.
    bool startUndo();
    // Takes the news. When the pass has ended, its thread has been joined
    // and the session is Idle again.
    News collect();
    // A request to close the window: true when it may close now (no pass
    // runs); otherwise the pass is asked to stop, the session is Closing, and
    // the news of its end will say to close the window.
    bool requestClose();
    // Asks a running pass to stop after the files in progress; its end comes
    // as news, as always. Nothing happens while none runs.
    void requestStop();

    // The running pass's stop request as a token, for a pass that waits on
    // something else than its flag: a std::stop_callback on it runs as soon
    // as the stop is asked (the flag is set by then). Only the pass's own
    // thread asks for it.
    std::stop_token stopToken() const { return stopSource_.get_token(); }

private:
    bool run(const StoppableSyncPass& what);
    void report(const std::string& line);
    void reportPass(const PassSummary& summary);
    void reportProgress(int done, int total);
    void markEnded(const std::optional<PassSummary>& summary);

    StoppableSyncPass pass_;
    std::function<void()> wake_;
    StoppableSyncPass undo_;
    StoppableSyncPass other_;
    State state_ = State::Idle;  // the window's thread's own
    std::atomic<bool> stop_{false};
    std::stop_source stopSource_;  // asked with `stop_`, made anew for each pass
    std::thread thread_;

    std::mutex newsMutex_;
    News news_;           // guarded by newsMutex_
    bool woken_ = false;  // guarded by newsMutex_: a wake is not yet answered
};

}  // namespace seamwell::ui
