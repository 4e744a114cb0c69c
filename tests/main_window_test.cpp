/*
 * Drives the Qt main window as a user would, with clicks, keys, drops and resizes, and checks what
 * its controls then show. A test hands ShownWindow or OpenedWindow a pass, either a scripted
 * lambda or the real one over a test folder. Pressing Sync runs it on a thread other than the
 * window's, its lines reach the log through the event loop, and waitForPass runs that loop until
 * the pass ends. Helpers that answer modal dialogs are armed before the dialog opens. Palette,
 * current folder and quit behaviour belong to the whole process, so guard objects put them back.
 */
#include "ui/qt/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pair_state.h"
#include "platform/folder_access.h"
#include "sync/sync_pass.h"
#include "test_folder.h"
#include "ui/common/layout_controls.h"
#include "ui/common/log_lines.h"
#include "ui/common/window_passes.h"
#include "ui/common/window_texts.h"
#include "watched.h"

namespace seamwell::ui {
namespace {

using test::TestFolder;
using Lines = std::vector<std::string>;

// Looks the control up by its object name, which makes that name part of what these tests depend
// on. A name the window does not use gives a null pointer, and ShownWindow::ready() then returns
// false.
QPlainTextEdit* logAreaOf(MainWindow& window) {
    return window.findChild<QPlainTextEdit*>(QStringLiteral("LogArea"));
}
QPushButton* syncButtonOf(MainWindow& window) {
    return window.findChild<QPushButton*>(QStringLiteral("SyncButton"));
}

// A pass that takes no notice of a stop request.
using PassFunction = std::function<PassSummary(ResultLog&)>;

// A pass that reports `lines` and converts nothing.
PassFunction passReporting(Lines lines) {
    // The lines are captured by copy, so the pass owns them: it can run on another thread after
    // the caller's vector is gone, and it reports the same lines again when Sync is pressed again.
    return [lines](ResultLog& log) {
        for (const std::string& line : lines) appendLine(log, line);
        return PassSummary{};
    };
}

// The real pass over `folder`.
PassFunction passIn(const TestFolder& folder) {
    // Captures the path, not the TestFolder, so the folder object has to outlive the window; the
    // tests declare it first. syncPass is called directly here, so the log gets neither the time
    // line nor the count of converted files that a pass from syncFolder writes.
    return [path = folder.path()](ResultLog& log) {
        PassOptions options;
        options.folder = path;
        return syncPass(log, options);
    };
}

// A checkerboard of 4 x 4 squares with the values 0 and 9: (0, 0) gives 0, (4, 0) gives 1 * 9 = 9,
// and (4, 4) gives 2 % 2 = 0 again.
std::uint8_t checks(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) * 9);
}

// `text` without the line with the time that heads each pass ("-- 14:02:31"),
// or "no time line: TEXT" where it has none.
std::string withoutTimeLine(const std::string& text) {
    const bool headed = text.size() >= 12 && text.starts_with("-- ") && text[5] == ':' &&
                        text[8] == ':' && (text.size() == 11 || text[11] == '\n');
    if (!headed) return "no time line: " + text;
    return text.size() == 11 ? std::string() : text.substr(12);
}

// Does what `act` says to the next modal dialog the application opens, once
// it is open, as the user would; gives up after 20 seconds.
void whenADialogOpens(const std::function<void(QWidget* dialog)>& act) {
    // Polls from the event loop, because code that opens a modal dialog is held up until the
    // dialog closes. So this helper has to be called before the click or key that opens one. The
    // timer has no parent and removes itself with deleteLater.
    auto* timer = new QTimer;
    // Shared, so that the count lives on from one timeout to the next; the lambda cannot change
    // what it captured by value.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        // The 2000th miss falls through, after 2000 * 10 milliseconds = 20 seconds, and ends the
        // timer without calling act.
        if (dialog == nullptr && ++*tries < 2000) return;
        // Stopped before act runs: act may run the event loop itself, as pickInTheChooser does,
        // and a timer still going would then act on the same dialog a second time.
        timer->stop();
        timer->deleteLater();
        if (dialog != nullptr) act(dialog);
    });
    timer->start(10);
}

// Answers the next question with a click on `answer`, keeping its text in `asked`.
void answerTheQuestion(QMessageBox::StandardButton answer, std::string* asked = nullptr) {
    whenADialogOpens([answer, asked](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) return;
        // Copied before the click, since the click closes the box. This runs after the helper has
        // returned, so the caller's string has to live until the question is answered.
        if (asked != nullptr) *asked = box->text().toStdString();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

// Picks `folder` in the next folder chooser as a user does who has gone
// there in it: the chooser shows `folder`, then Choose is clicked.
void pickInTheChooser(const std::string& folder, bool* opened = nullptr) {
    whenADialogOpens([folder, opened](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        if (chooser == nullptr) return;
        if (opened != nullptr) *opened = true;
        const QString path = QString::fromStdString(folder);
        chooser->setDirectory(path);
        // The chooser may show the folder only after some turns of the event loop. Should the wait
        // run out, Choose is clicked all the same, and the caller's own check of the window's
        // folder decides the test.
        static_cast<void>(
            QTest::qWaitFor([&] { return chooser->directory().absolutePath() == path; }, 20000));
        // fileNameEdit is the name Qt gives the text field of its own file dialog. It is emptied
        // so that the choice rests on the folder shown and not on a name left in the field.
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr) name->clear();
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        QPushButton* choose =
            buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (choose != nullptr) QTest::mouseClick(choose, Qt::LeftButton);
    });
}

// Drops `path` on `target` as a file manager does: the drag enters, then
// the drop, posted as the system posts them.
void dropPath(QWidget* target, const std::string& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drop is queued, and postEvent takes ownership of the event, so it has to be on the heap.
    // The enter event can live on the stack, because sendEvent has delivered it by the time it
    // returns.
    QCoreApplication::postEvent(
        target, new QDropEvent(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // The events point to the mime data without owning it. It goes here, after the queued drop has
    // been delivered; deleted any earlier, it would leave the drop with a dangling pointer.
    delete data;
}

// What a start on `folder` finds when no settings were kept.
WindowStart startOn(const std::string& folder) {
    WindowStart start;
    start.folder = folder;
    return start;
}

// The window shown on the test platform, its controls at hand.
struct ShownWindow {
    // On a pass that takes no notice of a stop request; the empty log names
    // the current folder.
    explicit ShownWindow(const PassFunction& pass)
        : ShownWindow([pass](ResultLog& log, const std::atomic<bool>&) { return pass(log); },
                      absoluteFolder(".")) {}
    // Wraps fixed passes in functions that ignore the folder they are asked for, so the same pass
    // runs whatever folder the window shows. Left out, undo is an empty function, and there is no
    // watch; the tests that switch folders or sync on save use OpenedWindow instead.
    ShownWindow(StoppableSyncPass pass, const std::string& folderShown, StoppableSyncPass undo = {})
        : ShownWindow(FolderPasses{.sync = [pass](const std::string&) { return pass; },
                                   .undo = [undo](const std::string&) { return undo; },
                                   .watch = {}},
                      startOn(folderShown)) {}
    // The window as the program opens it, on `passes` and what the start found.
    ShownWindow(FolderPasses passes, WindowStart start)
        : window(std::move(passes), std::move(start)) {
        window.show();
        // GoogleTest's fatal assertions cannot stand in a constructor, so the outcome is stored
        // here and the tests assert ready() before they use the pointers.
        exposed = QTest::qWaitForWindowExposed(&window);
        logArea = logAreaOf(window);
        syncButton = syncButtonOf(window);
    }

    // Whether the window is on the screen with both its controls.
    bool ready() const { return exposed && logArea != nullptr && syncButton != nullptr; }
    // Clicks Sync and waits for the pass it started to end.
    void pressSync() {
        // The wait that follows ends at once when no pass runs, so this relies on the pass having
        // started by the time mouseClick returns.
        QTest::mouseClick(syncButton, Qt::LeftButton);
        waitForPass();
    }
    // Waits for the pass in progress, if any, to end: false after 20 seconds,
    // so that a fault fails the test instead of hanging it.
    bool waitForPass() {
        return QTest::qWaitFor([&] { return !window.passRuns(); }, 20000);
    }
    std::string logText() const { return logArea->toPlainText().toStdString(); }

    // Owns the controls that the two pointers below point to; they are good for as long as the
    // window lives.
    MainWindow window;
    bool exposed = false;
    QPlainTextEdit* logArea = nullptr;
    QPushButton* syncButton = nullptr;
};

// Changes the current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) {
        // Given a null buffer, getcwd allocates the result itself, which is why it is freed below.
        // If it fails, the folder is not changed and changed() stays false.
        char* saved = ::getcwd(nullptr, 0);
        if (saved == nullptr) return;
        saved_ = saved;
        std::free(saved);
        changed_ = ::chdir(folder.c_str()) == 0;
    }
    ~CurrentFolder() {
        // Goes back only where the constructor's chdir succeeded. A copy of this object would go
        // back a second time, possibly while a test still needs the folder, so copying is ruled
        // out.
        if (changed_) static_cast<void>(::chdir(saved_.c_str()));
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool changed() const { return changed_; }

private:
    std::string saved_;
    bool changed_ = false;
};

TEST(MainWindow, OpensTitledOnTopWithAMinimiseAndACloseBoxButNoMaximiseBox) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    const MainWindow& window = shown.window;
    // The one-argument constructor of ShownWindow shows the current folder, so that folder gives
    // the expected title.
    EXPECT_EQ(window.windowTitle(), QString::fromStdString(windowTitle(absoluteFolder("."))));
    const Qt::WindowFlags flags = window.windowFlags();
    for (Qt::WindowType wanted :
         {Qt::Window, Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowCloseButtonHint, Qt::WindowStaysOnTopHint})
        EXPECT_TRUE(flags.testFlag(wanted)) << "missing flag " << wanted;
    for (Qt::WindowType unwanted : {Qt::WindowMaximizeButtonHint, Qt::FramelessWindowHint})
        EXPECT_FALSE(flags.testFlag(unwanted)) << "unwanted flag " << unwanted;
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    // The widget's size is its client area; the frame is drawn around it.
    EXPECT_EQ(window.size(), QSize(kClientWidth, kClientHeight));
    EXPECT_NE(window.minimumSize(), window.maximumSize()) << "the border must stay sizable";
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.backgroundRole(), QPalette::Window);
}

