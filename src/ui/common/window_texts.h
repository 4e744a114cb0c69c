// What every front end's window shares, whatever its toolkit: the client
// size at creation, the title, the button's label, the tooltip texts and the
// log's font. Every window takes its words from here.
#pragma once

namespace seamwell::ui {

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
