/*
 * Wraps the sync engine's pass, undo and watch as functions of a log and a stop flag, each bound
 * to its own copy of the folder so that it can run later on another thread. A sync or an undo
 * writes its time line, does its work and returns its counts. A watch runs many passes before it
 * returns, so their summaries go out one by one through the log's `onPassEnd`.
 */
#include "ui/common/window_passes.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/file_times.h"
#include "platform/folder_watch.h"
#include "platform/system_error.h"
#include "sync/sync_pass.h"
#include "sync/undo.h"
#include "sync/watch.h"

namespace seamwell::ui {

namespace {

// After a real pass that converted files, the count the command prints too.
void appendCount(ResultLog& log, const PassSummary& summary) {
    // A stopped pass gets no count line, even when it converted some files before the stop.
    if (summary.converted > 0 && !summary.stopped) appendLine(log, convertedLine(summary));
}

}  // namespace

std::string timeOfDayNow() {
    // "YYYY-MM-DD HH:MM:SS": the time of day is what a user at the window needs.
    const std::string now = localDateText(currentTimestamp());
    // The date and the space take 11 characters, so "2031-05-06 14:02:31" gives "14:02:31". A
    // shorter text is returned whole, since substr throws when the start lies past the end.
    return now.size() > 11 ? now.substr(11) : now;
}

StoppableSyncPass syncFolder(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>& stop) {
        appendLine(log, "-- " + timeOfDayNow());
        PassOptions options;
        options.folder = folder;
        options.stop = &stop;
        const PassSummary summary = syncPass(log, options);
        appendCount(log, summary);
        return summary;
    };
}

StoppableSyncPass undoInFolder(std::string folder) {
    // The stop flag is left unnamed because the undo does not look at it: a stop request has no
    // effect here.
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>&) {
        appendLine(log, "-- " + timeOfDayNow());
        const UndoSummary undone = undoLastPass(log, folder, false);
        return PassSummary{.converted = undone.undone, .failed = undone.failed};
    };
}

StoppableSyncPass watchFolderForSaves(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>& stop) {
        FolderWaker waker(folder);
        WatchOptions options;
        options.convert.folder = folder;
        options.convert.stop = &stop;
        WatchHooks hooks = realWatchHooks(waker, &stop);
        // The hook captures `log` by reference, which holds because watchFolder is called within
        // this function. `onPassEnd` is taken from that outer log, while the lines go to the
        // `passLog` handed in.
        hooks.runPass = [&log](ResultLog& passLog, const PassOptions& passOptions,
                               const std::set<std::string>* only,
                               const std::vector<std::string>* known) {
            const PassSummary summary = syncPass(passLog, passOptions, only, known);
            appendCount(passLog, summary);
            if (log.onPassEnd) log.onPassEnd(summary);
            return summary;
        };
        const WatchOutcome outcome = watchFolder(options, log, hooks);
        if (outcome.folderError != 0)
            appendLine(log, "Sync on save stopped: the folder cannot be read any more (" +
                                systemErrorText(outcome.folderError) + ").");
        // The converted files were already reported pass by pass, so this summary carries only
        // whether the folder was lost.
        return PassSummary{.failed = outcome.folderError != 0 ? 1 : 0};
    };
}

FolderPasses realFolderPasses() {
    return {.sync = syncFolder, .undo = undoInFolder, .watch = watchFolderForSaves};
}

}  // namespace seamwell::ui
