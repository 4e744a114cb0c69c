#include "ui/common/run_main_window.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/folder_access.h"
#include "ui/common/start_folder.h"
#include "ui/common/window_command_line.h"
#include "ui/common/window_passes.h"
#include "ui/common/window_settings.h"
#include "ui/common/window_texts.h"
#include "ui/qt/main_window.h"
#include "ui/qt/toolkit_options.h"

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
// The window system and the display the command line asks for, if any: they
// take precedence over the environment's.
std::string platformAsked;
std::string displayAsked;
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
        WhereAsked where;
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* display = std::getenv("DISPLAY");
        if (!platformAsked.empty()) {
            platform = platformAsked.c_str();
            where.platform = "-platform";
        }
        if (!displayAsked.empty()) {
            display = displayAsked.c_str();
            where.display = "-display";
        }
        printLine(
            windowCannotOpenMessage(platform, display, std::getenv("WAYLAND_DISPLAY"), where));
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

// The icon in every size the build drew into the program's resources.
QIcon builtInIcon() {
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("seamwell.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) icon.addFile(files.next());
    return icon;
}

// A settings file larger than this is not one Seamwell wrote (a handful of
// paths and numbers): it is not read.
constexpr qint64 kLargestSettingsFile = 1 << 20;

// The store of the settings: the desktop's own place for them
// (~/.config/Seamwell/Seamwell.conf, or under $XDG_CONFIG_HOME).
// Opened anew for each read and write: another window of the program may
// have written it meanwhile.
std::unique_ptr<QSettings> settingsStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromUtf8(kProgramName),
                                       QString::fromUtf8(kProgramName));
}

// Moves a settings file that cannot be read out of the way, kept beside it
// for the user to look at, so that the next ones can be written.
void setAside(const QString& path) {
    const QString aside = path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    QFile::rename(path, aside);
}

// The settings as kept, and a line for the log where they could not be read.
WindowSettings readSettings(std::string& notice) {
    const std::unique_ptr<QSettings> opened = settingsStore();
    QSettings& store = *opened;
    const QString path = store.fileName();
    const QFileInfo file(path);
    std::string problem;
    if (file.exists() && file.size() > kLargestSettingsFile)
        problem = "larger than any settings Seamwell writes";
    else if (store.status() == QSettings::FormatError)
        problem = "not in the form of a settings file";
    else if (store.status() == QSettings::AccessError || (file.exists() && !file.isReadable()))
        problem = "it may not be read";
    if (!problem.empty()) {
        notice = settingsIgnoredLine(path.toStdString(), problem);
        setAside(path);
        store.clear();
        return {};
    }
    SettingsEntries entries;
    for (const std::string& name : settingsEntryNames()) {
        const QVariant value = store.value(QString::fromStdString(name));
        // A list or a number where text belongs is malformed as well.
        if (value.isValid())
            entries[name] = value.typeId() == QMetaType::QString ? value.toString().toStdString()
                                                                 : std::string("\x01");
    }
    std::string malformed;
    WindowSettings settings = settingsFromEntries(entries, &malformed);
    if (!malformed.empty())
        notice =
            settingsIgnoredLine(path.toStdString(), malformed + " is not a value Seamwell keeps");
    return settings;
}

void keepSettings(const WindowSettings& settings) {
    const std::unique_ptr<QSettings> opened = settingsStore();
    QSettings& store = *opened;
    const SettingsEntries entries = entriesOf(settings);
    for (const std::string& name : settingsEntryNames()) {
        const auto kept = entries.find(name);
        if (kept != entries.end())
            store.setValue(QString::fromStdString(name), QString::fromStdString(kept->second));
        else
            store.remove(QString::fromStdString(name));
    }
    store.sync();
}

// Opens the window on `folder`, the toolkit given its own options, `toolkit`.
int openWindow(char* programName, const std::string& folder,
               const std::vector<std::string>& toolkit) {
    // The toolkit reads the program's name and its own options, and keeps
    // pointing at them while it runs.
    std::vector<std::string> held = toolkit;
    std::vector<char*> arguments{programName};
    for (std::string& argument : held) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    platformAsked = toolkitOptionValue(toolkit, "-platform");
    displayAsked = toolkitOptionValue(toolkit, "-display");

    passOnHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication application(argumentCount, arguments.data());
    QApplication::setWindowIcon(builtInIcon());
    // Wayland desktops take the window's icon and menu entry from the desktop
    // entry of this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(SEAMWELL_APP_ID));
    WindowStart start;
    start.settings = readSettings(start.notice);
    start.folder = startFolder(folder.empty() ? std::string() : absoluteFolder(folder),
                               absoluteFolder("."), start.settings.recentFolders, realStartWorld());
    start.keep = keepSettings;
    // Held while the window is open: a second window finds it taken.
    const QString settingsFolder = QFileInfo(settingsStore()->fileName()).absolutePath();
    QDir().mkpath(settingsFolder);
    QLockFile openWindows(settingsFolder + QStringLiteral("/window.lock"));
    start.anotherWindowOpen =
        !openWindows.tryLock(0) && openWindows.error() == QLockFile::LockFailedError;
    MainWindow window(realFolderPasses(), start);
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
    // The toolkit's options first (-platform, -style, -display...); the rest
    // is the program's own.
    const SplitArguments split =
        splitToolkitOptions(commandLineArguments(argumentCount, arguments));
    const WindowCommand command = parseWindowCommandLine(split.own);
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
    return openWindow(arguments[0], command.folder, split.toolkit);
}

int runMainWindow(char* programName) {
    char* arguments[] = {programName, nullptr};
    return runMainWindow(1, arguments);
}

}  // namespace seamwell::ui
