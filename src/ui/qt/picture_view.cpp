/*
 * Opens a before/after dialog from a line of the log and restores kept versions of the file in it.
 * An event filter on the log area reads the line under the text cursor or the mouse, and
 * viewOfLine turns its text into the ChangeView the dialog starts from. Choosing a version redraws
 * the pictures from a comparison made on the spot, while view_.history stays the list that row
 * numbers index. A restore reads that history anew and refills the list, so rows and history must
 * be renewed together.
 */
#include "ui/qt/picture_view.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#include "sync/change_sheet.h"
#include "sync/result_log.h"

namespace seamwell::ui {

namespace {

// The room each picture gets, in pixels, before a zoom is chosen.
constexpr int kPictureRoom = 480;
// What the view's frame, labels and list take besides the pictures, at most.
constexpr int kScreenMargin = 120;

QString text(const std::string& utf8) {
    return QString::fromStdString(printableText(utf8));
}

// Splits 0xRRGGBB into its bytes: 0x1E90FF gives 30, 144, 255.
QColor colourOf(std::uint32_t rgb) {
    return QColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// Opens the view of `line`, if it names a file.
void openView(QWidget* parent, const std::string& folder, const std::string& line,
              const LogLines& log) {
    ChangeView view;
    if (!viewOfLine(folder, line, view)) return;
    auto* dialog = new PictureView(folder, std::move(view), parent, log);
    // Nobody keeps a pointer to the dialog, so it deletes itself on closing. show() returns at
    // once, which leaves the log usable and lets several views be open together.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->activateWindow();
}

// Double-click, Return and the context menu of the log area.
class LineOpener : public QObject {
public:
    // The log area is the parent, so the opener lives no longer than the widget logArea_ points
    // at.
    LineOpener(QPlainTextEdit* logArea, std::function<std::string()> folder, LogLines log,
               std::function<void(QMenu*)> extendMenu)
        : QObject(logArea),
          logArea_(logArea),
          folder_(std::move(folder)),
          log_(std::move(log)),
          extendMenu_(std::move(extendMenu)) {}

    static bool namesFile(const QTextCursor& cursor) {
        return !fileOfLine(cursor.block().text().toStdString()).written.empty();
    }

    // The folder is asked for at each opening, not at construction, since the window may have
    // switched folders; the dialog then keeps its own copy.
    void openAt(const QTextCursor& cursor) {
        openView(logArea_->window(), folder_(), cursor.block().text().toStdString(), log_);
    }

    // Returns true for the events it handles, which keeps them from the log area. Keys reach the
    // log area itself, mouse events its viewport; positions are read only from the viewport's
    // events because cursorForPosition expects viewport coordinates.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // On a line that names no file, Return goes on to the filter's default and is not
            // consumed.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                namesFile(logArea_->textCursor())) {
                openAt(logArea_->textCursor());
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && watched != logArea_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QTextCursor at = logArea_->cursorForPosition(mouse->position().toPoint());
            if (namesFile(at)) {
                openAt(at);
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu && watched != logArea_) {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QTextCursor at = logArea_->cursorForPosition(menuEvent->pos());
            QMenu* menu = logArea_->createStandardContextMenu(menuEvent->pos());
            QAction* show = menu->addAction(QStringLiteral("Show before and after"));
            show->setEnabled(namesFile(at));
            // The cursor is captured by value: it is gone from the stack when the item is
            // triggered, and a QTextCursor keeps its place in the text while lines are added after
            // it.
            connect(show, &QAction::triggered, logArea_, [this, at] { openAt(at); });
            if (extendMenu_) extendMenu_(menu);
            // popup() does not wait for the menu to close, so the menu has to delete itself.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* logArea_;
    std::function<std::string()> folder_;
    LogLines log_;
    std::function<void(QMenu*)> extendMenu_;
};

}  // namespace

// Copies the kept pixels, enlarges them and only then draws the outlines, so that the pen's width
// does not grow with the zoom. Without a picture the result is a plain 64 x 64 square, whatever
// the zoom. `zoom` must be at least 1, as a zero size leaves no image to paint on.
QImage pictureImage(const Picture& picture, const ChangePicture& change, int zoom) {
    if (!picture.shown) {
        QImage none(64, 64, QImage::Format_RGB32);
        none.fill(colourOf(kNoPictureFill));
        return none;
    }
    QImage kept(picture.keptWidth, picture.keptHeight, QImage::Format_RGB32);
    for (int y = 0; y < picture.keptHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(kept.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xFF.
        for (int x = 0; x < picture.keptWidth; ++x) row[x] = 0xFF000000u | picture.at(x, y);
    }
    // The fast transformation repeats pixels instead of blending them, so single changed pixels
    // stay sharp.
    QImage image = kept.scaled(kept.width() * zoom, kept.height() * zoom, Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    QPainter painter(&image);
    QPen pen(colourOf(kChangedOutline));
    pen.setWidth(zoom >= 3 ? 2 : 1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const int half = pen.width() / 2;
    for (int row = 0; row < change.grid.down; ++row)
        for (int column = 0; column < change.grid.across; ++column) {
            if (!change.cellChanged(column, row)) continue;
            const CellRect cell = cellRect(change.grid, picture.height, column, row);
            // Cells are measured in the picture's full size, the image in kept pixels, `shrink` to
            // one. The near edge rounds down and the far edge up, so a partly covered kept pixel
            // is inside the outline. With shrink 4, zoom 3, x 10 and width 10, x0 is 2 * 3 = 6 and
            // x1 is 23 / 4 * 3 = 15. Dividing before multiplying keeps the edges on the borders of
            // enlarged pixels.
            const int x0 = cell.x / picture.shrink * zoom;
            const int y0 = cell.y / picture.shrink * zoom;
            const int x1 = (cell.x + cell.width + picture.shrink - 1) / picture.shrink * zoom;
            const int y1 = (cell.y + cell.height + picture.shrink - 1) / picture.shrink * zoom;
            // The pen straddles the rectangle's edge, so the rectangle is moved in by half a pen
            // and made one pen smaller: from 6 to 15 with a pen of 2 it starts at 7 and is 7 wide,
            // and the line stays within the cell.
            painter.drawRect(x0 + half, y0 + half, x1 - x0 - pen.width(), y1 - y0 - pen.width());
        }
    return image;
}

PictureView::PictureView(std::string folder, ChangeView view, QWidget* parent, LogLines log)
    : QDialog(parent), folder_(std::move(folder)), view_(std::move(view)), log_(std::move(log)) {
    setObjectName(QStringLiteral("PictureView"));
    setWindowTitle(text(view_.title) + QStringLiteral(": before and after"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("ChangeSummary"));
    before_ = new QLabel(this);
    before_->setObjectName(QStringLiteral("BeforePicture"));
    after_ = new QLabel(this);
    after_->setObjectName(QStringLiteral("AfterPicture"));
    versions_ = new QListWidget(this);
    versions_->setObjectName(QStringLiteral("VersionList"));
    restore_ = new QPushButton(QStringLiteral("Restore"), this);
    restore_->setObjectName(QStringLiteral("RestoreButton"));
    // Push buttons in a QDialog are auto-default; without this, Return could start a restore.
    restore_->setAutoDefault(false);
    restore_->setEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("RestoreStatus"));
    status_->setWordWrap(true);

    auto* pictures = new QHBoxLayout;
    for (auto [label, picture] : {std::pair{QStringLiteral("Before"), before_},
                                  std::pair{QStringLiteral("After"), after_}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(label, this));
        column->addWidget(picture, 1, Qt::AlignLeft | Qt::AlignTop);
        pictures->addLayout(column);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addLayout(pictures, 1);
    layout->addWidget(new QLabel(QStringLiteral("Kept versions, newest first:"), this));
    layout->addWidget(versions_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(restore_);
    layout->addLayout(buttons);

    connect(versions_, &QListWidget::currentRowChanged, this, &PictureView::onVersionChosen);
    connect(restore_, &QPushButton::clicked, this, &PictureView::onRestore);
    showChange(view_);
    listVersions();
}

// Used for the line's own change and for a chosen version alike. Both pictures get one zoom,
// worked out from the larger width and the larger height, so they stay comparable when their sizes
// differ. On a screen with 800 x 600 available, each gets (800 - 120) / 2 = 340 by 600 - 360 = 240
// pixels.
void PictureView::showChange(const ChangeView& view) {
    const ChangePicture& change = view.change.picture;
    // Two pictures side by side fit the screen the view is on.
    const QRect screen = this->screen()->availableGeometry();
    const int room = std::min(kPictureRoom, (screen.width() - kScreenMargin) / 2);
    const int roomHeight = std::min(kPictureRoom, screen.height() - kScreenMargin * 3);
    const int zoom =
        wholeZoom(std::max(change.before.keptWidth, change.after.keptWidth),
                  std::max(change.before.keptHeight, change.after.keptHeight), room, roomHeight);
    before_->setPixmap(QPixmap::fromImage(pictureImage(change.before, change, zoom)));
    after_->setPixmap(QPixmap::fromImage(pictureImage(change.after, change, zoom)));
    summary_->setText(text(view.title + ": " + view.summary));
}

// Row n must stay versions[n], as the choice and the restore look versions up by row. The status
// is left alone when the history has no problem, so a restore's result remains readable.
void PictureView::listVersions() {
    versions_->clear();
    for (const FileVersion& version : view_.history.versions)
        versions_->addItem(text(versionListLine(version)));
    if (!view_.history.problem.empty()) status_->setText(text(view_.history.problem));
}

// Row -1 means that no version is current, as when the list is cleared: the button goes off and
// the pictures stay.
void PictureView::onVersionChosen(int row) {
    restore_->setEnabled(row >= 0);
    if (row < 0 || row >= static_cast<int>(view_.history.versions.size())) return;
    const ChangeView chosen = versionAgainstNow(
        folder_, view_.history, view_.history.versions[static_cast<std::size_t>(row)]);
    showChange(chosen);
}

void PictureView::onRestore() {
    const int row = versions_->currentRow();
    if (row < 0 || row >= static_cast<int>(view_.history.versions.size())) return;
    const FileVersion version = view_.history.versions[static_cast<std::size_t>(row)];
    ResultLog log;
    restoreFileVersion(log, folder_, view_.history, version);
    status_->setText(QString::fromStdString(joinedText(log)));
    // `log` is optional, and calling an empty std::function throws.
    if (log_) log_(log.lines);
    // The history is replaced before the list is refilled from it.
    view_.history = fileHistory(folder_, view_.history.name);
    listVersions();
}

void openViewsFromLines(QPlainTextEdit* logArea, std::function<std::string()> folder, LogLines log,
                        std::function<void(QMenu*)> extendMenu) {
    auto* opener =
        new LineOpener(logArea, std::move(folder), std::move(log), std::move(extendMenu));
    logArea->installEventFilter(opener);
    logArea->viewport()->installEventFilter(opener);
}

}  // namespace seamwell::ui
