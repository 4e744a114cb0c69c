/*
 * Checks the picture view from a log line to a restored file. Two tests pass log lines straight to
 * the parsing and view-building functions, with no window. The last builds a fixture that writes a
 * pair of files, clicks Sync and waits for the pass to end, then drives the log, the version list
 * and the Restore button with keys. Its steps depend on each other: the pass must have replaced a
 * file before there is a line to open, and the restore needs the version that the pass kept.
 */
#include "ui/qt/picture_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "kind_fixture.h"
#include "pair_state.h"
#include "sync/sync_pass.h"
#include "test_folder.h"
#include "ui/common/start_folder.h"
#include "ui/common/window_passes.h"
#include "ui/qt/main_window.h"

namespace seamwell::ui {
namespace {

using test::KindDirection;
using test::TestFolder;

TEST(ChangeLines, ALineNamesTheFileItWroteAndAFailureItsReason) {
    // Both directions put the name without the leading G in the line. An (en) line wrote the file
    // with the G added, while a (de) line wrote the named file itself.
    EXPECT_EQ(fileOfLine("(en) 1TIL0000.BMP").written, "G1TIL0000.BMP");
    EXPECT_EQ(fileOfLine("(de) 2SPR0004.BMP (G2SPR0004.BMP was edited too)").written,
              "2SPR0004.BMP");
    // For a failed (de) line the file of interest is the one that was read, so the G is added to
    // the source here: 1TIL0001.BMP gives G1TIL0001.BMP.
    const LineFile failed = fileOfLine("(de) 1TIL0001.BMP failed: it is not a BMP file");
    EXPECT_EQ(failed.source, "G1TIL0001.BMP");
    EXPECT_EQ(failed.failure, "it is not a BMP file");
    for (const char* other : {"Both versions are up to date.", "(en) notes.txt", "restored x"})
        EXPECT_TRUE(fileOfLine(other).written.empty()) << other;
    // A zoom of 30 would fit here (480 / 16), yet 16 is expected, so the zoom has an upper bound.
    // Below, 480 / 100 rounds down to 4, and a picture wider than the space still gets 1, not 0.
    EXPECT_EQ(wholeZoom(16, 8, 480, 480), 16);
    EXPECT_EQ(wholeZoom(100, 40, 480, 480), 4);
    EXPECT_EQ(wholeZoom(3000, 40, 480, 480), 1);
}

// A dry run's line, with no pass behind it: before is the file now, after
// what the pass would write, made without touching the folder; a failure's
// line shows the source as read and why.
TEST(ChangeLines, ADryRunsLineShowsWhatThePassWouldWriteAndAFailureItsSource) {
    TestFolder folder;
    const KindDirection engrout{GraphicsKind::MaskedTiles8, Direction::Engrout};
    // Only the source is written. With no destination in the folder there is nothing to show as
    // before.
    folder.write(test::sourceNameOf(engrout),
                 test::kindSource(engrout, test::sampleCounts(engrout.kind), 1), 1700000500);
    // Names and date are taken before the call, so that a temporary file left behind or a touched
    // source would show up in the comparisons below.
    const std::vector<std::string> names = folder.names();
    const std::int64_t date = folder.modified(test::sourceNameOf(engrout));
    ChangeView view;
    ASSERT_TRUE(viewOfLine(folder.path(), "(en) 1TIL0003.BMP", view));
    EXPECT_EQ(view.title, "G1TIL0003.BMP");
    EXPECT_FALSE(view.change.picture.before.shown);
    ASSERT_TRUE(view.change.picture.after.shown) << view.change.picture.after.problem;
    EXPECT_EQ(view.summary, "4 of 4 tiles changed");
    EXPECT_EQ(folder.names(), names);
    EXPECT_EQ(folder.modified(test::sourceNameOf(engrout)), date);

    // The same view object is filled again, so values from the first call must be replaced. The
    // source on disk converted without trouble just above, so the reason shown comes from the
    // line's text.
    ASSERT_TRUE(viewOfLine(folder.path(), "(en) 1TIL0003.BMP failed: it is not a BMP file", view));
    EXPECT_EQ(view.title, "1TIL0003.BMP");
    EXPECT_EQ(view.summary, "it is not a BMP file");
    EXPECT_TRUE(view.change.picture.after.shown);
}

// The window over a folder where a pass replaces G1TIL0000.BMP.
struct WindowAfterAPass {
    // Declared before the window, which takes its path while being constructed; members are
    // destroyed in reverse, so the folder also outlives the window.
    TestFolder folder;
    test::Bytes oldGrouted;
    MainWindow window;

