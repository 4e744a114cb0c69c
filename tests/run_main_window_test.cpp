// The program's whole run in this process: open the window, take the user's
// close request, return. Nothing here presses Sync, so no pass runs.

#include "ui/run_main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <string>

namespace {

std::string closedWindowTitle;

// Runs as the application starts: once its event loop runs, asks every shown
// window to close, as the close box does.
void closeTheWindowOnceRunning() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible()) continue;
                closedWindowTitle = window->windowTitle().toStdString();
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
}

}  // namespace
