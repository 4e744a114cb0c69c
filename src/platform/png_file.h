// Writing a picture as a PNG file, through the system's own image library:
// libspng on Linux, the Windows Imaging Component on Windows. The picture
// comes a row at a time, so a tall one never stands in memory whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace seamwell {

// Why a PNG was not written: the system's errno where a file operation
// failed, else the image library's own words.
struct PngError {
    int systemError = 0;
    std::string detail = {};
    bool failed = false;

    bool ok() const { return !failed; }
};

// Fills `rgb` (3 * width bytes: red, green, blue for each pixel, left
// to right) with row `y` of the picture, the top row being 0.
using PngRowSource = std::function<void(std::int32_t y, unsigned char* rgb)>;

// The largest width or height written: what common viewers still open.
inline constexpr std::int32_t kMaxPngSide = 1 << 20;

// Writes an 8-bit RGB PNG of `width` x `height` pixels (each 1 to
// kMaxPngSide) to `path`, replacing any file there, rows asked of `rows`
// top first. On failure the file may be left incomplete.
PngError writePng(const std::string& path, std::int32_t width, std::int32_t height,
                  const PngRowSource& rows);

// What the failure says, for a log line: "disk full", "invalid image size".
std::string pngErrorText(const PngError& error);

}  // namespace seamwell
