// seamwell-sync: one sync pass in a folder, for scripts and asset pipelines,
// or with --watch a pass whenever a file is saved. Prints the pass's lines as
// it goes. Ctrl-C or SIGTERM ends a pass or the watch after the file in
// progress. Exit status: 0 when everything is up to date (or the watch was
// stopped), 1 when something could not be synced (or, with --dry-run, would
// be converted; with --watch, the folder could no longer be read; or the pass
// was stopped, or its lines could not be written), 2 for a usage error, 3 for
// a folder that holds no graphics of the naming scheme at all.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_options.h"
#include "platform/command_line.h"
#include "platform/folder_watch.h"
#include "platform/system_error.h"
#include "sync/change_pictures.h"
#include "sync/change_sheet.h"
#include "sync/file_history.h"
#include "sync/sync_pass.h"
#include "sync/undo.h"
#include "sync/watch.h"

namespace {

constexpr const char* kUsage =
    "Usage: seamwell-sync [-n|--dry-run] [--picture FILE.png] [DIR]\n"
    "       seamwell-sync --watch [--settle MS] [DIR]\n"
    "       seamwell-sync --undo [-n|--dry-run] [DIR]\n"
    "       seamwell-sync --history [DIR] NAME\n"
    "       seamwell-sync --restore [DIR] NAME ID\n"
    "Syncs the normal and grouted versions of the graphics in DIR (default: the\n"
    "current folder): each pair's newer file is converted into the older one.\n"
    "\n"
    "  -n, --dry-run     show what a pass would convert, touching nothing\n"
    "      --watch       run a pass, then another each time a graphics file is\n"
    "                    saved, until Ctrl-C; a pass with nothing to do prints\n"
    "                    nothing, the others start with the time; on a network\n"
    "                    share, a save made on another machine is seen within\n"
    "                    about 3 seconds and the settle time, one through this\n"
    "                    machine's mount at once\n"
    "      --settle MS   with --watch: how long a saved file must stay unchanged\n"
    "                    before it is synced (default 300 milliseconds)\n"
    "      --progress    show how far a pass is on one updating line of standard\n"
    "                    error (the default where it is a terminal)\n"
    "      --no-progress show no such line\n"
    "      --undo        take the last pass back: put back what it replaced and\n"
    "                    remove what it created, each only while it is still what\n"
    "                    the pass wrote (the old files are kept in\n"
    "                    DIR/.seamwell/versions); with --dry-run, list what it would do\n"
    "      --picture FILE.png\n"
    "                    also write one picture of every file the pass changed\n"
    "                    (--dry-run: would change): its name, before and after,\n"
    "                    the changed tiles outlined\n"
    "      --history     list the kept versions of the file NAME, newest first,\n"
    "                    one a line, each starting with its ID\n"
    "      --restore     put back the version ID of the file NAME, keeping the file\n"
    "                    it replaces as a version; the next pass converts it into\n"
    "                    its twin\n"
    "  -h, --help        show this help\n"
    "      --version     show the version\n"
    "\n"
    "Exit status: 0 all up to date (--watch: stopped by Ctrl-C), 1 something\n"
    "could not be synced (--dry-run: something would be converted or undone;\n"
    "--watch: the folder could no longer be read; a pass stopped by Ctrl-C, or\n"
    "output that could not be written), 2 usage error, 3 DIR holds no graphics\n"
    "of the naming scheme (a wrong folder, as a script can tell).\n";

// The exit status for a folder without one file of the naming scheme: a
// script given the wrong folder must not take it for one that is up to date.
constexpr int kNoGraphics = 3;

// The longest settle time: a minute is already far longer than any save.
constexpr std::int64_t kMaxSettleMs = 60000;

constexpr const char* kProgram = "seamwell-sync";

// The options besides --help and --version.
constexpr seamwell::CommandOption kOptions[] = {
    {.name = "--dry-run", .shortName = "-n"},
    {.name = "--watch"},
    {.name = "--settle", .valueName = "a time in milliseconds"},
    {.name = "--undo"},
    {.name = "--picture", .valueName = "a PNG file's name"},
    {.name = "--history", .operands = 1, .operandNames = "a file name"},
    {.name = "--restore", .operands = 2, .operandNames = "a file name and a version's id"},
    {.name = "--progress"},
    {.name = "--no-progress"},
};

// The options that do something else than a pass, each alone.
constexpr const char* kOwnActions[] = {"--watch", "--undo", "--history", "--restore"};

// Set by SIGINT or SIGTERM, or when the log can no longer be written: the
// pass or the watch ends after the files in progress, never in the middle of
// one.
std::atomic<bool> stopRequested{false};

// The errno of the first write to standard output that failed, 0 for none.
int outputError = 0;

// The progress line on standard error, where it is shown: `shownProgress`
// holds what it says now ("" for none), so that a line of the log written
// meanwhile first clears it and then has it drawn again below, never mixed
// into the log's own lines.
bool progressShown = false;
// When the pass began, for the time its progress line says is left.
std::chrono::steady_clock::time_point passBegan{};
std::string shownProgress;

void drawProgress() {
    if (shownProgress.empty()) return;
    std::fprintf(stderr, "\r%s\x1b[K", shownProgress.c_str());
    std::fflush(stderr);
}

void clearProgress() {
    if (shownProgress.empty()) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

void showProgress(int done, int total) {
    if (!progressShown) return;
    clearProgress();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - passBegan);
    shownProgress = done < total
                        ? "seamwell-sync: " + seamwell::progressText(done, total, elapsed.count())
                        : std::string();
    drawProgress();
}

// Writes `text` to standard output at once; a failure (a full disk, a closed
// pipe) is kept, and ends the run: what it does next could not be told.
void printOut(const std::string& text) {
    if (outputError != 0) return;
    clearProgress();
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        outputError = errno != 0 ? errno : EIO;
        stopRequested = true;
    }
    drawProgress();
}

