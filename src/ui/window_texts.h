// What every front end's window shares, whatever its toolkit: the pass a press
// of Sync runs, the client size at creation, the title, the tooltip texts and
// the log's font.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "sync/result_log.h"
#include "sync/sync_pass.h"
#include "sync/undo.h"

namespace seamwell::ui {

// The pass a press of Sync runs: it appends its lines to the log it is given,
// and when `stop` turns true (the window was asked to close) it ends after
// the files in progress. It runs on a thread of its own and touches no control.
using StoppableSyncPass = std::function<PassSummary(ResultLog&, const std::atomic<bool>& stop)>;

// The sync pass over `folder` ("" meaning the current folder), stopping on request.
inline StoppableSyncPass syncFolder(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>& stop) {
        ConvertOptions options;
        options.folder = folder;
        options.stop = &stop;
        return syncPass(log, options);
    };
}

// The undo of the last pass over `folder`, as Ctrl+Z runs it: it does not
// stop part-way, since it is a handful of files; undone files count as converted.
inline StoppableSyncPass undoInFolder(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>&) {
        const UndoSummary undone = undoLastPass(log, folder, false);
        return PassSummary{.converted = undone.undone, .failed = undone.failed};
    };
}

inline constexpr int kClientWidth = 250;
inline constexpr int kClientHeight = 150;

inline constexpr const char* kWindowTitle = "Seamwell";
inline constexpr const char* kSyncButtonLabel = "Sync";
inline constexpr const char* kLogAreaToolTip = "Reports the results of the latest sync operation.";
inline constexpr const char* kSyncButtonToolTip =
    "Sync the normal and grouted versions of the graphics.";

// The log's font: its face and its size in points.
inline constexpr const char* kLogFontFace = "COURIER NEW";
inline constexpr int kLogFontPoints = 9;

}  // namespace seamwell::ui