    WindowAfterAPass()
        : window(FolderPasses{.sync = [this](const std::string&) -> StoppableSyncPass {
                                  // The options are built anew for each run, and the folder comes
                                  // from the fixture through `this`, so the fixture must stay
                                  // where it was constructed.
                                  return [this](ResultLog& log, const std::atomic<bool>&) {
                                      PassOptions options;
                                      options.folder = folder.path();
                                      return syncPass(log, options);
                                  };
                              },
                              .undo = undoInFolder,
                              .watch = watchFolderForSaves},
                 WindowStart{.folder = folder.path(),
                             .settings = {},
                             .notice = {},
                             .keep = {},
                             .anotherWindowOpen = false}) {
        const KindDirection engrout{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
        const KindDirection degrout{GraphicsKind::UnmaskedTiles16, Direction::Degrout};
        const Counts counts = test::sampleCounts(GraphicsKind::UnmaskedTiles16);
        // The source is dated 500 seconds after the grouted file, which makes the pass engrout and
        // replace G1TIL0000.BMP.
        folder.write(test::sourceNameOf(engrout), test::kindSource(engrout, counts, 1), 1700000500);
        oldGrouted = test::kindSource(degrout, counts, 2);
        folder.write(test::sourceNameOf(degrout), oldGrouted, 1700000000);
        window.show();
        // The outcomes are stored for the test to assert, because GoogleTest's ASSERT macros
        // return from the function and cannot be used in a constructor.
        exposed = QTest::qWaitForWindowExposed(&window);
        logArea = window.findChild<QPlainTextEdit*>(QStringLiteral("LogArea"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("SyncButton")),
                          Qt::LeftButton);
        passEnded = QTest::qWaitFor([&] { return !window.passRuns(); }, 20000);
    }

    // Puts the log's text cursor on line `line` and presses Return there.
    void returnOn(int line) {
        logArea->setFocus();
        logArea->setTextCursor(QTextCursor(logArea->document()->findBlockByNumber(line)));
        QTest::keyClick(logArea, Qt::Key_Return);
    }
    // Null while no view is open; the tests wait on this to see it open and close.
    PictureView* view() { return window.findChild<PictureView*>(); }
    template <class Widget>
    Widget* part(const char* name) {
        // Needs an open view, since `view()` is dereferenced unchecked.
        return view()->findChild<Widget*>(QString::fromLatin1(name));
    }

    bool exposed = false;
    bool passEnded = false;
    QPlainTextEdit* logArea = nullptr;
};

TEST(PictureView, ReturnOnAConvertedLineShowsBeforeAndAfterAndAVersionRestores) {
    WindowAfterAPass shown;
    ASSERT_TRUE(shown.exposed && shown.passEnded);
    ASSERT_EQ(shown.logArea->document()->findBlockByNumber(0).text().toStdString(),
              "(en) 1TIL0000.BMP");

    shown.returnOn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.view() != nullptr; }));
    const QString summary = shown.part<QLabel>("ChangeSummary")->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("G1TIL0000.BMP: "))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral(" of 4 tiles changed"))) << summary.toStdString();
    // Two 34 x 34 grouted sheets at one whole zoom, side by side on the screen.
    const QSize after = shown.part<QLabel>("AfterPicture")->pixmap().size();
    EXPECT_EQ(shown.part<QLabel>("BeforePicture")->pixmap().size(), after);
    EXPECT_EQ(after.width(), after.height());
    // A multiple of 34 shows that the zoom is whole, and a width above 34 that it is at least 2,
    // giving 68 pixels or more.
    EXPECT_EQ(after.width() % 34, 0);
    EXPECT_GT(after.width(), 34);
    EXPECT_LE(2 * after.width(), shown.view()->screen()->availableGeometry().width());

    auto* versions = shown.part<QListWidget>("VersionList");
    // The one version is the grouted file that the pass replaced; its size in bytes ends the row's
    // text.
    ASSERT_EQ(versions->count(), 1);
    EXPECT_TRUE(versions->item(0)->text().endsWith(
        QStringLiteral("  ") + QString::number(shown.oldGrouted.size()) + QStringLiteral(" bytes")))
        << versions->item(0)->text().toStdString();
    auto* restore = shown.part<QPushButton>("RestoreButton");
    EXPECT_FALSE(restore->isEnabled());
    versions->setFocus();
    // No row is current at first, so Down lands on row 0, and choosing it is what enables Restore.
    QTest::keyClick(versions, Qt::Key_Down);
    EXPECT_EQ(versions->currentRow(), 0);
    EXPECT_TRUE(restore->isEnabled());
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Space);
    // Read without waiting: the restore has to finish while the key press is being handled.
    EXPECT_TRUE(shown.part<QLabel>("RestoreStatus")
                    ->text()
                    .startsWith(QStringLiteral("restored G1TIL0000.BMP from .seamwell/versions/")));
    EXPECT_EQ(shown.folder.read("G1TIL0000.BMP"), shown.oldGrouted);
    // The window's log says it too, after the pass's lines.
    const std::string logged = shown.logArea->toPlainText().toStdString();
    // The leading newline requires the message to start a line of its own below the first.
    EXPECT_NE(logged.find("\nrestored G1TIL0000.BMP from .seamwell/versions/"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("1TIL0000.BMP is now out of step with it"), std::string::npos);
    EXPECT_EQ(versions->count(), 2);  // the file it replaced is kept in turn

    QTest::keyClick(shown.view(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.view() == nullptr; }));
    // A line that names no file opens nothing: Return there presses Sync.
    const QString before = shown.logArea->toPlainText();
    shown.returnOn(shown.logArea->document()->blockCount() - 1);
    // Waits for the log to change before waiting for the pass to end; `passRuns()` alone could be
    // false because the pass had not started yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.logArea->toPlainText() != before; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.window.passRuns(); }, 20000));
    EXPECT_EQ(shown.view(), nullptr);
}

}  // namespace
}  // namespace seamwell::ui