TEST(MainWindow, PlacesTheControlsForTheClientAreaAtStart) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    // The opening size is 420 x 360, so the log is 420 - 10 = 410 wide and 360 - 70 = 290 high.
    // These are the figures of the layout's own test, read here from the real widgets.
    EXPECT_EQ(shown.logArea->geometry(), QRect(5, 5, 410, 290));
    EXPECT_EQ(shown.syncButton->geometry(), QRect(80, 300, 50, 30));
    const auto* folderButton = shown.window.findChild<QWidget*>(QStringLiteral("FolderButton"));
    ASSERT_NE(folderButton, nullptr);
    EXPECT_EQ(folderButton->geometry(), QRect(5, 300, 70, 30));
}

struct ResizeRow {
    const char* name;
    QSize client;
    QRect logArea;
    QRect syncButton;
};

std::ostream& operator<<(std::ostream& out, const ResizeRow& row) {
    return out << row.name;
}

class MainWindowResized : public ::testing::TestWithParam<ResizeRow> {};

TEST_P(MainWindowResized, LaysTheControlsOutAgain) {
    const ResizeRow& row = GetParam();
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    // A detour through another size, so that the row BackToTheStart, which asks for the opening
    // 420 x 360, is a real resize as well and the controls have to move back.
    shown.window.resize(400, 250);
    shown.window.resize(row.client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.size() == row.client; }))
        << "the client area stayed " << shown.window.width() << " x " << shown.window.height();
    EXPECT_EQ(shown.logArea->geometry(), row.logArea);
    EXPECT_EQ(shown.syncButton->geometry(), row.syncButton);
}

// The log takes the client width less 10 and the height less 70, and Sync starts 60 above the
// bottom: 300 x 200 gives a log of 290 x 130 and Sync at y 140.
INSTANTIATE_TEST_SUITE_P(
    ClientSizes, MainWindowResized,
    ::testing::Values(ResizeRow{"Larger", {500, 320}, {5, 5, 490, 250}, {80, 260, 50, 30}},
                      ResizeRow{"BackToTheStart", {420, 360}, {5, 5, 410, 290}, {80, 300, 50, 30}},
                      ResizeRow{"OddWidth", {421, 360}, {5, 5, 411, 290}, {80, 300, 50, 30}},
                      ResizeRow{"Small", {300, 200}, {5, 5, 290, 130}, {80, 140, 50, 30}}),
    [](const ::testing::TestParamInfo<ResizeRow>& row) { return std::string(row.param.name); });

// Asked for less, the window stops at its minimum: the button whole, the log
// a few characters wide and lines high.
TEST(MainWindow, ShrinksNoSmallerThanItsMinimumSize) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    shown.window.resize(30, 20);
    // At the minimum of 225 x 115 the log keeps 225 - 10 = 215 by 115 - 70 = 45, and Sync starts
    // at 115 - 60 = 55.
    const QSize minimum(minimumClientSize().width, minimumClientSize().height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.size() == minimum; }))
        << "the client area is " << shown.window.width() << " x " << shown.window.height();
    EXPECT_EQ(shown.logArea->geometry(), QRect(5, 5, 215, 45));
    EXPECT_EQ(shown.syncButton->geometry(), QRect(80, 55, 50, 30));
}

TEST(MainWindow, LogUsesAMonospacedNinePointFontAndTheButtonTheControlFont) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    const QFont font = shown.logArea->font();
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().front(), QStringLiteral("COURIER NEW"));
    EXPECT_EQ(font.pointSize(), 9);

    // QFontInfo describes the font the system matched, which may be of another family than the one
    // asked for, so size and style are checked on the result and not on the request.
    const QFontInfo resolved(font);
    SCOPED_TRACE("resolved to " + resolved.family().toStdString());
    // 9 points as a character height: 12 pixels at 96 dots per inch.
    EXPECT_EQ(resolved.pixelSize(), qRound(9.0 * shown.logArea->logicalDpiY() / 72.0));
    EXPECT_EQ(resolved.weight(), QFont::Normal);
    EXPECT_FALSE(resolved.italic());
    EXPECT_FALSE(resolved.underline());
    EXPECT_FALSE(resolved.strikeOut());
    // What keeps the log's columns aligned: every character is as wide as any other.
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiiiiiii")),
              metrics.horizontalAdvance(QStringLiteral("WWWWWWWW")));

    EXPECT_EQ(shown.syncButton->text(), QStringLiteral("Sync"));
    // The font Qt gives to push buttons in general, so the log's font must not have spread to the
    // button.
    EXPECT_EQ(shown.syncButton->font(), QApplication::font(shown.syncButton));
}

TEST(MainWindow, ToolTipsSayWhatEachControlDoesAsPlainText) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    const QString logTip = shown.logArea->toolTip();
    const QString buttonTip = shown.syncButton->toolTip();
    EXPECT_EQ(logTip, QStringLiteral("Reports the results of the latest sync operation."));
    EXPECT_EQ(buttonTip, QStringLiteral("Sync the normal and grouted versions of the graphics."));
    // A tooltip that might be rich text would be rendered, not shown as typed.
    EXPECT_FALSE(Qt::mightBeRichText(logTip));
    EXPECT_FALSE(Qt::mightBeRichText(buttonTip));
}

