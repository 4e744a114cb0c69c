/*
 * Turns the user's requests into runs of a single PassSession, one at a time. A request that
 * cannot act during a run is stored in a pending field, and where it should not wait for a natural
 * end the run is asked to stop. News comes in through collect(), which calls onEnded() at the end
 * of a run to clear the state and start what is pending. `running_` holds the kind of run, and
 * `stopAsked_` tells a requested end from one that came by itself. begin() has to come before the
 * other requests, because the session is constructed with empty passes.
 */
#include "ui/common/window_session.h"

#include <utility>

#include "sync/sync_pass.h"
#include "ui/common/window_texts.h"

namespace seamwell::ui {

WindowSession::WindowSession(FolderPasses passes, WindowStart start, WindowView view,
                             std::function<void()> wake)
    : passes_(std::move(passes)),
      folder_(std::move(start.folder)),
      settings_(std::move(start.settings)),
      keep_(std::move(start.keep)),
      view_(std::move(view)),
      session_({}, std::move(wake), {}) {}

void WindowSession::begin(const std::string& notice) {
    switchTo(folder_);
    // Shown after switchTo, which clears the log, as does the watch it may start; the other way
    // round the notice would be lost.
    if (!notice.empty()) view_.showLines({notice});
}

void WindowSession::switchTo(const std::string& folder) {
    folder_ = folder;
    // The remembered pass belongs to the folder being left, so Undo must not offer it in the new
    // one.
    lastChange_.reset();
    view_.clearLog();
    view_.showFolder(folder);
    if (!folder.empty()) {
        // The passes are set before the run below can start, and switchTo is reached only while no
        // run is active.
        session_.setPasses(passes_.sync(folder), passes_.undo(folder));
        settings_.recentFolders = withRecentFolder(settings_.recentFolders, folder);
        keep();
        if (settings_.syncOnSave) startRun(Run::Watch);
    }
    showUndo();
}

bool WindowSession::syncPressed() {
    if (folder_.empty()) return false;
    if (!passRuns()) {
        startRun(Run::Pass);
        return true;
    }
    // Sync while sync on save waits: the watch again, which starts with a pass.
    if (running_ == Run::Watch) pendingWatch_ = true;
    // stopRun marks the end as asked for, so onEnded leaves sync on save switched on and can start
    // the pending watch.
    stopRun();
    return true;
}

std::optional<std::string> WindowSession::undoQuestionText() const {
    // Not while a pass runs: it may be the one to undo, and is not counted yet.
    const bool running = running_ == Run::Pass || running_ == Run::Undo;
    if (!lastChange_ || running || pendingUndo_) return std::nullopt;
    return undoQuestion(lastChange_->time, lastChange_->files);
}

void WindowSession::undoConfirmed() {
    // Asked again because the state may have changed while the question was open, for instance
    // when a pass has started since.
    if (!undoQuestionText()) return;
    if (!passRuns()) {
        startRun(Run::Undo);
        return;
    }
    // Left on, the watch would sync the restored files over again.
    pendingUndo_ = true;
    // This also clears `pendingWatch_`, so that onEnded starts the undo and no watch after it.
    setSyncOnSave(false);
    view_.showSyncOnSave(false);
    stopRun();
}

void WindowSession::openFolder(const std::string& folder) {
    if (!passRuns()) {
        switchTo(folder);
        return;
    }
    // The files in progress are finished first, as on close.
    pendingFolder_ = folder;
    stopRun();
}

// Switching off during a pass or an undo leaves `pendingWatch_` as it is; onEnded checks the
// setting as well before it starts a watch.
void WindowSession::setSyncOnSave(bool on) {
    if (settings_.syncOnSave == on) return;
    settings_.syncOnSave = on;
    keep();
    if (on && !folder_.empty()) {
        if (!passRuns())
            startRun(Run::Watch);
        else
            pendingWatch_ = true;
    } else if (!on && running_ == Run::Watch) {
        pendingWatch_ = false;
        stopRun();
    }
}

void WindowSession::setKeepOnTop(bool on) {
    settings_.keepOnTop = on;
    keep();
}

void WindowSession::setFrame(const ScreenRect& frame) {
    // Only stored here: the next keep(), at the latest the one on closing, hands it on.
    settings_.frame = frame;
}

void WindowSession::startRun(Run run) {
    if (passRuns() || folder_.empty()) return;
    view_.clearLog();
    stopAsked_ = false;
    // Set before showUndo and before the start, since undoQuestionText reads it to disable Undo
    // during a pass.
    running_ = run;
    view_.showActivity(run == Run::Watch ? WindowView::Activity::Watch
                                         : WindowView::Activity::Pass);
    showUndo();
    bool started = false;
    passStarted_ = timeOfDayNow();
    runStarted_ = std::chrono::steady_clock::now();
    if (run == Run::Pass) started = session_.start();
    if (run == Run::Undo) started = session_.startUndo();
    if (run == Run::Watch) started = session_.startOther(passes_.watch(folder_));
    // A run that did not start sends no end, so the state is put back here. For a watch this also
    // turns sync on save off, as no stop was asked for.
    if (!started) onEnded();
}

void WindowSession::stopRun() {
    stopAsked_ = true;
    session_.requestStop();
}

void WindowSession::collect() {
    const PassSession::News news = session_.collect();
    if (!news.lines.empty()) view_.showLines(news.lines);
    if (news.progress && view_.showProgress) {
        const auto [done, total] = *news.progress;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - runStarted_);
        view_.showProgress(done, total, progressText(done, total, elapsed.count()));
    }
    // The passes are counted before the end is handled, so that onEnded shows Undo with the newest
    // change. A pass that converted nothing leaves the earlier change in place.
    for (const PassSummary& pass : news.passes) {
        if (running_ == Run::Undo)
            lastChange_.reset();
        else if (pass.converted > 0)
            // A pass is named by the time it started, as its first line says.
            lastChange_ = Change{.time = running_ == Run::Pass ? passStarted_ : timeOfDayNow(),
                                 .files = pass.converted};
    }
    if (!news.passes.empty()) showUndo();
    if (!news.ended) return;
    // Returns without onEnded, so no pending undo, folder or watch starts in a window that is
    // closing.
    if (news.closeWindow) {
        keep();
        view_.closeWindow();
        return;
    }
    onEnded();
}

