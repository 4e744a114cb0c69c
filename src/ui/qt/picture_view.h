// The before/after view of one file a pass wrote or a dry run would write:
// the two pictures side by side at a whole zoom (nearest neighbour), the
// changed tiles outlined and counted, the file's kept versions newest first,
// a chosen one shown against the file now, and "Restore".
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "ui/common/change_view.h"

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace seamwell::ui {

// Gives the lines of a restore to the window's log.
using LogLines = std::function<void(const std::vector<std::string>&)>;

class PictureView : public QDialog {
    Q_OBJECT

public:
    // A restore's lines go to `log` as well as to the view's own status line.
    PictureView(std::string folder, ChangeView view, QWidget* parent, LogLines log = {});

private:
    void showChange(const ChangeView& view);
    void listVersions();
    void onVersionChosen(int row);
    void onRestore();

    std::string folder_;
    ChangeView view_;
    LogLines log_;
    QLabel* summary_ = nullptr;
    QLabel* before_ = nullptr;
    QLabel* after_ = nullptr;
    QListWidget* versions_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* status_ = nullptr;
};

// A QImage of `picture` zoomed `zoom` times, the changed cells of `change` outlined.
QImage pictureImage(const Picture& picture, const ChangePicture& change, int zoom);

// Makes a line of `logArea` that names a converted file (or one a dry run
// would convert) open its view: a double-click, Return, or the context
// menu's "Show before and after". `folder` gives the folder the log is of;
// a restore made in a view tells its lines to `log`; `extendMenu` adds the
// window's own items to that context menu.
void openViewsFromLines(QPlainTextEdit* logArea, std::function<std::string()> folder,
                        LogLines log = {}, std::function<void(QMenu*)> extendMenu = {});

}  // namespace seamwell::ui