TEST(MainWindow, ToolTipShowsWhileAnotherWindowIsActive) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    QWidget other;
    other.setGeometry(400, 300, 100, 100);
    other.show();
    other.activateWindow();
    // Qt by default shows tooltips for the active window only. The other window has to be active,
    // and this one confirmed inactive, before the mouse moves, or the test would pass without
    // showing anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(shown.window.isActiveWindow());

    // Sent to the native window, so that Qt itself finds the button under the mouse and starts the
    // tooltip's delay.
    QTest::mouseMove(shown.window.windowHandle(), shown.syncButton->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), shown.syncButton->toolTip());
    // The tooltip is shared by the whole application, so it is hidden here and does not stay up
    // into the next test.
    QToolTip::hideText();
}

struct ToolTipRow {
    const char* name;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const ToolTipRow& row) {
    return out << row.name;
}

class LiteralToolTip : public ::testing::TestWithParam<ToolTipRow> {};

// What a tooltip label shows for `tip`: rendered when it might be rich text.
QString shownText(const QString& tip) {
    // Chooses between HTML and plain text by the same Qt function that tooltips use, then reads
    // back the plain text, that is, what a user would see.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

TEST_P(LiteralToolTip, ShowsTheTextAsTyped) {
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(shownText(literalToolTip(text)), text);
}

// Tag and Entity look like rich text, so literalToolTip has to escape them or their markup would
// be rendered away. Ampersand does not look like it and has to pass through as it is: escaped, it
// would be shown as an entity.
INSTANTIATE_TEST_SUITE_P(Texts, LiteralToolTip,
                         ::testing::Values(ToolTipRow{"LogArea", kLogAreaToolTip},
                                           ToolTipRow{"SyncButton", kSyncButtonToolTip},
                                           // No mnemonic: the ampersand is shown.
                                           ToolTipRow{"Ampersand", "Save && close & quit"},
                                           ToolTipRow{"Tag", "<b>not bold</b> and <br> no break"},
                                           ToolTipRow{"Entity", "<i>x</i> &amp; stays &amp;"},
                                           ToolTipRow{"LessThan", "a < b > c"}),
                         [](const ::testing::TestParamInfo<ToolTipRow>& row) {
                             return std::string(row.param.name);
                         });

TEST(MainWindow, EveryControlIsATabStopInTheOrderShown) {
    ShownWindow shown(passReporting({}));
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.logArea->setFocus();
    ASSERT_TRUE(shown.logArea->hasFocus());
    // Undo is skipped while there is nothing to undo.
    for (const char* name :
         {"FolderButton", "SyncButton", "SyncOnSaveBox", "KeepOnTopBox", "LogArea"}) {
        // The key goes to whichever widget has the focus now, so the loop follows the chain from
        // the log through the four other stops and back to the log.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
    EXPECT_EQ(shown.logText(), "") << "the Tab key must not be typed into the log";
}

TEST(MainWindow, PressClearsTheLogAndTurnsTheButtonIntoStopUntilThePassEnds) {
    int passes = 0;
    // Null until the window exists. The pass uses the two pointers once Sync is pressed, by which
    // time they are set below.
    QPushButton* button = nullptr;
    QPlainTextEdit* area = nullptr;
    std::string labelDuringPass;
    std::string textDuringPass = "not run";
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        // The second pass is the one to look into: at its press the log still holds "pass 1",
        // whereas before the first there is nothing to clear.
        if (passes == 2) {
            // Reads the label on the window's thread while the pass waits for the answer. A
            // blocking queued call deadlocks when caller and receiver share a thread, so this
            // works only because the pass has a thread of its own.
            QMetaObject::invokeMethod(
                button, [&] { labelDuringPass = button->text().toStdString(); },
                Qt::BlockingQueuedConnection);
            textDuringPass = area->toPlainText().toStdString();
        }
        appendLine(log, "pass " + std::to_string(passes));
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    button = shown.syncButton;
    area = shown.logArea;

    shown.pressSync();
    EXPECT_EQ(shown.logText(), "pass 1");
    shown.pressSync();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(labelDuringPass, kStopButtonLabel);
    EXPECT_EQ(textDuringPass, "");
    EXPECT_EQ(shown.syncButton->text().toStdString(), kSyncButtonLabel);
    EXPECT_EQ(shown.logText(), "pass 2");
}

TEST(MainWindow, RealPassShowsOneLinePerFileThenTheSummaryWithNoBreakAfterIt) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    // Twelve bytes that are no bitmap. This file fails in both passes, and the first pass still
    // goes on to the file after it.
    folder.write("2TIL0000.BMP", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p'});
    folder.write("3TIL0002.BMP", test::normalBmp(8, 16, checks));
    ShownWindow shown(passIn(folder));
    ASSERT_TRUE(shown.ready());

    shown.pressSync();
    EXPECT_EQ(shown.logText(),
              "(en) 1TIL0000.BMP\n"
              "(en) 2TIL0000.BMP failed: it is not a BMP file\n"
              "(en) 3TIL0002.BMP\n"
              "1 file could not be synced.");
    EXPECT_TRUE(folder.exists("G1TIL0000.BMP"));
    EXPECT_TRUE(folder.exists("G3TIL0002.BMP"));

    // The second press shows only its own pass: the converted pairs are up to date now.
    shown.pressSync();
    EXPECT_EQ(shown.logText(),
              "(en) 2TIL0000.BMP failed: it is not a BMP file\n"
              "1 file could not be synced.");
}

TEST(MainWindow, UndoNamesTheWindowsLastPassAsksFirstAndTakesItBack) {
    TestFolder folder;
    const test::Bytes old{'o', 'l', 'd'};
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    // The grouted version exists already, with other bytes, so the pass overwrites it and the undo
    // has old contents to restore.
    folder.write("G1TIL0000.BMP", old, 1600000000);
    ShownWindow shown(syncFolder(folder.path()), folder.path(), undoInFolder(folder.path()));
    ASSERT_TRUE(shown.ready());
    auto* undo = shown.window.findChild<QPushButton*>(QStringLiteral("UndoButton"));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled()) << "no pass of this window to undo yet";
    shown.pressSync();
    ASSERT_EQ(withoutTimeLine(shown.logText()),
              "(en) 1TIL0000.BMP\nBoth versions are up to date.\n1 file converted.");
    EXPECT_TRUE(undo->isEnabled());
    const std::string named = undo->toolTip().toStdString();
    EXPECT_TRUE(named.starts_with("Undo the pass of ") && named.ends_with(": 1 file (Ctrl+Z)"))
        << named;

    // Ctrl+Z asks first; No leaves everything as it is.
    std::string asked;
    // Armed before the key is sent, since the question is already answered when the lines after
    // keyClick read `asked`.
    answerTheQuestion(QMessageBox::No, &asked);
    QTest::keyClick(shown.syncButton, Qt::Key_Z, Qt::ControlModifier);
    // Without its last 9 characters, " (Ctrl+Z)", the tooltip has to be the start of the question,
    // so both name the same pass and the same number of files.
    EXPECT_TRUE(asked.starts_with(named.substr(0, named.size() - std::string(" (Ctrl+Z)").size())))
        << asked;
    EXPECT_FALSE(shown.window.passRuns());
    // The file still holds what the pass wrote, so answering No has restored nothing.
    EXPECT_NE(test::fileBytes(folder.pathOf("G1TIL0000.BMP")), old);

    // The button, answered Yes, undoes it and says what it did.
    answerTheQuestion(QMessageBox::Yes);
    QTest::mouseClick(undo, Qt::LeftButton);
    // The undo runs as the passes do, so it is waited for in the same way, and its lines too stand
    // under a time line.
    ASSERT_TRUE(shown.waitForPass());
    const std::string undone = withoutTimeLine(shown.logText());
    EXPECT_TRUE(undone.starts_with("restored G1TIL0000.BMP from .seamwell/versions/")) << undone;
    EXPECT_TRUE(undone.ends_with("\n1 file undone.")) << undone;
    EXPECT_EQ(test::fileBytes(folder.pathOf("G1TIL0000.BMP")), old);
    EXPECT_EQ(shown.syncButton->text(), QStringLiteral("Sync"));
    EXPECT_FALSE(undo->isEnabled()) << "the pass is undone; nothing of this window's is left";
}

TEST(MainWindow, TwoPressesInAFolderToSyncShowOnlyTheSecondPass) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    ShownWindow shown(passIn(folder));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    EXPECT_EQ(shown.logText(), "(en) 1TIL0000.BMP\nBoth versions are up to date.");
    // Nothing has changed in the folder since, so the second pass converts nothing. Were the log
    // not cleared at the press, the first pass's lines would still stand above this one.
    shown.pressSync();
    EXPECT_EQ(shown.logText(), "Both versions are up to date.");
}

