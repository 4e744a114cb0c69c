// seamwell-sync: one sync pass in a folder, for scripts and asset pipelines,
// or with --watch a pass whenever a file is saved. Prints the pass's lines as
// it goes. Ctrl-C or SIGTERM ends a pass or the watch after the file in
// progress. Exit status: 0 when everything is up to date (or the watch was
// stopped), 1 when something could not be synced (or, with --dry-run, would
// be converted; with --watch, the folder could no longer be read; or the pass
// was stopped, or its lines could not be written), 2 for a usage error.

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_options.h"
#include "platform/command_line.h"
#include "platform/folder_watch.h"
#include "platform/system_error.h"
#include "sync/sync_pass.h"
#include "sync/undo.h"
#include "sync/watch.h"

namespace {

constexpr const char* kUsage =
    "Usage: seamwell-sync [-n|--dry-run] [DIR]\n"
    "       seamwell-sync --watch [--settle MS] [DIR]\n"
    "       seamwell-sync --undo [-n|--dry-run] [DIR]\n"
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
    "      --undo        put back what the last pass replaced and remove what it\n"
    "                    created, each only while it is still what the pass wrote\n"
    "                    (the old files are kept in DIR/.seamwell/versions)\n"
    "  -h, --help        show this help\n"
    "      --version     show the version\n"
    "\n"
    "Exit status: 0 all up to date (--watch: stopped by Ctrl-C), 1 something\n"
    "could not be synced (--dry-run: something would be converted; --watch: the\n"
    "folder could no longer be read; a pass stopped by Ctrl-C, or output that\n"
    "could not be written), 2 usage error.\n";

// The longest settle time: a minute is already far longer than any save.
constexpr std::int64_t kMaxSettleMs = 60000;

constexpr const char* kProgram = "seamwell-sync";

// The options besides --help and --version.
constexpr seamwell::CommandOption kOptions[] = {
    {.name = "--dry-run", .shortName = "-n"},
    {.name = "--watch"},
    {.name = "--settle", .valueName = "a time in milliseconds"},
    {.name = "--undo"},
};

// Set by SIGINT or SIGTERM, or when the log can no longer be written: the
// pass or the watch ends after the files in progress, never in the middle of
// one.
std::atomic<bool> stopRequested{false};

// The errno of the first write to standard output that failed, 0 for none.
int outputError = 0;

// Writes `text` to standard output at once; a failure (a full disk, a closed
// pipe) is kept, and ends the run: what it does next could not be told.
void printOut(const std::string& text) {
    if (outputError != 0) return;
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        outputError = errno != 0 ? errno : EIO;
        stopRequested = true;
    }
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
    if (watching && command.has("--undo"))
        return usageError("--watch and --undo cannot be combined");
    if (command.has("--settle")) {
        if (!watching) return usageError("--settle is for --watch");
        const std::string value = command.valueOf("--settle");
        if (!parseSettle(value, settleMs))
            return usageError("--settle takes milliseconds from 0 to " +
                              std::to_string(kMaxSettleMs) + ", not '" + value + "'");
    }

    seamwell::ResultLog log;
    log.onLine = [](const std::string& line) { printOut(line + "\n"); };
    seamwell::catchStopSignals(stopRequested);
    if (watching) return watch(options, settleMs, log);
    if (command.has("--undo")) {
        const bool failed = seamwell::undoLastPass(log, options.folder, options.dryRun).failed > 0;
        return finish(outputError != 0 || failed ? 1 : 0);
    }
    options.stop = &stopRequested;
    const seamwell::PassSummary summary = seamwell::syncPass(log, options);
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
    const bool changesLeft =
        summary.failed > 0 || summary.recordLost || (options.dryRun && summary.converted > 0);
    return finish(changesLeft ? 1 : 0);
}
