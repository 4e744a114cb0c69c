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

// The sync pass over `folder` ("" meaning the current folder), stopping on
// request: a line with the time of day first ("-- 14:02:31"), then the
// pass's lines, then after a pass that converted files how many, as the
// command says it ("15 files converted.").
StoppableSyncPass syncFolder(std::string folder);

// The undo of the last pass over `folder`, as Undo runs it, after a line with
// the time of day: it does not stop part-way, since it is a handful of files;
// undone files count as converted.
StoppableSyncPass undoInFolder(std::string folder);

// Sync on save over `folder`: the watch of the command, until `stop`; each
// of its passes that has something to say appears after a line with its
// time, and ends with its count; each pass's summary is handed to the log's
// `onPassEnd`.
StoppableSyncPass watchFolderForSaves(std::string folder);

// What a window runs in a folder it is switched to, each made for the folder.
struct FolderPasses {
    std::function<StoppableSyncPass(const std::string& folder)> sync;
    std::function<StoppableSyncPass(const std::string& folder)> undo;
    std::function<StoppableSyncPass(const std::string& folder)> watch;
};

// The engine's passes above.
FolderPasses realFolderPasses();

// The local time of day now, "14:02:31".
std::string timeOfDayNow();

}  // namespace seamwell::ui
