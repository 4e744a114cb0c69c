// What every front end's window shares, whatever its toolkit: the pass a press
// of Sync runs, the client size at creation and the tooltip texts.
#pragma once

#include <functional>

#include "grout/result_log.h"
#include "sync/sync_pass.h"

namespace seamwell::ui {

// The pass a press of Sync runs: it appends its lines to the log it is given.
using SyncPassFunction = std::function<PassSummary(ResultLog&)>;

// The sync pass over the process's current folder.
inline PassSummary syncCurrentFolder(ResultLog& log) {
    return syncPass(log);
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
