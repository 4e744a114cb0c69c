// What every front end's window shares, whatever its toolkit: the client
// size at creation, the title, the controls' labels, the tooltip texts, the
// questions it asks and the log's font. Every window takes its words from here.
#pragma once

#include <string>

namespace seamwell::ui {

// Room for a pass over a full set at the log's font: its time, a line per
// file, the summary and the count, without scrolling.
inline constexpr int kClientWidth = 420;
inline constexpr int kClientHeight = 360;

inline constexpr const char* kProgramName = "Seamwell";
inline constexpr const char* kSyncButtonLabel = "Sync";
// While a pass runs the Sync button stops it (after the files in progress).
inline constexpr const char* kStopButtonLabel = "Stop";
inline constexpr const char* kFolderButtonLabel = "Folder\u2026";
inline constexpr const char* kUndoButtonLabel = "Undo";
inline constexpr const char* kSyncOnSaveLabel = "Sync on save";
inline constexpr const char* kKeepOnTopLabel = "Keep on top";
inline constexpr const char* kChooseFolderItem = "Choose a folder\u2026";
inline constexpr const char* kChooseFolderCaption = "Choose the folder of your graphics";

inline constexpr const char* kLogAreaToolTip = "Reports the results of the latest sync operation.";
inline constexpr const char* kSyncButtonToolTip =
    "Sync the normal and grouted versions of the graphics.";
inline constexpr const char* kUndoButtonToolTipNone = "No pass of this window to undo yet.";
inline constexpr const char* kSyncOnSaveToolTip =
    "Sync each pair of graphics as soon as a file of it is saved.";
inline constexpr const char* kKeepOnTopToolTip = "Keep this window above the other windows.";

// What the empty log says before a folder is chosen.
inline constexpr const char* kNoFolderPlaceholder =
    "No folder yet: press Folder\u2026 (Ctrl+O), or drop a folder or one of its files here.";

// The log's font: its face and its size in points.
inline constexpr const char* kLogFontFace = "COURIER NEW";
inline constexpr int kLogFontPoints = 9;

// The window's title on `folder` (absolute; "" for none): "gfx — Seamwell".
std::string windowTitle(const std::string& folder);

// The Folder... button's tooltip, naming the folder in full.
std::string folderButtonToolTip(const std::string& folder);

// "the pass of 14:02:31: 15 files", as the Undo button's tooltip and its
// question name the pass they take back.
std::string undoPassText(const std::string& time, int files);
std::string undoToolTip(const std::string& time, int files);
std::string undoQuestion(const std::string& time, int files);

// The log's line when the settings could not be read (`where` the file or
// key, `problem` what was wrong): they are ignored, the defaults taken.
std::string settingsIgnoredLine(const std::string& where, const std::string& problem);

// The log's line after an undo turned sync on save off: left on, it would
// sync the restored files over again.
inline constexpr const char* kSyncOnSaveOffAfterUndo =
    "Sync on save is off, so that the restored files stay as they are.";

}  // namespace seamwell::ui