TEST(MainWindow, PressInAnEmptyCurrentFolderShowsOnlyTheSummaryLine) {
    TestFolder folder;
    // Declared after the folder and so destroyed before it: the process has left the directory by
    // the time the TestFolder object goes.
    CurrentFolder inFolder(folder.path());
    ASSERT_TRUE(inFolder.changed());
    ShownWindow shown(passIn(folder));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    EXPECT_EQ(shown.logText(), summaryLine({.foundNone = true}, false));
    EXPECT_EQ(shown.logArea->document()->blockCount(), 1);
    // The folder is still empty, so a pass that finds nothing to do leaves nothing of its own
    // behind either.
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

struct ShownLinesRow {
    const char* name;
    Lines lines;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const ShownLinesRow& row) {
    return out << row.name;
}

class ShownLines : public ::testing::TestWithParam<ShownLinesRow> {};

TEST_P(ShownLines, AreSeparatedBySingleLineFeedsWithNoneAfterTheLast) {
    const ShownLinesRow& row = GetParam();
    ShownWindow shown(passReporting(row.lines));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    EXPECT_EQ(shown.logText(), row.text);
    // A QTextDocument has one block even when it is empty, hence the lower bound of 1 for a pass
    // that reports no line.
    EXPECT_EQ(shown.logArea->document()->blockCount(),
              std::max<int>(1, static_cast<int>(row.lines.size())));
}

// The line feeds stand between the lines, one fewer than there are lines: "a" and an empty line
// give "a" with a line feed after it, and two empty lines give a single line feed.
INSTANTIATE_TEST_SUITE_P(Lines, ShownLines,
                         ::testing::Values(ShownLinesRow{"NoLine", {}, ""},
                                           ShownLinesRow{"OneLine", {"one"}, "one"},
                                           ShownLinesRow{"ThreeLines", {"a", "b", "c"}, "a\nb\nc"},
                                           // An empty line counts as a line, also the first.
                                           ShownLinesRow{"EmptyFirstLine", {"", "b"}, "\nb"},
                                           ShownLinesRow{"EmptyLastLine", {"a", ""}, "a\n"},
                                           ShownLinesRow{"TwoEmptyLines", {"", ""}, "\n"}),
                         [](const ::testing::TestParamInfo<ShownLinesRow>& row) {
                             return std::string(row.param.name);
                         });

// Whether every line of `block` as laid out fits the log's width.
bool fitsTheWidth(QPlainTextEdit& area, const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) return false;
    // One block of text may be laid out as several lines. The natural width is that of the text
    // itself, so a line that runs past the viewport is found here.
    for (int i = 0; i < layout->lineCount(); ++i)
        if (layout->lineAt(i).naturalTextWidth() > area.viewport()->width()) return false;
    return true;
}

TEST(MainWindow, LongLinesWrapToTheLogsWidthSoThatNoneScrollsSideways) {
    const std::string failure =
        "(en) 1TIL0000.BMP failed: it is damaged: its pixel data offset points into its headers "
        "or past its end; save it again from the paint program";
    // Three kinds of line: one with spaces to break at, one of 300 letters that has to break
    // inside the word, and a short one that needs no break.
    ShownWindow shown(passReporting({failure, std::string(300, 'x'), "short"}));
    ASSERT_TRUE(shown.ready());
    shown.window.resize(250, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.size() == QSize(250, 200); }));
    shown.pressSync();
    EXPECT_EQ(shown.logText(), failure + "\n" + std::string(300, 'x') + "\nshort")
        << "wrapping adds no line break to the text";
    QTextBlock block = shown.logArea->document()->firstBlock();
    // Kept from the narrow window, to be compared with the count once the window is wider.
    const int linesAtFirst = block.layout()->lineCount();
    EXPECT_GT(linesAtFirst, 3);
    for (; block.isValid(); block = block.next())
        EXPECT_TRUE(fitsTheWidth(*shown.logArea, block)) << block.text().toStdString();
    EXPECT_EQ(shown.logArea->horizontalScrollBar()->maximum(), 0);

    // Wider, the long lines take fewer lines, and still fit.
    shown.window.resize(500, 200);
    const QTextBlock first = shown.logArea->document()->firstBlock();
    // The log may be laid out again only after the resize call has returned, so the fall in the
    // number of lines is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.layout()->lineCount() < linesAtFirst; }));
    EXPECT_TRUE(fitsTheWidth(*shown.logArea, first));
}

// Whether line `line` of the log is wholly in view.
bool lineInView(QPlainTextEdit& area, int line) {
    // One log line is one text block, so line numbers are block numbers and count from 0. The
    // first cursor gives the top of the block and the second the bottom of its end, so a wrapped
    // line counts as in view only with its first and last rows inside.
    const QTextBlock block = area.document()->findBlockByNumber(line);
    QTextCursor end(block);
    end.movePosition(QTextCursor::EndOfBlock);
    return area.cursorRect(QTextCursor(block)).top() >= 0 &&
           area.cursorRect(end).bottom() < area.viewport()->height();
}

TEST(MainWindow, AfterCtrlHomeTheViewStaysAtTheStartThroughResizes) {
    Lines lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back("(en) " + std::to_string(i) + "TIL0000.BMP and some words to wrap");
    ShownWindow shown(passReporting(lines));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    QScrollBar* bar = shown.logArea->verticalScrollBar();
    // These lines contain no failure, so the view ends at the bottom. Waiting for that first makes
    // sure that Ctrl+Home really moves away from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.logArea->setFocus();
    QTest::keyClick(shown.logArea, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(bar->value(), 0);
    for (const QSize size : {QSize(300, 200), QSize(250, 130), QSize(600, 400), QSize(420, 360),
                             QSize(225, 115), QSize(400, 150), QSize(420, 360)}) {
        shown.window.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.size() == size; }));
        // Lets events that the resize has queued run before the check; a scroll still in the queue
        // would go unseen.
        QTest::qWait(0);
        EXPECT_EQ(bar->value(), 0) << size.width() << "x" << size.height();
    }
}

