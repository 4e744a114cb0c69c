#include "ui/main_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

#include "ui/layout_controls.h"
#include "ui/log_lines.h"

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

// "COURIER NEW" where it is installed; otherwise its metric twins and then any
// monospaced font, so that the columns of the log stay aligned.
QFont logFont() {
    QFont font;
    font.setFamilies({QStringLiteral("COURIER NEW"), QStringLiteral("Liberation Mono"),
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

MainWindow::MainWindow(StoppableSyncPass syncPass, const std::string& folderShown)
    : QWidget(nullptr, kWindowFlags), session_(std::move(syncPass), [this] {
          QMetaObject::invokeMethod(
              this, [this] { showPassNews(); }, Qt::QueuedConnection);
      }) {
    setWindowTitle(QStringLiteral("Seamwell"));
    // The window is on top but often not the active one: its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);

    createLogArea();
    createSyncButton();
    setLogFont();
    logArea_->setPlaceholderText(QString::fromStdString(folderPlaceholder(folderShown)));
    connect(syncButton_, &QPushButton::clicked, this, [this] { onSyncPressed(); });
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
    logArea_->setLineWrapMode(QPlainTextEdit::NoWrap);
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
    syncButton_ = new QPushButton(QStringLiteral("Sync"), this);
    syncButton_->setObjectName(QStringLiteral("SyncButton"));
    syncButton_->setFocusPolicy(Qt::StrongFocus);
    syncButton_->setDefault(true);
    syncButton_->setToolTip(literalToolTip(QString::fromUtf8(kSyncButtonToolTip)));
}

void MainWindow::followLogEnd() {
    QScrollBar* lines = logArea_->verticalScrollBar();
    // New lines, a scroll bar that appears below them and a change of size
    // all change the range: the newest line stays in view.
    connect(lines, &QScrollBar::rangeChanged, this, [this] {
        if (followEnd_) scrollToNewestLine();
    });
    connect(lines, &QScrollBar::valueChanged, this, [this, lines](int value) {
        if (!scrollingToEnd_) followEnd_ = value == lines->maximum();
    });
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

void MainWindow::onSyncPressed() {
    if (passRuns()) return;
    buttonHadFocus_ = syncButton_->hasFocus();
    logArea_->clear();
    logAreaHoldsLine_ = false;
    followEnd_ = true;
    syncButton_->setEnabled(false);
    session_.start();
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
    showLastLine();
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
}

void MainWindow::scrollToNewestLine() {
    scrollingToEnd_ = true;
    QScrollBar* lines = logArea_->verticalScrollBar();
    lines->setValue(lines->maximum());
    scrollingToEnd_ = false;
}

void MainWindow::showLastLine() {
    followEnd_ = true;
    scrollToNewestLine();
    logArea_->horizontalScrollBar()->setValue(0);
}

}  // namespace seamwell::ui
