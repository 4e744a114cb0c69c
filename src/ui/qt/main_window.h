// Seamwell's one window: the read-only result log over the sync passes of
// the folder the user chose, the buttons that choose it, sync and undo, and
// the switches for sync on save and keeping the window on top.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "ui/common/start_folder.h"
#include "ui/common/window_passes.h"
#include "ui/common/window_session.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QPaintEvent;
class QPlainTextEdit;
class QProgressBar;
class QSystemTrayIcon;
class QPushButton;
class QResizeEvent;
class QToolButton;

namespace seamwell::ui {

// `text` as a tooltip shows it: unchanged when the toolkit would show it as
// plain text anyway, otherwise escaped so that tags and entities appear as
// typed instead of being rendered.
QString literalToolTip(const QString& text);

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // A top-level window with a kClientWidth x kClientHeight client area (or
    // the size and place `start` kept, brought onto a screen), not yet shown,
    // on `start.folder`. A press of Sync runs the sync pass `passes` make for
    // the folder on a thread of its own, the button turned into Stop, while
    // the window goes on taking events and shows each line as it comes.
    // Folder... (Ctrl+O) and a folder (or a file in one) dropped on the
    // window switch folders; Undo (Ctrl+Z) takes back the window's last pass
    // that converted files, after asking; Sync on save runs the watch. Every
    // change of the settings goes to `start.keep`.
    MainWindow(FolderPasses passes, const WindowStart& start);

    // Whether a pass (or the watch) runs.
    bool passRuns() const;
    // The folder the window works in, "" for none yet.
    const std::string& folder() const { return session_.folder(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While a pass runs, a close request is taken as a request to stop: the
    // window closes as soon as the pass has ended.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Draws the log's focus frame while the log has the focus.
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createLogArea();
    void createButtons();
    void createSwitches();
    void setLogFont();
    // F8 and Shift+F8 go to the next and the previous failure line; Ctrl+O
    // chooses a folder, Ctrl+Z undoes.
    void connectKeys();
    void applyLayout();
    void placeOnScreen(const WindowSettings& settings, bool apart);
    // Where the window is as the settings keep it: the frame's top left
    // corner on the desktop and the client area's size.
    ScreenRect keptFrame() const;

    // The menu of Folder... and of the log: choose, the recent folders.
    void fillFolderMenu(QMenu* menu);
    void chooseFolder();
    void onSyncPressed();
    void onUndoPressed();
    void onKeepOnTopToggled(bool on);
    // The one thing the keyboard's Return does on a line of the log.
    void activateLogLine(int line);

    // What the session shows through the window.
    WindowView view();
    void showFolder(const std::string& folder);
    void showActivity(WindowView::Activity activity);
    void showPassEnd();
    // The tray icon, where the desktop has a tray: there while sync on save
    // is on, its tooltip the folder and the last pass's end.
    void showInTray(bool syncOnSave);

    // Adds one line at the end of the log area: a line feed first unless it
    // is the log's first line. A failure line is drawn in the failure colour.
    void showLine(const std::string& line);
    void clearLog();
    // Keeps the newest line in view while the view is at the end.
    void followLogEnd();
    // Brings the log's last line fully into view, from its left edge, and
    // keeps it there until the user scrolls away.
    void showLastLine();
    // Brings line `line` (a failure's) to the top of the view, the text
    // cursor at its start. After a pass with failures the first is shown so.
    void showFailure(int line);
    void goToFailure(bool forward);

    WindowSession session_;
    bool framedBefore_ = false;

    bool logAreaHoldsLine_ = false;
    bool buttonHadFocus_ = false;
    std::vector<int> failureLines_;  // the log's failure lines of files, by number
    QPlainTextEdit* logArea_ = nullptr;
    QToolButton* folderButton_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QPushButton* syncButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QCheckBox* syncOnSaveBox_ = nullptr;
    QCheckBox* keepOnTopBox_ = nullptr;

    // The vertical scroll bar's maximum as the log last showed it.
    int shownMaximum_ = 0;
};

}  // namespace seamwell::ui
