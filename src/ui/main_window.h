// Seamwell's one window: the read-only result log and the Sync button over the
// sync pass of one folder, the current one unless another is given.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sync/result_log.h"
#include "sync/sync_pass.h"
#include "ui/window_texts.h"

class QCloseEvent;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;

namespace seamwell::ui {

// `text` as a tooltip shows it: unchanged when the toolkit would show it as
// plain text anyway, otherwise escaped so that tags and entities appear as
// typed instead of being rendered.
QString literalToolTip(const QString& text);

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // A top-level window with a 250 x 150 client area, not yet shown. A press
    // of Sync runs `syncPass`; the empty log names the current folder.
    explicit MainWindow(SyncPassFunction syncPass = syncCurrentFolder);
    // The same, with a pass that can be stopped, and the folder it works in as
    // the empty log names it.
    MainWindow(StoppableSyncPass syncPass, const std::string& folderShown);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While a pass runs, a close request is taken as a request to stop: the
    // window closes as soon as the pass has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void createLogArea();
    void createSyncButton();
    void setLogFont();
    void applyLayout();

    // Clears the log, runs the pass to its end on a thread of its own with the
    // button disabled, then enables the button again. Meanwhile the window
    // keeps taking events: it repaints, lays out and shows each line as the
    // pass reports it.
    void onSyncPressed();
    // Called on the pass's thread: queues `line` for the window's thread.
    void queueLine(const std::string& line);
    // Shows the lines queued so far, in order.
    void showQueuedLines();
    // Adds one line at the end of the log area: a line feed first unless it
    // is the log's first line. A failure line is drawn in the failure colour.
    void showLine(const std::string& line);
    // Keeps the newest line in view while `followEnd_` holds.
    void followLogEnd();
    void scrollToNewestLine();
    // Brings the log's last line fully into view, from its left edge, and
    // keeps it there until the user scrolls away.
    void showLastLine();

    StoppableSyncPass syncPass_;
    ResultLog log_;
    bool logAreaHoldsLine_ = false;
    QPlainTextEdit* logArea_ = nullptr;
    QPushButton* syncButton_ = nullptr;

    bool passRunning_ = false;
    bool closeWhenPassEnds_ = false;
    std::atomic<bool> stopRequested_{false};
    // Whether the log keeps its newest line in view as lines come and the
    // area changes size: true until the user scrolls away from the end.
    bool followEnd_ = true;
    bool scrollingToEnd_ = false;

    std::mutex queuedLinesMutex_;
    std::vector<std::string> queuedLines_;  // guarded by queuedLinesMutex_
};

}  // namespace seamwell::ui