// The exit status `status`, unless the output was lost: then 1, and stderr says so.
int finish(int status) {
    if (outputError == 0) return status;
    std::fprintf(stderr, "seamwell-sync: cannot write to standard output (%s)\n",
                 seamwell::systemErrorText(outputError).c_str());
    return 1;
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s\n", seamwell::usageErrorLine(kProgram, problem).c_str());
    return seamwell::kUsageError;
}

// Parses a settle time in milliseconds; false when it is not one.
bool parseSettle(std::string_view text, std::int64_t& settleMs) {
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, settleMs);
    return error == std::errc{} && last == end && settleMs >= 0 && settleMs <= kMaxSettleMs;
}

// Watches the folder until Ctrl-C or SIGTERM, which end it after the file in
// progress with status 0.
int watch(seamwell::PassOptions options, std::int64_t settleMs, seamwell::ResultLog& log) {
    std::atomic<bool>& stop = stopRequested;
    options.stop = &stop;
    const std::string folder =
        seamwell::printableText(options.folder.empty() ? "." : options.folder);
    seamwell::FolderWaker waker(options.folder);
    std::fprintf(stderr, "seamwell-sync: watching %s (Ctrl-C stops)\n", folder.c_str());
    seamwell::WatchOptions watchOptions;
    watchOptions.convert = options;
    watchOptions.settleMs = settleMs;
    const seamwell::WatchOutcome outcome =
        seamwell::watchFolder(watchOptions, log, seamwell::realWatchHooks(waker, &stop));
    if (outcome.folderError == 0) return finish(0);
    std::fprintf(stderr, "seamwell-sync: cannot read folder %s any more (%s); stopped watching\n",
                 folder.c_str(), seamwell::systemErrorText(outcome.folderError).c_str());
    return 1;
}

// The line for a name that is no graphics file's.
std::string notPairNameProblem(const std::string& name) {
    return "'" + name + "' is not the name of a graphics file (such as 1TIL0000.BMP)";
}

// Lists the kept versions of the file named on the command line.
int history(const seamwell::CommandLine& command) {
    const std::string& name = command.operands[0];
    const seamwell::FileHistory found = seamwell::fileHistory(command.folder, name);
    if (found.notPairName) return usageError(notPairNameProblem(name));
    if (!found.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, seamwell::printableText(found.problem).c_str());
        return 1;
    }
    if (found.versions.empty())
        std::fprintf(stderr, "%s: no versions of %s are kept\n", kProgram,
                     seamwell::printableText(found.name).c_str());
    for (const seamwell::FileVersion& version : found.versions)
        printOut(seamwell::historyLine(version) + "\n");
    return finish(0);
}

// Puts back the kept version named on the command line.
int restore(const seamwell::CommandLine& command, seamwell::ResultLog& log) {
    const std::string& name = command.operands[0];
    const std::string& id = command.operands[1];
    const seamwell::FileHistory found = seamwell::fileHistory(command.folder, name);
    if (found.notPairName) return usageError(notPairNameProblem(name));
    if (!found.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, seamwell::printableText(found.problem).c_str());
        return 1;
    }
    const seamwell::FileVersion* version = seamwell::findVersion(found, id);
    if (version == nullptr)
        return usageError("no version '" + id + "' of " + found.name +
                          " is kept (--history lists them)");
    const bool restored = seamwell::restoreFileVersion(log, command.folder, found, *version);
    return finish(restored ? 0 : 1);
}

