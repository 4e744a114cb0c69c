// Seamwell's one window: the read-only result log and the Sync button over the
// sync pass of the current folder.
#pragma once

#include <QWidget>
#include <string>

#include "grout/result_log.h"
#include "sync/sync_pass.h"
#include "ui/window_texts.h"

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
    // of Sync runs `syncPass`.
    explicit MainWindow(SyncPassFunction syncPass = syncCurrentFolder);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createLogArea();
    void createSyncButton();
    void setLogFont();
    void applyLayout();

    // Clears the log, runs the pass to its end with the button disabled, then
    // enables the button again.
    void onSyncPressed();
    // Adds one line at the end of the log area: a line feed first unless it
    // is the log's first line.
    void showLine(const std::string& line);

    SyncPassFunction syncPass_;
    ResultLog log_;
    bool logAreaHoldsLine_ = false;
    QPlainTextEdit* logArea_ = nullptr;
    QPushButton* syncButton_ = nullptr;
};

}  // namespace seamwell::ui