TEST(MainWindow, AfterAPassWithFailuresTheFirstIsInViewAndF8GoesFromOneToTheNext) {
    Lines lines;
    for (int i = 0; i < 3000; ++i) lines.push_back("(en) " + std::to_string(i) + "TIL0000.BMP");
    lines[1200] = "(en) 1200TIL0000.BMP failed: it is not a BMP file";
    lines[2500] = "(de) 2500TIL0000.BMP failed: cannot write it (Permission denied)";
    lines.push_back("2 files could not be synced.");
    ShownWindow shown(passReporting(lines));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineInView(*shown.logArea, 1200); }));
    EXPECT_FALSE(lineInView(*shown.logArea, 2500));
    // The text cursor goes to the failure along with the view, not just the scroll position.
    EXPECT_EQ(shown.logArea->textCursor().blockNumber(), 1200);

    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    struct Step {
        Qt::KeyboardModifiers modifiers;
        int line;
    };
    // On, on round the end, and back round the start.
    for (const Step& step : {Step{Qt::NoModifier, 2500}, Step{Qt::NoModifier, 1200},
                             Step{Qt::ShiftModifier, 2500}, Step{Qt::ShiftModifier, 1200}}) {
        // The first key leads from 1200 to 2500 and the second round the end to 1200; with Shift
        // the third goes round the start to 2500 and the fourth back to 1200.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, step.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lineInView(*shown.logArea, step.line); }))
            << "line " << step.line;
        EXPECT_EQ(shown.logArea->textCursor().blockNumber(), step.line);
    }
    EXPECT_EQ(shown.logText().substr(shown.logText().rfind('\n') + 1),
              "2 files could not be synced.")
        << "the summary stays the last line";
}

TEST(MainWindow, KeepsEveryLineOfALongPass) {
    Lines lines;
    for (int i = 0; i < 20000; ++i) lines.push_back("(en) line " + std::to_string(i));
    ShownWindow shown(passReporting(lines));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    const QTextDocument& document = *shown.logArea->document();
    // A limit on the number of blocks would drop the oldest lines, so the first line is checked as
    // well as the count and the last.
    EXPECT_EQ(document.blockCount(), 20000);
    EXPECT_EQ(document.firstBlock().text(), QStringLiteral("(en) line 0"));
    EXPECT_EQ(document.lastBlock().text(), QStringLiteral("(en) line 19999"));
}

TEST(MainWindow, UserCannotEditTheLogAndClickingOrSelectingThereStartsNoPass) {
    int passes = 0;
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        appendLine(log, "Both versions are up to date.");
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    ASSERT_EQ(passes, 1);
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));

    // The mouse events of a scroll area go to its viewport, while the keys below go to the text
    // widget itself.
    QWidget* page = shown.logArea->viewport();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(10, 8));
    QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(10, 8));
    shown.logArea->setFocus();
    // Select all comes before the typing: were the log editable, the first letter typed would
    // replace the whole text.
    QTest::keyClick(shown.logArea, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shown.logArea, "typed");
    QTest::keyClick(shown.logArea, Qt::Key_Delete);
    QTest::keyClick(shown.logArea, Qt::Key_Space);

    EXPECT_EQ(passes, 1);
    EXPECT_EQ(shown.logText(), "Both versions are up to date.");
    EXPECT_TRUE(shown.logArea->textCursor().hasSelection()) << "select all must still work";
}

// Whether any pixel of `image` has `colour`.
bool showsColour(const QImage& image, QColor colour) {
    // Compares exactly and stops at the first match, so one pixel in the plain colour is enough
    // even where the edges of letters are blended with the background.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// Greys out the selection of unfocused text, as many desktop themes do, for
// the life of the object.
class DimmedInactiveSelection {
public:
    // The palette belongs to the whole application. The test declares this object before its
    // window, so the window is gone when the destructor puts the old palette back.
    DimmedInactiveSelection() : saved_(QApplication::palette()) {
        QPalette dimmed = saved_;
        dimmed.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC0, 0xC0, 0xC0));
        // Unlike the grey of the inactive group, so that a picture of the log tells which group
        // its selection was painted with.
        dimmed.setColor(QPalette::Active, QPalette::Highlight, QColor(0x30, 0x60, 0xD0));
        QApplication::setPalette(dimmed);
    }
    ~DimmedInactiveSelection() { QApplication::setPalette(saved_); }
    DimmedInactiveSelection(const DimmedInactiveSelection&) = delete;
    DimmedInactiveSelection& operator=(const DimmedInactiveSelection&) = delete;

private:
    QPalette saved_;
};

TEST(MainWindow, SelectionStaysVisibleWhenTheLogLosesTheFocus) {
    DimmedInactiveSelection theme;
    ShownWindow shown(passReporting({"(en) 1TIL0000.BMP", "Both versions are up to date."}));
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.logArea->setFocus();
    shown.logArea->selectAll();
    // The highlight of the active group. It is expected below without the focus as well, where a
    // Qt text area by default paints its selection with the inactive group's colour.
    const QColor selected(0x30, 0x60, 0xD0);
    ASSERT_TRUE(showsColour(shown.logArea->viewport()->grab().toImage(), selected));

    shown.syncButton->setFocus();
    ASSERT_FALSE(shown.logArea->hasFocus());
    EXPECT_TRUE(shown.logArea->textCursor().hasSelection());
    EXPECT_TRUE(showsColour(shown.logArea->viewport()->grab().toImage(), selected));

    // Nor when the whole window is no longer the active one.
    QWidget other;
    // A second top-level window takes the activation away, which is a different case from moving
    // the focus within one window.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(showsColour(shown.logArea->viewport()->grab().toImage(), selected));
}

TEST(MainWindow, KeyboardCanPressSyncAgainRightAfterAPass) {
    int passes = 0;
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        appendLine(log, "Both versions are up to date.");
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.syncButton->setFocus();
    QTest::keyClick(shown.syncButton, Qt::Key_Space);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_EQ(passes, 1);
    // The focus has to be on Sync still, though the button was Stop in between; otherwise the
    // second Space would go to another control.
    EXPECT_TRUE(shown.syncButton->hasFocus());
    QTest::keyClick(shown.syncButton, Qt::Key_Space);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_EQ(passes, 2);
}

TEST(MainWindow, EmptyLogNamesTheFolderThatSyncWorksIn) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    const std::string shownFolder = absoluteFolder(folder.path());
    ShownWindow shown(syncFolder(folder.path()), shownFolder);
    ASSERT_TRUE(shown.ready());
    EXPECT_EQ(shown.logArea->placeholderText().toStdString(), "Sync works in " + shownFolder);
    // The title shows only the last part of the path: for /a/b it is b, an em dash and the
    // program's name.
    const std::string name = shownFolder.substr(shownFolder.rfind('/') + 1);
    EXPECT_EQ(shown.window.windowTitle().toStdString(), name + " \u2014 Seamwell");
    EXPECT_EQ(shown.logText(), "") << "the folder is no line of the log";

    // The pass works in that folder, not in the current one.
    shown.pressSync();
    // A pass from syncFolder heads its lines with the time and ends with the number of files
    // converted, unlike the bare syncPass used through passIn.
    EXPECT_EQ(withoutTimeLine(shown.logText()),
              "(en) 1TIL0000.BMP\nBoth versions are up to date.\n1 file converted.");
    EXPECT_TRUE(folder.exists("G1TIL0000.BMP"));
}

TEST(MainWindow, SyncButtonShowsWhetherItHasTheFocus) {
    ShownWindow shown(passReporting({"Both versions are up to date."}));
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    ASSERT_TRUE(shown.syncButton->hasFocus());
    // A reference picture of the button with the focus. Without the focus the button has to look
    // different, and with the focus back it has to match pixel for pixel, which also needs its
    // label to be Sync again.
    const QImage focused = shown.syncButton->grab().toImage();
    shown.logArea->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.syncButton->hasFocus(); }));
    EXPECT_NE(shown.syncButton->grab().toImage(), focused)
        << "as the program opens, Sync's focus shows";
    // After a click and a pass the focus is back on Sync, and shows again.
    shown.pressSync();
    // The reason a mouse click gives. Some styles draw the focus only after the keyboard was used,
    // and the two pictures would then differ.
    shown.syncButton->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(shown.syncButton->hasFocus());
    EXPECT_EQ(shown.syncButton->grab().toImage(), focused);
}