void WindowSession::onEnded() {
    // Both fields are reset first, because startRun and switchTo may be called further down and
    // set them anew.
    const Run ended = std::exchange(running_, Run::None);
    const bool asked = std::exchange(stopAsked_, false);
    view_.showActivity(WindowView::Activity::Idle);
    view_.showPassEnd();
    // A watch that ended by itself (its folder went away) is off.
    if (ended == Run::Watch && !asked && settings_.syncOnSave) {
        settings_.syncOnSave = false;
        keep();
        view_.showSyncOnSave(false);
    }
    // A pending folder outranks a pending undo, which outranks a pending watch. The undo is
    // dropped with the folder it was meant for, and switchTo starts the watch itself if the
    // setting is on.
    if (pendingFolder_) {
        const std::string folder = *std::exchange(pendingFolder_, std::nullopt);
        pendingUndo_ = false;
        pendingWatch_ = false;
        switchTo(folder);
        return;
    }
    if (std::exchange(pendingUndo_, false)) {
        startRun(Run::Undo);
        return;
    }
    // Covers the switch being turned on while the undo ran: clearing the setting keeps the pending
    // watch below from starting and syncing the restored files again.
    if (ended == Run::Undo && settings_.syncOnSave) {
        settings_.syncOnSave = false;
        keep();
        view_.showSyncOnSave(false);
        view_.showLines({kSyncOnSaveOffAfterUndo});
    }
    // The exchange stands first so that the flag is cleared even when the setting is off.
    if (std::exchange(pendingWatch_, false) && settings_.syncOnSave) startRun(Run::Watch);
    showUndo();
}

void WindowSession::showUndo() {
    const bool enabled = undoQuestionText().has_value();
    view_.showUndo(enabled, lastChange_ ? undoToolTip(lastChange_->time, lastChange_->files)
                                        : std::string(kUndoButtonToolTipNone));
}

bool WindowSession::requestClose() {
    if (!session_.requestClose()) {
        stopAsked_ = true;
        return false;
    }
    keep();
    return true;
}

void WindowSession::keep() {
    if (keep_) keep_(settings_);
}

}  // namespace seamwell::ui
