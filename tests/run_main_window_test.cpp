// The program's whole run in this process: open the window, take the user's
// close request, return. Nothing here presses Sync, so no pass runs.

#include "ui/common/run_main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSize>
#include <QStyle>
#include <QWidget>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/folder_access.h"

namespace {

std::string closedWindowTitle;
std::string closedWindowPlaceholder;
std::string closedWindowStyle;
QList<QSize> closedWindowIconSizes;
std::string desktopFileName;

// Runs as the application starts: once its event loop runs, asks every shown
// window to close, as the close box does.
void closeTheWindowOnceRunning() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible()) continue;
                closedWindowTitle = window->windowTitle().toStdString();
                closedWindowStyle = QApplication::style()->name().toStdString();
                closedWindowIconSizes = window->windowIcon().availableSizes();
                desktopFileName = QGuiApplication::desktopFileName().toStdString();
                if (auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("LogArea")))
                    closedWindowPlaceholder = log->placeholderText().toStdString();
                window->close();
            }
        },
        Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(closeTheWindowOnceRunning)

TEST(RunMainWindow, ReturnsZeroWhenTheUserClosesTheWindow) {
    char programName[] = "seamwell";
    EXPECT_EQ(seamwell::ui::runMainWindow(programName), 0);
    EXPECT_EQ(closedWindowTitle, "Seamwell");
    EXPECT_EQ(closedWindowPlaceholder, "Sync works in " + seamwell::absoluteFolder("."))
        << "without a folder given, the current one";
}

TEST(RunMainWindow, LetsTheToolkitTakeItsOwnOptions) {
    char programName[] = "seamwell";
    char style[] = "-style";
    char windows[] = "Windows";  // not the default style
    char platform[] = "--platform=offscreen";
    char* arguments[] = {programName, style, windows, platform, nullptr};
    EXPECT_EQ(seamwell::ui::runMainWindow(4, arguments), 0);
    EXPECT_EQ(closedWindowStyle, "windows");
}

TEST(RunMainWindow, CarriesTheIconAndNamesItsDesktopEntry) {
    char programName[] = "seamwell";
    ASSERT_EQ(seamwell::ui::runMainWindow(programName), 0);
    EXPECT_TRUE(closedWindowIconSizes.contains(QSize(16, 16)));
    EXPECT_TRUE(closedWindowIconSizes.contains(QSize(256, 256)));
    EXPECT_EQ(desktopFileName, SEAMWELL_APP_ID);
}

TEST(RunMainWindow, OpensOnTheFolderGivenAndNamesIt) {
    char folderTemplate[] = "/tmp/seamwell-run-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    char programName[] = "seamwell";
    char* arguments[] = {programName, folderTemplate, nullptr};
    EXPECT_EQ(seamwell::ui::runMainWindow(2, arguments), 0);
    EXPECT_EQ(closedWindowPlaceholder, "Sync works in " + seamwell::absoluteFolder(folder));
    ::rmdir(folder.c_str());
}

}  // namespace