TEST(MainWindow, StartsWithSyncFocusedSoReturnOrSpacePressesIt) {
    int passes = 0;
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        appendLine(log, "Both versions are up to date.");
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    EXPECT_TRUE(shown.syncButton->hasFocus());
    // Return works through the default button and Space through the focus, so both are checked
    // here and both keys are tried below.
    EXPECT_TRUE(shown.syncButton->isDefault());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_EQ(passes, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_EQ(passes, 2);
}

// Whether the log's last line lies wholly inside the visible part of the
// area, from its left edge.
bool lastLineInFullView(QPlainTextEdit& area) {
    // The cursor stands at the start of the last block, so the rectangle is that of the line's
    // beginning; the horizontal bar at 0 says that the left edge is in view.
    const QRect line = area.cursorRect(QTextCursor(area.document()->lastBlock()));
    return line.top() >= 0 && line.bottom() < area.viewport()->height() &&
           area.horizontalScrollBar()->value() == 0;
}

TEST(MainWindow, AfterAPassWithoutAFileFailureTheLastLineIsInFullView) {
    Lines lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back("(en) " + std::string(200, 'x') + std::to_string(i));
    // A summary of failures with no line of a failed file above it: there is no file failure to
    // bring into view, so the log has to end at this line. The 40 long lines before it are taller
    // than the window.
    lines.push_back("1 file could not be synced.");
    ShownWindow shown(passReporting(lines));
    ASSERT_TRUE(shown.ready());
    shown.logArea->horizontalScrollBar()->setValue(0);
    shown.pressSync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastLineInFullView(*shown.logArea); }));

    // It stays in view as the window changes size.
    shown.window.resize(300, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.size() == QSize(300, 120); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastLineInFullView(*shown.logArea); }));
}

// Leaves the alpha channel behind; contrastRatio works on the three colour parts.
Rgb rgbOf(const QColor& colour) {
    return {.red = colour.red(), .green = colour.green(), .blue = colour.blue()};
}

// Sets a dark theme for the life of the object, as desktops in dark mode do.
class DarkTheme {
public:
    DarkTheme() : saved_(QApplication::palette()) {
        QPalette dark = saved_;
        // Both groups are set, because the window may be active or inactive when its colours are
        // read; the disabled group keeps its colours.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            dark.setColor(group, QPalette::Window, QColor(0x30, 0x30, 0x30));
            dark.setColor(group, QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
            dark.setColor(group, QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
        }
        QApplication::setPalette(dark);
    }
    ~DarkTheme() { QApplication::setPalette(saved_); }
    DarkTheme(const DarkTheme&) = delete;
    DarkTheme& operator=(const DarkTheme&) = delete;

private:
    QPalette saved_;
};

// Shows a pass with a failure and checks that exactly its failure lines are
// drawn in a readable colour of their own, with their text unchanged.
void expectFailureLinesMarked() {
    const Lines lines{"(en) 1TIL0000.BMP", "(en) 2TIL0000.BMP failed: it is not a BMP file",
                      "(de) 3SPR0000.BMP", "1 file could not be synced."};
    ShownWindow shown(passReporting(lines));
    // ASSERT needs a function that returns void. A failure here leaves this helper and not the
    // test that called it, which has nothing further to do.
    ASSERT_TRUE(shown.ready());
    shown.pressSync();
    EXPECT_EQ(shown.logText(),
              "(en) 1TIL0000.BMP\n"
              "(en) 2TIL0000.BMP failed: it is not a BMP file\n"
              "(de) 3SPR0000.BMP\n"
              "1 file could not be synced.");
    const QPalette& palette = shown.logArea->palette();
    const Rgb base = rgbOf(palette.color(QPalette::Base));
    QColor marked;
    int index = 0;
    for (QTextBlock block = shown.logArea->document()->firstBlock(); block.isValid();
         block = block.next(), ++index) {
        SCOPED_TRACE(block.text().toStdString());
        const QTextCharFormat format = block.begin().fragment().charFormat();
        const bool failure = index == 1 || index == 3;
        // An ordinary line must carry no colour of its own, so that it goes on following the
        // theme's text colour. The format of the block's first fragment is taken for the line.
        EXPECT_EQ(format.hasProperty(QTextFormat::ForegroundBrush), failure);
        if (!failure) continue;
        marked = format.foreground().color();
        EXPECT_NE(marked, palette.color(QPalette::Text));
        EXPECT_GE(contrastRatio(rgbOf(marked), base), 4.5);
    }
    // By now `marked` holds the colour of the summary line. Finding it in the picture shows that
    // the format is painted and not merely stored in the document.
    shown.logArea->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(showsColour(shown.logArea->viewport()->grab().toImage(), marked))
        << "the failure colour is drawn";
}

TEST(MainWindow, FailureLinesStandOutWhileTheirTextStaysTheLine) {
    expectFailureLinesMarked();
}

TEST(MainWindow, FailureLinesStandOutOnADarkThemeToo) {
    DarkTheme theme;
    expectFailureLinesMarked();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // The base class returns false, so the event goes on to the watched widget and is painted
        // as usual; returning true would swallow it.
        return QObject::eventFilter(watched, event);
    }
};

TEST(MainWindow, WhileASlowPassRunsTheWindowShowsItsLinesRepaintsAndTakesNoSecondPress) {
    std::atomic<int> passes = 0;
    // Where the two threads meet: the pass waits on it, and the window's thread sets it once its
    // checks are done.
    test::Watched<bool> checked;
    MainWindow* target = nullptr;
    // Runs on the window's thread while the pass waits.
    std::function<void()> duringPass;
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        appendLine(log, "(en) 1TIL0000.BMP");
        // Queued, so the pass does not wait here. The checks start when the window's event loop
        // gets to them, while the pass goes on to wait on `checked` and so stays in progress.
        QMetaObject::invokeMethod(target, duringPass, Qt::QueuedConnection);
        checked.waitFor(true);
        appendLine(log, "Both versions are up to date.");
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    target = &shown.window;
    PaintCounter counter;
    shown.logArea->viewport()->installEventFilter(&counter);

    bool sawFirstLine = false;
    bool buttonSaysStop = false;
    bool laidOut = false;
    bool repainted = false;
    // Assigned before Sync is pressed, since the pass hands it over from its own thread. It fills
    // in flags, and the expectations follow once the pass has ended.
    duringPass = [&] {
        // qWaitFor runs the event loop inside this call, which lets the line the pass has reported
        // reach the log.
        sawFirstLine = QTest::qWaitFor([&] { return shown.logText() == "(en) 1TIL0000.BMP"; });
        buttonSaysStop = shown.syncButton->text() == QString::fromUtf8(kStopButtonLabel);
        shown.window.resize(400, 300);
        laidOut =
            QTest::qWaitFor([&] { return shown.logArea->geometry() == QRect(5, 5, 390, 230); });
        // Counted from here, so that paints caused by the first line or the resize are not taken
        // for the answer to update().
        const int paintsBefore = counter.paints;
        shown.logArea->viewport()->update();
        repainted = QTest::qWaitFor([&] { return counter.paints > paintsBefore; });
        // Neither a click on Stop, the keyboard nor a call starts a second pass.
        QTest::mouseClick(shown.syncButton, Qt::LeftButton);
        // During a pass the button is Stop, so a press asks for a stop instead of starting another
        // pass. This pass takes no notice of the request and still adds its second line.
        shown.syncButton->click();
        QTest::keyClick(&shown.window, Qt::Key_Return);
        // Lets the pass go on, so it has to come last: up to here the checks rely on the pass
        // still running.
        checked.set(true);
    };

    shown.pressSync();
    EXPECT_TRUE(sawFirstLine) << "the first line shows while the pass still runs";
    EXPECT_TRUE(buttonSaysStop);
    EXPECT_TRUE(laidOut) << "a resize during the pass lays the controls out";
    EXPECT_TRUE(repainted) << "the log repaints during the pass";
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(shown.logText(), "(en) 1TIL0000.BMP\nBoth versions are up to date.");
    EXPECT_TRUE(shown.syncButton->isEnabled());
}

