// The passes a window runs, as plain functions of the log and a stop flag:
// the window knows of them only their lines and their counts, never the
// engine's records.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sync/pass_summary.h"
#include "sync/result_log.h"

namespace seamwell::ui {

// The pass a press of Sync runs: it appends its lines to the log it is given,
// and when `stop` turns true (the window was asked to close) it ends after
// the files in progress. It runs on a thread of its own and touches no control.
using StoppableSyncPass = std::function<PassSummary(ResultLog&, const std::atomic<bool>& stop)>;

// The sync pass over `folder` ("" meaning the current folder), stopping on request.
StoppableSyncPass syncFolder(std::string folder);

// The undo of the last pass over `folder`, as Ctrl+Z runs it: it does not
// stop part-way, since it is a handful of files; undone files count as converted.
StoppableSyncPass undoInFolder(std::string folder);

}  // namespace seamwell::ui