// Writes the picture of what the pass did (or, dry, would do) to `path`;
// false, with a line on standard error, where it cannot.
bool writePicture(const std::string& path, const seamwell::PassOptions& options,
                  const seamwell::PassSummary& summary) {
    seamwell::ChangeSheet sheet;
    const auto add = [&sheet](const seamwell::FileChange& change) { sheet.add(change); };
    if (options.dryRun)
        seamwell::plannedChanges(options.folder, add);
    else if (summary.converted > 0)
        seamwell::lastPassChanges(options.folder, add);
    const seamwell::PngError error = sheet.write(
        path, options.dryRun ? "Nothing would be converted." : "Nothing was converted.");
    if (error.ok()) return true;
    std::fprintf(stderr, "%s: cannot write the picture %s (%s)\n", kProgram,
                 seamwell::printableText(path).c_str(), seamwell::pngErrorText(error).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 on every system: on Windows from the wide command line.
    const seamwell::CommandLine command =
        seamwell::readCommandLine(kProgram, seamwell::commandLineArguments(argc, argv), kOptions);
    switch (command.action) {
        case seamwell::CommandLine::Action::ShowHelp:
            printOut(kUsage);
            return finish(0);
        case seamwell::CommandLine::Action::ShowVersion:
            printOut(std::string(kProgram) + " " + SEAMWELL_VERSION + "\n");
            return finish(0);
        case seamwell::CommandLine::Action::UsageError:
            std::fprintf(stderr, "%s\n", command.message.c_str());
            return seamwell::kUsageError;
        case seamwell::CommandLine::Action::Run:
            break;
    }
    seamwell::PassOptions options;
    options.folder = command.folder;
    options.dryRun = command.has("--dry-run");
    const bool watching = command.has("--watch");
    std::int64_t settleMs = seamwell::WatchOptions{}.settleMs;
    if (watching && options.dryRun) return usageError("--watch and --dry-run cannot be combined");
    for (const char* first : kOwnActions)
        for (const char* second : kOwnActions)
            if (std::string_view(first) < second && command.has(first) && command.has(second))
                return usageError(std::string(first) + " and " + second + " cannot be combined");
    const bool ownAction = std::ranges::any_of(
        kOwnActions, [&command](const char* action) { return command.has(action); });
    if (command.has("--picture") && ownAction)
        return usageError("--picture is for a pass or a dry run");
    if ((command.has("--history") || command.has("--restore")) && options.dryRun)
        return usageError("--dry-run is for a pass or --undo");
    if (command.has("--picture") && command.valueOf("--picture").empty())
        return usageError("--picture needs a PNG file's name");
    if (command.has("--settle")) {
        if (!watching) return usageError("--settle is for --watch");
        const std::string value = command.valueOf("--settle");
        if (!parseSettle(value, settleMs))
            return usageError("--settle takes milliseconds from 0 to " +
                              std::to_string(kMaxSettleMs) + ", not '" + value + "'");
    }

    if (command.has("--progress") && command.has("--no-progress"))
        return usageError("--progress and --no-progress cannot be combined");
    progressShown = command.has("--progress") ||
                    (!command.has("--no-progress") && seamwell::standardErrorIsTerminal());
    seamwell::ResultLog log;
    log.onLine = [](const std::string& line) { printOut(line + "\n"); };
    log.onProgress = [](int done, int total) { showProgress(done, total); };
    seamwell::catchStopSignals(stopRequested);
    if (watching) return watch(options, settleMs, log);
    if (command.has("--history")) return history(command);
    if (command.has("--restore")) return restore(command, log);
    if (command.has("--undo")) {
        const seamwell::UndoSummary undone =
            seamwell::undoLastPass(log, options.folder, options.dryRun);
        // A dry run tells, as a pass's does, whether anything would change.
        const bool changesLeft = undone.failed > 0 || (options.dryRun && undone.undone > 0);
        return finish(outputError != 0 || changesLeft ? 1 : 0);
    }
    options.stop = &stopRequested;
    passBegan = std::chrono::steady_clock::now();
    const seamwell::PassSummary summary = seamwell::syncPass(log, options);
    showProgress(0, 0);
    if (outputError != 0) return finish(1);
    // Stopped, the pass has finished the files in progress and left the rest
    // for the next: not all is up to date.
    if (summary.stopped) {
        std::fputs(
            "seamwell-sync: stopped before the end of the pass; the next pass syncs the rest\n",
            stderr);
        return 1;
    }
    // After the summary, what the pass did; the dry run's summary says it already.
    if (!options.dryRun && summary.converted > 0) printOut(seamwell::convertedLine(summary) + "\n");
    if (command.has("--picture") && !writePicture(command.valueOf("--picture"), options, summary))
        return finish(1);
    if (summary.foundNone) return finish(kNoGraphics);
    const bool changesLeft =
        summary.failed > 0 || summary.recordLost || (options.dryRun && summary.converted > 0);
    return finish(changesLeft ? 1 : 0);
}