// Keeps the application running when its last window closes, for the life of
// the object: the tests go on after a window was closed.
class KeepApplicationRunning {
public:
    // The old setting is read before it is changed, so that the destructor gives back whatever was
    // in force and not a fixed value.
    KeepApplicationRunning() : saved_(QApplication::quitOnLastWindowClosed()) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~KeepApplicationRunning() { QApplication::setQuitOnLastWindowClosed(saved_); }
    KeepApplicationRunning(const KeepApplicationRunning&) = delete;
    KeepApplicationRunning& operator=(const KeepApplicationRunning&) = delete;

private:
    bool saved_;
};

TEST(MainWindow, CloseDuringAPassEndsItAfterTheCurrentFileThenClosesTheWindow) {
    KeepApplicationRunning application;
    TestFolder folder;
    for (const char* name : {"1TIL0000.BMP", "2TIL0000.BMP", "3TIL0000.BMP"})
        folder.write(name, test::normalBmp(32, 16, checks));
    // The real pass, wrapped below so that the close comes at a fixed point, just after the first
    // file's line.
    const StoppableSyncPass realPass = syncFolder(folder.path());
    MainWindow* target = nullptr;
    test::Watched<bool> closed;
    std::atomic<bool> stopSeen = false;
    bool openWhileThePassEnds = false;
    ShownWindow shown(
        [&](ResultLog& log, const std::atomic<bool>& stop) {
            // The window's own handler for new lines. The replacement calls it first, so the log
            // fills as usual, and it is put back when the pass has ended.
            const auto showLine = log.onLine;
            // The user closes the window as soon as the first file is done.
            log.onLine = [&, showLine](const std::string& line) {
                showLine(line);
                // The time line, then the first file.
                if (log.lines.size() != 2) return;
                // A widget may be closed only on its own thread, so the close is queued there
                // while the pass stands still at `closed`.
                QMetaObject::invokeMethod(
                    target,
                    [&] {
                        target->close();
                        // close() comes back with the window still on the screen, because the
                        // closing is put off until the pass has ended.
                        openWhileThePassEnds = target->isVisible();
                        closed.set(true);
                    },
                    Qt::QueuedConnection);
                // Holds the pass until the close has been handled, and reads `stop` only then, as
                // && works from left to right. So the stop request is in place before the second
                // file has its turn.
                stopSeen = closed.waitFor(true) && stop;
            };
            const PassSummary summary = realPass(log, stop);
            log.onLine = showLine;
            return summary;
        },
        absoluteFolder(folder.path()));
    ASSERT_TRUE(shown.ready());
    target = &shown.window;

    shown.pressSync();
    EXPECT_TRUE(stopSeen) << "the close request reached the pass";
    EXPECT_TRUE(openWhileThePassEnds);
    EXPECT_FALSE(shown.window.isVisible()) << "the window closes once the pass has ended";
    EXPECT_EQ(withoutTimeLine(shown.logText()), "(en) 1TIL0000.BMP") << "no other file, no summary";
    // One grouted file beside three normal ones: the pass finished the file it was on and left the
    // other two alone.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "2TIL0000.BMP",
                                                        "3TIL0000.BMP", "G1TIL0000.BMP"}));
}

// The engine's own passes in whatever folder the window is switched to, and
// the settings the window keeps, as the program opens it.
struct OpenedWindow {
    explicit OpenedWindow(const std::string& folder, WindowSettings settings = {}) {
        WindowStart start = startOn(folder);
        start.settings = std::move(settings);
        // The callback holds a pointer to this object, so an OpenedWindow has to stay where it was
        // built; after a copy or a move the window would still write to the first object.
        start.keep = [this](const WindowSettings& settingsKept) { kept = settingsKept; };
        shown.emplace(realFolderPasses(), std::move(start));
    }
    QToolButton* folderButton() const {
        return shown->window.findChild<QToolButton*>(QStringLiteral("FolderButton"));
    }
    QCheckBox* box(const char* name) const {
        return shown->window.findChild<QCheckBox*>(QString::fromUtf8(name));
    }
    // Declared before the window and so destroyed after it: the callback has somewhere to write
    // for as long as the window exists.
    WindowSettings kept;
    // Optional, because the start with its callback has to be put together in the constructor's
    // body before the window can be made from it.
    std::optional<ShownWindow> shown;
};

TEST(MainWindow, WithoutAFolderItSaysHowToChooseOneAndFolderHasTheFocus) {
    OpenedWindow opened("");
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    EXPECT_EQ(shown.logArea->placeholderText().toStdString(), kNoFolderPlaceholder);
    EXPECT_EQ(shown.window.windowTitle(), QStringLiteral("Seamwell"));
    // Without a folder there is nothing to sync, so the focus starts on Folder; with one it starts
    // on Sync.
    EXPECT_TRUE(opened.folderButton()->hasFocus());
}

TEST(MainWindow, FolderButtonOpensTheChooserAndTheChosenFolderIsSyncedAndRemembered) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    const std::string chosen = absoluteFolder(folder.path());
    OpenedWindow opened("");
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());

    bool chooserOpened = false;
    // Armed before the click. The flag tells a chooser that did not open from one whose choice did
    // not reach the window.
    pickInTheChooser(chosen, &chooserOpened);
    // The button carries a menu as well. A click near its left edge has to open the chooser and
    // not that menu.
    QTest::mouseClick(opened.folderButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(chooserOpened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window.folder() == chosen; }, 20000));
    const std::string name = chosen.substr(chosen.rfind('/') + 1);
    EXPECT_EQ(shown.window.windowTitle().toStdString(), name + " \u2014 Seamwell");
    EXPECT_EQ(shown.logArea->placeholderText().toStdString(), "Sync works in " + chosen);
    EXPECT_NE(opened.folderButton()->toolTip().toStdString().find(chosen), std::string::npos);
    // Comes from the window's callback, so the chosen folder has been handed over for keeping by
    // now and not just shown.
    EXPECT_EQ(opened.kept.recentFolders, std::vector<std::string>{chosen});

    shown.pressSync();
    EXPECT_TRUE(folder.exists("G1TIL0000.BMP"));
    EXPECT_EQ(withoutTimeLine(shown.logText()),
              "(en) 1TIL0000.BMP\nBoth versions are up to date.\n1 file converted.");
}

TEST(MainWindow, CtrlOOpensTheChooserToo) {
    TestFolder folder;
    OpenedWindow opened("");
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    bool chooserOpened = false;
    pickInTheChooser(absoluteFolder(folder.path()), &chooserOpened);
    // Sent to the widget that has the focus and not to the Folder button, so the shortcut has to
    // work for the window as a whole.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(chooserOpened);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown.window.folder() == absoluteFolder(folder.path()); }, 20000));
}

TEST(MainWindow, DroppingAFileSwitchesToItsFolderAndDroppingAFolderToThatFolder) {
    TestFolder first;
    TestFolder second;
    first.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    OpenedWindow opened("");
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    dropPath(&shown.window, first.pathOf("1TIL0000.BMP"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown.window.folder() == absoluteFolder(first.path()); }, 20000));
    dropPath(&shown.window, second.path());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown.window.folder() == absoluteFolder(second.path()); }, 20000));
    // The newest folder stands first: the second drop puts its folder before the first one's.
    EXPECT_EQ(opened.kept.recentFolders, (std::vector<std::string>{absoluteFolder(second.path()),
                                                                   absoluteFolder(first.path())}));
    // What is no local file or folder changes nothing.
    dropPath(&shown.window, second.pathOf("missing"));
    // Checked without waiting, as dropPath has already delivered the drop. The folder before it
    // stays in use.
    EXPECT_EQ(shown.window.folder(), absoluteFolder(second.path()));
}

