#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "sync/result_log.h"
#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/window_settings.h"
#include "ui/common/window_texts.h"
#include "ui/qt/picture_view.h"

namespace seamwell::ui {

namespace {

// A title bar with the system menu, the minimise and the close box and a
// sizable border; no maximise box, as more room shows nothing more. Above
// every window that is not itself on top while Keep on top is on.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// How far a second window is placed from where the first one is.
constexpr int kApartStep = 40;

QRect toQRect(const ControlRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// The log's face where it is installed; otherwise its metric twins and then
// any monospaced font, so that the columns of the log stay aligned.
QFont logFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8(kLogFontFace), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Cousine"), QStringLiteral("Nimbus Mono PS"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(kLogFontPoints);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The application's style, with a focus frame inside a button that has the
// focus. Styles draw a button's focus only once the keyboard has moved it,
// and some not at all on a default button (its outline is the same either
// way); but Sync has the focus from the start and gets it back after each
// pass, when Return or Space press it, and the user must see that.
class FocusShownStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || button == nullptr || !(button->state & State_HasFocus)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton shown = *button;
        shown.state |= State_KeyboardFocusChange;
        QProxyStyle::drawControl(element, &shown, painter, widget);
        // A line in the selection colour just inside the bevel: plain to see
        // on any theme, where a style's own cue can be a faint tint.
        const QRect frame = subElementRect(SE_PushButtonFocusRect, &shown, widget);
        painter->save();
        painter->setPen(QPen(shown.palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    // Folder... the same way: it has the focus from the start where no
    // folder is chosen yet.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ToolButton || !(option->state & State_HasFocus)) return;
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(2, 2, -3, -3));
        painter->restore();
    }
};

Rgb toRgb(const QColor& colour) {
    return {.red = colour.red(), .green = colour.green(), .blue = colour.blue()};
}

ScreenRect toScreenRect(const QRect& rect) {
    return {.x = rect.x(), .y = rect.y(), .width = rect.width(), .height = rect.height()};
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The folder a dropped path stands for: itself when it is a folder, the one
// that holds it otherwise; empty for a path that is neither.
std::string folderOfDropped(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return QDir(path).absolutePath().toStdString();
    if (info.exists()) return info.absoluteDir().absolutePath().toStdString();
    return {};
}

// The local folders among what is dragged, in the order given.
std::vector<std::string> droppedFolders(const QMimeData* data) {
    std::vector<std::string> folders;
    if (data == nullptr || !data->hasUrls()) return folders;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        if (std::string folder = folderOfDropped(url.toLocalFile()); !folder.empty())
            folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace

QString literalToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Rich text after all, but one that says exactly `text`, kept on its lines.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

MainWindow::MainWindow(FolderPasses passes, const WindowStart& start)
    : QWidget(nullptr, kWindowFlags), session_(std::move(passes), start, view(), [this] {
          QMetaObject::invokeMethod(
              this, [this] { session_.collect(); }, Qt::QueuedConnection);
      }) {
    // The window is on top but often not the active one: its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    resize(kClientWidth, kClientHeight);
    setMinimumSize(minimumClientSize().width, minimumClientSize().height);

    createLogArea();
    createButtons();
    createSwitches();
    setLogFont();
    connectKeys();
    openViewsFromLines(
        logArea_, [this] { return session_.folder(); },
        [this](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) showLine(line);
        },
        [this](QMenu* menu) {
            menu->addSeparator();
            fillFolderMenu(menu);
        });
    followLogEnd();
    placeOnScreen(start.settings, start.anotherWindowOpen);
    setWindowFlag(Qt::WindowStaysOnTopHint, start.settings.keepOnTop);
    session_.begin(start.notice);
    applyLayout();
    // Return and Space press Sync from the start, without a Tab first; with
    // no folder yet, Folder... has the focus.
    if (session_.folder().empty())
        folderButton_->setFocus();
    else
        syncButton_->setFocus();
}

WindowView MainWindow::view() {
    return {
        .clearLog = [this] { clearLog(); },
        .showLines =
            [this](const std::vector<std::string>& lines) {
                for (const std::string& line : lines) showLine(line);
            },
        .showFolder = [this](const std::string& folder) { showFolder(folder); },
        .showActivity = [this](WindowView::Activity activity) { showActivity(activity); },
        .showProgress =
            [this](int done, int total, const std::string& text) {
                progressBar_->setRange(0, std::max(total, 1));
                progressBar_->setValue(done);
                progressBar_->setFormat(fromUtf8(text));
                progressBar_->setTextVisible(true);
            },
        .showUndo =
            [this](bool enabled, const std::string& toolTip) {
                undoButton_->setEnabled(enabled);
                undoButton_->setToolTip(literalToolTip(fromUtf8(toolTip)));
            },
        .showSyncOnSave =
            [this](bool on) {
                const QSignalBlocker quiet(syncOnSaveBox_);
                syncOnSaveBox_->setChecked(on);
                showInTray(on);
            },
        .showPassEnd = [this] { showPassEnd(); },
        .closeWindow = [this] { close(); },
    };
}

void MainWindow::createLogArea() {
    logArea_ = new QPlainTextEdit(this);
    logArea_->setObjectName(QStringLiteral("LogArea"));
    logArea_->setReadOnly(true);
    logArea_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Every line, a failure's reason above all, is read without scrolling
    // sideways: a long one goes on below, at spaces where it has them.
    logArea_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logArea_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    logArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    logArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    logArea_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Only the program changes the text, and it never takes a change back: an
    // undo history would just hold a second copy of every pass's lines.
    logArea_->setUndoRedoEnabled(false);
    logArea_->setFocusPolicy(Qt::StrongFocus);
    logArea_->setTabChangesFocus(true);
    // The selection keeps its colours when the focus goes elsewhere.
    QPalette palette = logArea_->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
    logArea_->setPalette(palette);
    logArea_->setToolTip(literalToolTip(QString::fromUtf8(kLogAreaToolTip)));
    // Its own Copy and Select All, then the folder menu's items.
    // Return, the focus and drops are the window's (see eventFilter).
    logArea_->installEventFilter(this);
    logArea_->viewport()->setAcceptDrops(false);
    logArea_->setAcceptDrops(false);
}

void MainWindow::createButtons() {
    folderButton_ = new QToolButton(this);
    folderButton_->setObjectName(QStringLiteral("FolderButton"));
    folderButton_->setText(QString::fromUtf8(kFolderButtonLabel));
    folderButton_->setFocusPolicy(Qt::StrongFocus);
    folderButton_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* folderStyle = new FocusShownStyle;
    folderStyle->setParent(folderButton_);
    folderButton_->setStyle(folderStyle);
    folderMenu_ = new QMenu(folderButton_);
    folderMenu_->setObjectName(QStringLiteral("FolderMenu"));
    connect(folderMenu_, &QMenu::aboutToShow, this, [this] {
        folderMenu_->clear();
        fillFolderMenu(folderMenu_);
    });
    folderButton_->setMenu(folderMenu_);
    connect(folderButton_, &QToolButton::clicked, this, [this] { chooseFolder(); });

    syncButton_ = new QPushButton(QString::fromUtf8(kSyncButtonLabel), this);
    syncButton_->setObjectName(QStringLiteral("SyncButton"));
    syncButton_->setFocusPolicy(Qt::StrongFocus);
    syncButton_->setDefault(true);
    auto* style = new FocusShownStyle;
    style->setParent(syncButton_);
    syncButton_->setStyle(style);
    syncButton_->setToolTip(literalToolTip(QString::fromUtf8(kSyncButtonToolTip)));
    connect(syncButton_, &QPushButton::clicked, this, [this] { onSyncPressed(); });

    undoButton_ = new QPushButton(QString::fromUtf8(kUndoButtonLabel), this);
    undoButton_->setObjectName(QStringLiteral("UndoButton"));
    undoButton_->setFocusPolicy(Qt::StrongFocus);
    undoButton_->setAutoDefault(false);
    auto* undoStyle = new FocusShownStyle;
    undoStyle->setParent(undoButton_);
    undoButton_->setStyle(undoStyle);
    connect(undoButton_, &QPushButton::clicked, this, [this] { onUndoPressed(); });

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->hide();
}

void MainWindow::createSwitches() {
    syncOnSaveBox_ = new QCheckBox(QString::fromUtf8(kSyncOnSaveLabel), this);
    syncOnSaveBox_->setObjectName(QStringLiteral("SyncOnSaveBox"));
    syncOnSaveBox_->setToolTip(literalToolTip(QString::fromUtf8(kSyncOnSaveToolTip)));
    syncOnSaveBox_->setChecked(session_.settings().syncOnSave);
    connect(syncOnSaveBox_, &QCheckBox::toggled, this, [this](bool on) {
        session_.setSyncOnSave(on);
        showInTray(on);
    });
    keepOnTopBox_ = new QCheckBox(QString::fromUtf8(kKeepOnTopLabel), this);
    keepOnTopBox_->setObjectName(QStringLiteral("KeepOnTopBox"));
    keepOnTopBox_->setToolTip(literalToolTip(QString::fromUtf8(kKeepOnTopToolTip)));
    keepOnTopBox_->setChecked(session_.settings().keepOnTop);
    connect(keepOnTopBox_, &QCheckBox::toggled, this, [this](bool on) { onKeepOnTopToggled(on); });
}

void MainWindow::placeOnScreen(const WindowSettings& settings, bool apart) {
    std::vector<ScreenRect> workAreas;
    for (const QScreen* screen : QGuiApplication::screens())
        workAreas.push_back(toScreenRect(screen->availableGeometry()));
    if (!settings.frame && !apart) return;
    ScreenRect frame = settings.frame.value_or(keptFrame());
    const ClientSize minimum = minimumClientSize();
    frame = keptOnScreen(frame, workAreas, minimum.width, minimum.height);
    if (apart && !workAreas.empty()) {
        const ScreenRect* area = &workAreas.front();
        for (const ScreenRect& each : workAreas)
            if (frame.x >= each.x && frame.x < each.x + each.width && frame.y >= each.y &&
                frame.y < each.y + each.height)
                area = &each;
        frame = placedApart(frame, *area, kApartStep);
    }
    // The place is the frame's (as the settings keep it), the size the client area's.
    resize(frame.width, frame.height);
    move(frame.x, frame.y);
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Placed before it had a frame: once the desktop has framed it (its
    // frame is larger than its client area), the frame too is brought onto
    // the screen, once.
    const bool framed = frameGeometry().size() != size();
    if (!framedBefore_ && framed && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show)) {
        framedBefore_ = true;
        const QRect frame = frameGeometry();
        const QRect screen = this->screen()->availableGeometry();
        const int right = std::max(0, frame.right() - screen.right());
        const int below = std::max(0, frame.bottom() - screen.bottom());
        if (right > 0 || below > 0)
            move(std::max(screen.left(), x() - right), std::max(screen.top(), y() - below));
    }
    return handled;
}

ScreenRect MainWindow::keptFrame() const {
    return {.x = x(), .y = y(), .width = width(), .height = height()};
}

void MainWindow::followLogEnd() {
    QScrollBar* lines = logArea_->verticalScrollBar();
    // New lines, a scroll bar that appears below them and a change of size
    // all change the range. A view at the end before the change stays at the
    // end, the newest line in view; any other stays where the user put it.
    // Where the view is is read from the bar itself: the text area moves it
    // (Ctrl+Home, the caret) without telling.
    connect(lines, &QScrollBar::rangeChanged, this, [this, lines](int, int maximum) {
        // Still the value from before the change: the bar bounds it after this.
        const bool wasAtEnd = lines->value() >= shownMaximum_;
        shownMaximum_ = maximum;
        if (wasAtEnd) lines->setValue(maximum);
    });
}

void MainWindow::connectKeys() {
    auto* next = new QShortcut(QKeySequence(Qt::Key_F8), this);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    connect(next, &QShortcut::activated, this, [this] { goToFailure(true); });
    connect(previous, &QShortcut::activated, this, [this] { goToFailure(false); });
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            [this] { chooseFolder(); });
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this,
            [this] { onUndoPressed(); });
}

void MainWindow::setLogFont() {
    logArea_->setFont(logFont());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void MainWindow::applyLayout() {
    const ControlsLayout layout = layoutControls(width(), height());
    logArea_->setGeometry(toQRect(layout.logArea));
    folderButton_->setGeometry(toQRect(layout.folderButton));
    syncButton_->setGeometry(toQRect(layout.syncButton));
    undoButton_->setGeometry(toQRect(layout.undoButton));
    progressBar_->setGeometry(toQRect(layout.progressBar));
    syncOnSaveBox_->setGeometry(toQRect(layout.syncOnSaveBox));
    keepOnTopBox_->setGeometry(toQRect(layout.keepOnTopBox));
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!logArea_->hasFocus()) return;
    // A line in the selection colour around the log, in the margin: plain to
    // see on any theme, as the buttons' own.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(logArea_->geometry().adjusted(-2, -2, 1, 1));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != logArea_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            activateLogLine(logArea_->textCursor().blockNumber());
            return true;
        }
        // Space in the read-only log does nothing, as in the other window.
        if (plain && key->key() == Qt::Key_Space) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::activateLogLine(int) {
    // Return on a line presses the default button, Sync, as in a dialog.
    onSyncPressed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFolders(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> folders = droppedFolders(event->mimeData());
    if (folders.empty()) return;
    event->acceptProposedAction();
    session_.openFolder(folders.front());
}

bool MainWindow::passRuns() const {
    return session_.passRuns();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    session_.setFrame(keptFrame());
    if (session_.requestClose())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void MainWindow::fillFolderMenu(QMenu* menu) {
    QAction* choose = menu->addAction(QString::fromUtf8(kChooseFolderItem));
    choose->setShortcut(QKeySequence::Open);
    connect(choose, &QAction::triggered, this, [this] { chooseFolder(); });
    const std::vector<std::string> recent = session_.settings().recentFolders;
    if (!recent.empty()) menu->addSeparator();
    int number = 0;
    for (const std::string& folder : recent) {
        ++number;
        // The number is the item's key; the path is shown as it is, never as markup.
        QString label =
            QStringLiteral("&%1  ").arg(number) +
            fromUtf8(printableText(folder)).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(label);
        item->setData(fromUtf8(folder));
        connect(item, &QAction::triggered, this, [this, folder] { session_.openFolder(folder); });
    }
}

void MainWindow::chooseFolder() {
    const std::string& now = session_.folder();
    const QString start = now.empty() ? QDir::homePath() : fromUtf8(now);
    // A child of the window: the desktop keeps it above the window, on top or not.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QString::fromUtf8(kChooseFolderCaption), start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return;
    session_.openFolder(QDir(chosen).absolutePath().toStdString());
}

void MainWindow::showFolder(const std::string& folder) {
    setWindowTitle(fromUtf8(ui::windowTitle(folder)));
    folderButton_->setToolTip(literalToolTip(fromUtf8(folderButtonToolTip(folder))));
    logArea_->setPlaceholderText(
        fromUtf8(folder.empty() ? std::string(kNoFolderPlaceholder) : folderPlaceholder(folder)));
}

void MainWindow::onSyncPressed() {
    if (!session_.passRuns()) buttonHadFocus_ = syncButton_->hasFocus();
    if (!session_.syncPressed()) chooseFolder();
}

void MainWindow::onUndoPressed() {
    const std::optional<std::string> question = session_.undoQuestionText();
    if (!question) return;
    // A child of the window: above it, on top or not.
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QString::fromUtf8(kProgramName), fromUtf8(*question),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) session_.undoConfirmed();
}

void MainWindow::onKeepOnTopToggled(bool on) {
    session_.setKeepOnTop(on);
    // Changing the flags hides a window; it comes back where it was.
    const QRect where = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setGeometry(where);
    show();
}

void MainWindow::showActivity(WindowView::Activity activity) {
    // While a pass runs Sync stops it; the watch only waits for saves, and
    // Sync then runs a pass at once. The bar is busy until a pass tells how
    // far it is.
    const bool pass = activity == WindowView::Activity::Pass;
    syncButton_->setText(QString::fromUtf8(pass ? kStopButtonLabel : kSyncButtonLabel));
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->setVisible(pass);
}

void MainWindow::showPassEnd() {
    showInTray(syncOnSaveBox_->isChecked());
    if (failureLines_.empty())
        showLastLine();
    else
        showFailure(failureLines_.front());
    if (buttonHadFocus_) syncButton_->setFocus();
}

void MainWindow::showInTray(bool syncOnSave) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (trayIcon_ == nullptr) {
        trayIcon_ = new QSystemTrayIcon(QGuiApplication::windowIcon(), this);
        trayIcon_->setObjectName(QStringLiteral("TrayIcon"));
        connect(trayIcon_, &QSystemTrayIcon::activated, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
    }
    const QString last = logArea_->document()->lastBlock().text();
    // A tray's tooltip is plain text on every desktop.
    trayIcon_->setToolTip(windowTitle() +
                          (last.isEmpty() ? QString() : QStringLiteral("\n") + last));
    trayIcon_->setVisible(syncOnSave);
}

void MainWindow::clearLog() {
    logArea_->clear();
    logAreaHoldsLine_ = false;
    failureLines_.clear();
}

void MainWindow::showLine(const std::string& line) {
    QTextCursor end(logArea_->document());
    end.movePosition(QTextCursor::End);
    if (logAreaHoldsLine_) end.insertText(QStringLiteral("\n"));
    QTextCharFormat format;
    if (isFailureLine(line)) {
        const Rgb red = failureTextColour(toRgb(logArea_->palette().color(QPalette::Base)));
        format.setForeground(QColor(red.red, red.green, red.blue));
    }
    end.insertText(QString::fromStdString(line), format);
    logAreaHoldsLine_ = true;
    if (isFileFailureLine(line)) failureLines_.push_back(end.blockNumber());
}

void MainWindow::showLastLine() {
    QScrollBar* lines = logArea_->verticalScrollBar();
    lines->setValue(lines->maximum());
    logArea_->horizontalScrollBar()->setValue(0);
}

void MainWindow::showFailure(int line) {
    const QTextBlock block = logArea_->document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    logArea_->setTextCursor(QTextCursor(block));
    // At the top of the view, or as near as the end of the log allows, with
    // the lines after it below.
    logArea_->verticalScrollBar()->setValue(block.firstLineNumber());
    logArea_->horizontalScrollBar()->setValue(0);
}

void MainWindow::goToFailure(bool forward) {
    const int line = adjacentFailure(failureLines_, logArea_->textCursor().blockNumber(), forward);
    if (line >= 0) showFailure(line);
}

}  // namespace seamwell::ui
