#include "ui/run_main_window.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/command_line.h"
#include "platform/folder_access.h"
#include "ui/main_window.h"
#include "ui/window_command_line.h"

namespace seamwell::ui {

namespace {

void printLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void reportCannotOpen(const QString& reason) {
    printLine("seamwell: the window cannot be opened: " + reason.toStdString());
}

QtMessageHandler passOnHandler = nullptr;
// What the toolkit said while the window was being opened, held back: where
// the window cannot be opened, its lines would only bury the one that says
// what to do.
QList<std::pair<QtMsgType, QString>> heldMessages;

// In force while the window is being opened. There, a fatal message means that
// the toolkit cannot reach a display: it would abort, which a caller cannot
// tell from a crash. Say so in the user's terms and end with the documented
// status instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        printLine(windowCannotOpenMessage(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                          std::getenv("WAYLAND_DISPLAY")));
        // Nothing of the program's own is open yet; Qt is half set up and must
        // not run its destructors.
        std::_Exit(kWindowCannotOpen);
    }
    heldMessages.append({type, message});
}

// Hands the held messages to the handler in force before, now that the window is open.
void passOnHeldMessages() {
    qInstallMessageHandler(passOnHandler);
    for (const auto& [type, message] : std::as_const(heldMessages)) {
        if (passOnHandler != nullptr) passOnHandler(type, QMessageLogContext(), message);
    }
    heldMessages.clear();
}

int openWindow(char* programName, const std::string& folder) {
    // Qt sees only the program's name: the command line is the program's own.
    int argumentCount = 1;
    char* arguments[] = {programName, nullptr};

    passOnHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication application(argumentCount, arguments);
    MainWindow window(syncFolder(folder), absoluteFolder(folder.empty() ? "." : folder));
    window.show();
    passOnHeldMessages();
    if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
        reportCannotOpen(QStringLiteral("the window system did not create it"));
        return kWindowCannotOpen;
    }

    return QApplication::exec();
}

}  // namespace

int runMainWindow(int argumentCount, char** arguments) {
    const WindowCommand command =
        parseWindowCommandLine(commandLineArguments(argumentCount, arguments));
    switch (command.action) {
        case WindowCommand::Action::ShowHelp:
            std::fputs(windowUsage().c_str(), stdout);
            return 0;
        case WindowCommand::Action::ShowVersion:
            std::fputs(windowVersion().c_str(), stdout);
            return 0;
        case WindowCommand::Action::UsageError:
            printLine(command.message);
            return kUsageError;
        case WindowCommand::Action::OpenWindow:
            break;
    }
    return openWindow(arguments[0], command.folder);
}

int runMainWindow(char* programName) {
    char* arguments[] = {programName, nullptr};
    return runMainWindow(1, arguments);
}

}  // namespace seamwell::ui