TEST(MainWindow, FolderMenuListsTheRecentFoldersAndOneOfThemSwitchesToIt) {
    TestFolder now;
    TestFolder earlier;
    WindowSettings settings;
    settings.recentFolders = {absoluteFolder(now.path()), absoluteFolder(earlier.path())};
    OpenedWindow opened(absoluteFolder(now.path()), settings);
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    QMenu* menu = opened.folderButton()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu fills itself as it opens; the user takes the second folder by its number.
    QTimer::singleShot(0, [menu] {
        static_cast<void>(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        QTest::keyClick(menu, Qt::Key_2);
    });
    opened.folderButton()->showMenu();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown.window.folder() == absoluteFolder(earlier.path()); }, 20000));
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) items.append(action->text());
    // Without the separators there are three: the item that opens the chooser, then the two recent
    // folders in the order kept, which puts `earlier` at index 2.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toStdString(), kChooseFolderItem);
    EXPECT_TRUE(items[2].endsWith(QString::fromStdString(absoluteFolder(earlier.path()))));
    EXPECT_EQ(opened.kept.recentFolders.front(), absoluteFolder(earlier.path()));
}

TEST(MainWindow, SyncOnSaveSyncsALaterSaveAndShowsItUnderItsTime) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(32, 16, checks));
    OpenedWindow opened(absoluteFolder(folder.path()));
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    QCheckBox* syncOnSave = opened.box("SyncOnSaveBox");
    ASSERT_NE(syncOnSave, nullptr);
    EXPECT_FALSE(syncOnSave->isChecked()) << "off by default";
    // At half height near the left edge, on the box itself. A check box can be wider than its box
    // and label, and a click on the empty rest would not toggle it.
    QTest::mouseClick(syncOnSave, Qt::LeftButton, {}, QPoint(5, syncOnSave->height() / 2));
    ASSERT_TRUE(syncOnSave->isChecked());
    EXPECT_TRUE(opened.kept.syncOnSave);
    // The watch's first pass syncs what is out of step at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.exists("G1TIL0000.BMP"); }, 20000));
    // The file can exist before the window shows the pass's lines, so the summary is waited for
    // too. The first pass is then in the log before the next file is saved.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown.logText().find("1 file converted.") != std::string::npos; }, 20000));

    // A later save, as a paint program makes it, is synced and shown.
    folder.write("2TIL0000.BMP", test::normalBmp(32, 16, checks));
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder.exists("G2TIL0000.BMP"); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown.logText().find("(en) 2TIL0000.BMP") != std::string::npos; }, 20000));
    const std::string log = shown.logText();
    const std::size_t second = log.find("(en) 2TIL0000.BMP");
    // Searches backwards from the second file's line. A heading that opens the log has no line
    // feed before it, so a match here is a later one: the save got a time line of its own.
    const std::size_t heading = log.rfind("\n-- ", second);
    EXPECT_NE(heading, std::string::npos) << log;
    EXPECT_TRUE(shown.syncButton->isEnabled());
    // In the tray while it is on, where the desktop has one (none offscreen).
    const auto tray = [&] { return shown.window.findChild<QSystemTrayIcon*>("TrayIcon"); };
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        ASSERT_NE(tray(), nullptr);
        EXPECT_TRUE(tray()->isVisible());
        EXPECT_TRUE(tray()->toolTip().startsWith(shown.window.windowTitle()));
    } else {
        EXPECT_EQ(tray(), nullptr);
    }

    QTest::mouseClick(syncOnSave, Qt::LeftButton, {}, QPoint(5, syncOnSave->height() / 2));
    EXPECT_TRUE(shown.waitForPass()) << "turned off, the watch ends";
    EXPECT_FALSE(opened.kept.syncOnSave);
    if (tray() != nullptr) {
        EXPECT_FALSE(tray()->isVisible());
    }
}

TEST(MainWindow, KeepOnTopIsASwitchThatIsRemembered) {
    TestFolder folder;
    WindowSettings settings;
    settings.keepOnTop = false;
    OpenedWindow opened(absoluteFolder(folder.path()), settings);
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    QCheckBox* keepOnTop = opened.box("KeepOnTopBox");
    ASSERT_NE(keepOnTop, nullptr);
    EXPECT_FALSE(keepOnTop->isChecked());
    EXPECT_FALSE(shown.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTest::mouseClick(keepOnTop, Qt::LeftButton, {}, QPoint(5, keepOnTop->height() / 2));
    EXPECT_TRUE(shown.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed, so the window has to show itself again after
    // the switch.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown.window)) << "still shown";
    EXPECT_TRUE(opened.kept.keepOnTop);
}

TEST(MainWindow, ReturnInTheLogPressesSyncAsInTheOtherWindow) {
    int passes = 0;
    ShownWindow shown([&](ResultLog& log) {
        ++passes;
        appendLine(log, "Both versions are up to date.");
        return PassSummary{};
    });
    ASSERT_TRUE(shown.ready());
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.logArea->setFocus();
    // The log is read-only and has no use for Return itself, so the key has to lead to Sync
    // although the focus is in the log.
    QTest::keyClick(shown.logArea, Qt::Key_Return);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_EQ(passes, 1);
}

TEST(MainWindow, KeptSizeAndPlaceComeBackOnScreen) {
    TestFolder folder;
    WindowSettings settings;
    // Far off every screen: it comes back onto the first, its size kept.
    settings.frame = ScreenRect{.x = 90000, .y = 90000, .width = 500, .height = 400};
    OpenedWindow opened(absoluteFolder(folder.path()), settings);
    ShownWindow& shown = *opened.shown;
    ASSERT_TRUE(shown.ready());
    EXPECT_EQ(shown.window.size(), QSize(500, 400));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's top left corner is enough to tell: left at 90000, 90000 it would lie outside the
    // screen's usable area.
    EXPECT_TRUE(screen.contains(shown.window.frameGeometry().topLeft()))
        << shown.window.x() << ", " << shown.window.y() << " on " << screen.width() << " x "
        << screen.height();
}

TEST(MainWindow, TheBarShowsHowFarThePassIsAndStopEndsItAfterItsFiles) {
    std::atomic<bool> sawStop = false;
    ShownWindow shown(
        [&](ResultLog& log, const std::atomic<bool>& stop) {
            appendLine(log, "(en) 1TIL0000.BMP");
            // The two numbers become the bar's value and maximum, and its text "3 of 10 files".
            log.onProgress(3, 10);
            // Sleeps while the flag is false instead of polling it. The window has to set the flag
            // and notify those waiting on it, or the pass would stay here.
            stop.wait(false);  // until the window asks it to stop
            sawStop = true;
            return PassSummary{.converted = 3, .stopped = true};
        },
        absoluteFolder("."));
    ASSERT_TRUE(shown.ready());
    auto* bar = shown.window.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "no pass, no bar";
    QTest::mouseClick(shown.syncButton, Qt::LeftButton);
    // The numbers come from the pass's thread, so the bar changes only when the window's event
    // loop gets to them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 3; }, 20000));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->text().toStdString(), "3 of 10 files");
    EXPECT_EQ(shown.syncButton->text().toStdString(), kStopButtonLabel);
    // The same button as before, now Stop, so this click ends the pass instead of starting one.
    // Without it the pass would go on waiting for the flag.
    QTest::mouseClick(shown.syncButton, Qt::LeftButton);
    ASSERT_TRUE(shown.waitForPass());
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(shown.syncButton->text().toStdString(), kSyncButtonLabel);
}

}  // namespace
}  // namespace seamwell::ui
