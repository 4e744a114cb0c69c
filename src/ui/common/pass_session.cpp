#include "ui/common/pass_session.h"

#include <optional>
#include <utility>

#include "sync/result_log.h"

namespace seamwell::ui {

PassSession::PassSession(StoppableSyncPass pass, std::function<void()> wake, StoppableSyncPass undo)
    : pass_(std::move(pass)), wake_(std::move(wake)), undo_(std::move(undo)) {}

PassSession::~PassSession() {
    requestStop();
    if (thread_.joinable()) thread_.join();
}

bool PassSession::setPasses(StoppableSyncPass pass, StoppableSyncPass undo) {
    if (state_ != State::Idle) return false;
    pass_ = std::move(pass);
    undo_ = std::move(undo);
    return true;
}

bool PassSession::startOther(StoppableSyncPass what) {
    if (state_ != State::Idle) return false;
    other_ = std::move(what);
    return run(other_);
}

bool PassSession::start() {
    return run(pass_);
}

bool PassSession::startUndo() {
    return undo_ && run(undo_);
}

// `what` is one of the session's own functions, which outlive its thread.
bool PassSession::run(const StoppableSyncPass& what) {
    if (state_ != State::Idle) return false;
    state_ = State::Running;
    stop_ = false;
    stopSource_ = std::stop_source();
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        news_ = {};
    }
    thread_ = std::thread([this, &what] {
        ResultLog log;
        log.onLine = [this](const std::string& line) { report(line); };
        bool toldOfPasses = false;
        log.onPassEnd = [this, &toldOfPasses](const PassSummary& summary) {
            toldOfPasses = true;
            reportPass(summary);
        };
        log.onProgress = [this](int done, int total) { reportProgress(done, total); };
        const PassSummary summary = what(log, stop_);
        // A pass's one summary comes with its end, in one piece of news.
        markEnded(toldOfPasses ? std::nullopt : std::optional<PassSummary>(summary));
    });
    return true;
}

// One wake takes every line reported until the window collects: a window
// busy painting catches up in one step instead of one event per line.
void PassSession::report(const std::string& line) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        news_.lines.push_back(line);
        wake = !std::exchange(woken_, true);
    }
    if (wake) wake_();
}

void PassSession::reportPass(const PassSummary& summary) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        news_.passes.push_back(summary);
        wake = !std::exchange(woken_, true);
    }
    if (wake) wake_();
}

void PassSession::reportProgress(int done, int total) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        news_.progress = std::make_pair(done, total);
        wake = !std::exchange(woken_, true);
    }
    if (wake) wake_();
}

void PassSession::markEnded(const std::optional<PassSummary>& summary) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        if (summary) news_.passes.push_back(*summary);
        news_.ended = true;
        wake = !std::exchange(woken_, true);
    }
    if (wake) wake_();
}

PassSession::News PassSession::collect() {
    News news;
    {
        const std::lock_guard<std::mutex> lock(newsMutex_);
        news = std::exchange(news_, {});
        woken_ = false;
    }
    if (!news.ended) return news;
    thread_.join();
    news.closeWindow = state_ == State::Closing;
    state_ = State::Idle;
    return news;
}

bool PassSession::requestClose() {
    if (state_ == State::Idle) return true;
    // The files in progress are finished (or left exactly as they were) first.
    requestStop();
    state_ = State::Closing;
    return false;
}

void PassSession::requestStop() {
    if (state_ == State::Idle) return;
    stop_ = true;
    // A pass may wait on the flag itself (`std::atomic::wait`).
    stop_.notify_all();
    stopSource_.request_stop();
}

}  // namespace seamwell::ui
