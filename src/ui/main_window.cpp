#include "ui/main_window.h"

#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

#include "ui/layout_controls.h"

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

}  // namespace

QString literalToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Rich text after all, but one that says exactly `text`, kept on its lines.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

MainWindow::MainWindow(SyncPassFunction syncPass)
    : QWidget(nullptr, kWindowFlags), syncPass_(std::move(syncPass)) {
    setWindowTitle(QStringLiteral("Seamwell"));
    // The window is on top but often not the active one: its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);

    createLogArea();
    createSyncButton();
    setLogFont();
    log_.onLine = [this](const std::string& line) { showLine(line); };
    connect(syncButton_, &QPushButton::clicked, this, [this] { onSyncPressed(); });
    applyLayout();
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
    syncButton_->setToolTip(literalToolTip(QString::fromUtf8(kSyncButtonToolTip)));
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

void MainWindow::onSyncPressed() {
    const bool buttonHadFocus = syncButton_->hasFocus();
    clearLog(log_);
    logArea_->clear();
    logAreaHoldsLine_ = false;
    syncButton_->setEnabled(false);
    // No event is taken until the pass ends: paint the empty log and the greyed
    // button now, or the user would see neither while a long pass runs.
    logArea_->repaint();
    syncButton_->repaint();

    syncPass_(log_);

    // Show the last line, the pass's summary, from its start.
    logArea_->moveCursor(QTextCursor::End);
    logArea_->moveCursor(QTextCursor::StartOfLine);
    logArea_->ensureCursorVisible();
    syncButton_->setEnabled(true);
    // Disabling the button moved the focus away; give it back, so that the
    // keyboard can press Sync again.
    if (buttonHadFocus) syncButton_->setFocus();
}

void MainWindow::showLine(const std::string& line) {
    QTextCursor end(logArea_->document());
    end.movePosition(QTextCursor::End);
    if (logAreaHoldsLine_) end.insertText(QStringLiteral("\n"));
    end.insertText(QString::fromStdString(line));
    logAreaHoldsLine_ = true;
}

}  // namespace seamwell::ui
