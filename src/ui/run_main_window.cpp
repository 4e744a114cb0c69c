#include "ui/run_main_window.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "ui/main_window.h"

namespace seamwell::ui {

namespace {

QtMessageHandler passOnHandler = nullptr;

void reportCannotOpen(const QString& reason) {
    std::fprintf(stderr, "seamwell: the window cannot be opened: %s\n",
                 reason.toLocal8Bit().constData());
    std::fflush(stderr);
}

// In force while the window is being opened. There, a fatal message means that
// the toolkit cannot reach a display: it would abort, which a caller cannot
// tell from a crash. Say so and end with the documented status instead. Every
// other message goes on to the handler that was in force before.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg) {
        reportCannotOpen(message);
        // Nothing of the program's own is open yet; Qt is half set up and must
        // not run its destructors.
        std::_Exit(kWindowCannotOpen);
    }
    if (passOnHandler != nullptr) passOnHandler(type, context, message);
}

}  // namespace

int runMainWindow(char* programName) {
    // The program takes no command line: Qt sees only the program's name.
    int argumentCount = 1;
    char* arguments[] = {programName, nullptr};

    passOnHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication application(argumentCount, arguments);
    MainWindow window;
    window.show();
    qInstallMessageHandler(passOnHandler);
    if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
        reportCannotOpen(QStringLiteral("the window system did not create it"));
        return kWindowCannotOpen;
    }

    return QApplication::exec();
}

}  // namespace seamwell::ui
