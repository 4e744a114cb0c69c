// Seamwell's one window: the read-only result log and the Sync button over the
// sync pass of one folder, the current one unless another is given.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/common/pass_session.h"
#include "ui/common/window_passes.h"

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
    // of Sync runs `syncPass` on a thread of its own, with the button
    // disabled, while the window goes on taking events and shows each line as
    // it comes; the empty log names `folderShown`, the folder it works in.
    // Ctrl+Z runs `undo` (the undo of the last pass) the same way.
    MainWindow(StoppableSyncPass syncPass, const std::string& folderShown,
               StoppableSyncPass undo = {});

    // Whether a pass runs.
    bool passRuns() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While a pass runs, a close request is taken as a request to stop: the
    // window closes as soon as the pass has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void createLogArea();
    void createSyncButton();
    void setLogFont();
    // F8 and Shift+F8 go to the next and the previous failure line.
    void connectFailureKeys();
    void applyLayout();

    // Clears the log and starts the pass with the button disabled; a press
    // while one runs is ignored.
    void onSyncPressed(bool undo = false);
    // Shows the lines the pass reported so far, in order; after its end
    // enables the button again, or closes the window when asked to meanwhile.
    void showPassNews();
    void onPassEnded(bool closeWindow);
    // Adds one line at the end of the log area: a line feed first unless it
    // is the log's first line. A failure line is drawn in the failure colour.
    void showLine(const std::string& line);
    // Keeps the newest line in view while the view is at the end.
    void followLogEnd();
    // Brings the log's last line fully into view, from its left edge, and
    // keeps it there until the user scrolls away.
    void showLastLine();
    // Brings line `line` (a failure's) to the top of the view, the text
    // cursor at its start. After a pass with failures the first is shown so.
    void showFailure(int line);
    void goToFailure(bool forward);

    PassSession session_;
    bool logAreaHoldsLine_ = false;
    bool buttonHadFocus_ = false;
    std::vector<int> failureLines_;  // the log's failure lines of files, by number
    QPlainTextEdit* logArea_ = nullptr;
    QPushButton* syncButton_ = nullptr;

    // The vertical scroll bar's maximum as the log last showed it.
    int shownMaximum_ = 0;
};

}  // namespace seamwell::ui
