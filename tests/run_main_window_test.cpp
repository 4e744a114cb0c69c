// The program's whole run in this process: open the window, take the user's
// close request, return. Nothing here presses Sync, so no pass runs.

#include "ui/common/run_main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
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
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_access.h"
#include "ui/common/window_texts.h"

namespace {

// Every run here keeps its settings in a folder of its own, never in the
// user's: $XDG_CONFIG_HOME, where the desktop's config folder is.
const std::string configHome = [] {
    // mkdtemp replaces the six X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/seamwell-config-XXXXXX";
    // When no folder can be made, the path becomes /nonexistent, so the runs still do not point at
    // the user's own settings.
    const std::string folder =
        ::mkdtemp(folderTemplate) != nullptr ? folderTemplate : "/nonexistent";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // This runs while the file's globals are initialised, so the variable is set before a test
    // here starts the application.
    return folder;
}();
// Built from configHome, so it must stay defined after it: globals of one source file are
// initialised in order of definition.
const std::string settingsFile = configHome + "/Seamwell/Seamwell.conf";

// What the user does before closing the window: nothing, or resize it and
// turn sync on save on.
bool resizeAndSwitchBeforeClosing = false;
// runMainWindow returns only a number, so the closing code copies what the window showed into
// these variables. They keep their values between runs; read them right after the run they belong
// to.
QSize closedWindowSize;
bool closedWindowSyncsOnSave = false;
std::string closedWindowLog;

std::string closedWindowTitle;
std::string closedWindowPlaceholder;
std::string closedWindowStyle;
QList<QSize> closedWindowIconSizes;
std::string desktopFileName;

// Runs as the application starts: once its event loop runs, asks every shown
// window to close, as the close box does.
void closeTheWindowOnceRunning() {
    // The startup function is called while the application object is being constructed, before
    // there is a window. The queued call waits in the event queue until the loop runs; a direct
    // call would find nothing to close.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // A hidden top-level widget would otherwise overwrite the values taken from the
                // shown window.
                if (!window->isVisible()) continue;
                closedWindowTitle = window->windowTitle().toStdString();
                closedWindowStyle = QApplication::style()->name().toStdString();
                closedWindowIconSizes = window->windowIcon().availableSizes();
                desktopFileName = QGuiApplication::desktopFileName().toStdString();
                if (auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("LogArea"))) {
                    closedWindowPlaceholder = log->placeholderText().toStdString();
                    closedWindowLog = log->toPlainText().toStdString();
                }
                auto* syncOnSave = window->findChild<QCheckBox*>(QStringLiteral("SyncOnSaveBox"));
                if (resizeAndSwitchBeforeClosing) {
                    window->resize(510, 410);
                    if (syncOnSave != nullptr) syncOnSave->setChecked(true);
                }
                // Read after the optional changes, so a resized run records 510 x 410 and the
                // switch as it stood at closing.
                closedWindowSize = window->size();
                closedWindowSyncsOnSave = syncOnSave != nullptr && syncOnSave->isChecked();
                window->close();
            }
        },
        Qt::QueuedConnection);
}
// Qt calls the registered function for each application object created, so every run gets its
// close request; without one the event loop would wait for a user.
Q_COREAPP_STARTUP_FUNCTION(closeTheWindowOnceRunning)

TEST(RunMainWindow, ReturnsZeroWhenTheUserClosesTheWindow) {
    ::unlink(settingsFile.c_str());
    char programName[] = "seamwell";
    EXPECT_EQ(seamwell::ui::runMainWindow(programName), 0);
    EXPECT_EQ(closedWindowTitle, "Seamwell");
    EXPECT_EQ(closedWindowPlaceholder, seamwell::ui::kNoFolderPlaceholder)
        << "no folder given, none used before, and the current one holds no graphics";
}

// Two runs share one settings file: the first is given a folder and changes the window, the second
// must get all of it back from the settings.
TEST(RunMainWindow, TheNextStartOpensTheLastFolderWithItsSizeAndSwitches) {
    ::unlink(settingsFile.c_str());
    char folderTemplate[] = "/tmp/seamwell-run-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = seamwell::absoluteFolder(folderTemplate);
    char programName[] = "seamwell";
    char* arguments[] = {programName, folderTemplate, nullptr};
    // On for the first run only. If the second run resized too, its size and switch would prove
    // nothing about the settings.
    resizeAndSwitchBeforeClosing = true;
    EXPECT_EQ(seamwell::ui::runMainWindow(2, arguments), 0);
    resizeAndSwitchBeforeClosing = false;

    // Started again with nothing on its command line, from a folder without graphics.
    EXPECT_EQ(seamwell::ui::runMainWindow(programName), 0);
    EXPECT_EQ(closedWindowPlaceholder, "Sync works in " + folder);
    EXPECT_EQ(closedWindowSize, QSize(510, 410));
    EXPECT_TRUE(closedWindowSyncsOnSave);
    // Nothing of the settings is written into the graphics folder.
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << "the folder is left empty";
    ::unlink(settingsFile.c_str());
}

TEST(RunMainWindow, SettingsThatCannotBeReadAreIgnoredWithOneLine) {
    ::mkdir((configHome + "/Seamwell").c_str(), 0700);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the run reads it.
    std::ofstream(settingsFile, std::ios::binary)
        << "[General]\nRecentFolder1=relative/path\nWindowWidth=wide\n\x01\xff\xfe garbage\n";
    char programName[] = "seamwell";
    EXPECT_EQ(seamwell::ui::runMainWindow(programName), 0);
    EXPECT_EQ(closedWindowPlaceholder, seamwell::ui::kNoFolderPlaceholder);
    EXPECT_TRUE(
        closedWindowLog.starts_with("The settings in " + settingsFile + " could not be read ("))
        << closedWindowLog;
    // The log's plain text separates lines with a newline, so finding none means a single message.
    EXPECT_EQ(closedWindowLog.find('\n'), std::string::npos) << "one line";
    ::unlink(settingsFile.c_str());
}

TEST(RunMainWindow, LetsTheToolkitTakeItsOwnOptions) {
    char programName[] = "seamwell";
    char style[] = "-style";
    char windows[] = "Windows";  // not the default style
    // The two options cover both spellings: a value as the next argument and a value joined with
    // an equals sign.
    char platform[] = "--platform=offscreen";
    char* arguments[] = {programName, style, windows, platform, nullptr};
    EXPECT_EQ(seamwell::ui::runMainWindow(4, arguments), 0);
    EXPECT_EQ(closedWindowStyle, "windows");
}

TEST(RunMainWindow, CarriesTheIconAndNamesItsDesktopEntry) {
    char programName[] = "seamwell";
    // Stops the test on failure, since the values below could be left from an earlier run.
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
    // The part after the last slash: "/tmp/seamwell-run-Ab12Cd" gives "seamwell-run-Ab12Cd".
    const std::string name = folder.substr(folder.rfind('/') + 1);
    EXPECT_EQ(closedWindowTitle, name + " \u2014 Seamwell");
    ::rmdir(folder.c_str());
}

}  // namespace
