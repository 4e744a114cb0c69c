#include "ui/qt/main_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStringList>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <utility>

#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/window_texts.h"
#include "ui/qt/picture_view.h"

namespace seamwell::ui {

namespace {

// A title bar with the system menu and the close box and a sizable border, but
// no minimise or maximise box; above every window that is not itself on top.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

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
};

Rgb toRgb(const QColor& colour) {
    return {.red = colour.red(), .green = colour.green(), .blue = colour.blue()};
}

}  // namespace

QString literalToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Rich text after all, but one that says exactly `text`, kept on its lines.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

MainWindow::MainWindow(StoppableSyncPass syncPass, const std::string& folderShown,
                       StoppableSyncPass undo)
    : QWidget(nullptr, kWindowFlags),
      session_(
          std::move(syncPass),
          [this] {
              QMetaObject::invokeMethod(
                  this, [this] { showPassNews(); }, Qt::QueuedConnection);
          },
          std::move(undo)) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    // The window is on top but often not the active one: its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    setMinimumSize(minimumClientSize().width, minimumClientSize().height);

    createLogArea();
    createSyncButton();
    setLogFont();
    logArea_->setPlaceholderText(QString::fromStdString(folderPlaceholder(folderShown)));
    connect(syncButton_, &QPushButton::clicked, this, [this] { onSyncPressed(); });
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this,
            [this] { onSyncPressed(true); });
    connectFailureKeys();
    openViewsFromLines(
        logArea_, [folderShown] { return folderShown; },
        [this](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) showLine(line);
        });
    followLogEnd();
    applyLayout();
    // Return and Space press Sync from the start, without a Tab first.
    syncButton_->setFocus();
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
}

void MainWindow::createSyncButton() {
    syncButton_ = new QPushButton(QString::fromUtf8(kSyncButtonLabel), this);
    syncButton_->setObjectName(QStringLiteral("SyncButton"));
    syncButton_->setFocusPolicy(Qt::StrongFocus);
    syncButton_->setDefault(true);
    auto* style = new FocusShownStyle;
    style->setParent(syncButton_);
    syncButton_->setStyle(style);
    syncButton_->setToolTip(literalToolTip(QString::fromUtf8(kSyncButtonToolTip)));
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

void MainWindow::connectFailureKeys() {
    auto* next = new QShortcut(QKeySequence(Qt::Key_F8), this);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    connect(next, &QShortcut::activated, this, [this] { goToFailure(true); });
    connect(previous, &QShortcut::activated, this, [this] { goToFailure(false); });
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
    syncButton_->setGeometry(toQRect(layout.syncButton));
}

bool MainWindow::passRuns() const {
    return session_.state() != PassSession::State::Idle;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (session_.requestClose())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void MainWindow::onSyncPressed(bool undo) {
    if (passRuns()) return;
    buttonHadFocus_ = syncButton_->hasFocus();
    logArea_->clear();
    logAreaHoldsLine_ = false;
    failureLines_.clear();
    syncButton_->setEnabled(false);
    if (!(undo ? session_.startUndo() : session_.start())) syncButton_->setEnabled(true);
}

void MainWindow::showPassNews() {
    const PassSession::News news = session_.collect();
    for (const std::string& line : news.lines) showLine(line);
    if (news.ended) onPassEnded(news.closeWindow);
}

void MainWindow::onPassEnded(bool closeWindow) {
    if (closeWindow) {
        close();
        return;
    }
    if (failureLines_.empty())
        showLastLine();
    else
        showFailure(failureLines_.front());
    syncButton_->setEnabled(true);
    // Disabling the button moved the focus away; give it back, so that the
    // keyboard can press Sync again.
    if (buttonHadFocus_) syncButton_->setFocus();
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
