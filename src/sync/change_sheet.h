// One picture of many changes, for a review in an asset pipeline: a band for
// each file, its name and how many of its tiles changed above its pictures
// before and after, side by side, scaled by a whole factor (nearest
// neighbour: every pixel stays sharp), the changed cells outlined. The bands
// wait in a scratch file, so memory holds one band at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/png_file.h"
#include "sync/change_pictures.h"

namespace seamwell {

// The colours of the sheet, 0xRRGGBB.
inline constexpr std::uint32_t kSheetBackground = 0x202428;
inline constexpr std::uint32_t kSheetText = 0xF0F0F0;
inline constexpr std::uint32_t kChangedOutline = 0xFF2A6D;
inline constexpr std::uint32_t kNoPictureFill = 0x484C50;

// How a picture is scaled: `up` times larger, or every `down`-th pixel.
struct SheetScale {
    std::int32_t up = 1;
    std::int32_t down = 1;
};

// The whole factor that brings pictures `width` x `height` (the larger of
// the two a band shows) near `box` pixels, at most 8 times larger, and keeps
// them within `most`. A sheet holds thousands of bands: the small pictures
// of a game are shown four times larger, and a band stays a few hundred
// pixels high.
SheetScale sheetScaleFor(std::int32_t width, std::int32_t height, std::int32_t box = 128,
                         std::int32_t most = 512);

class ChangeSheet {
public:
    ChangeSheet();

    // Adds the band of `change`. Where the sheet would pass what a PNG
    // viewer opens, the band is counted as left out instead.
    void add(const FileChange& change);
    // Adds a band of one line of text (nothing to show, what was left out).
    void addNote(const std::string& text);

    int bands() const { return static_cast<int>(bands_.size()); }
    int leftOut() const { return leftOut_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // Row `y` (top first) as red, green, blue bytes, width() pixels.
    void row(std::int32_t y, unsigned char* rgb);

    // Writes the sheet to `path` as a PNG; an empty sheet gets the band of
    // `emptyLine` first, and one with bands left out a line saying so.
    PngError write(const std::string& path, const std::string& emptyLine);

private:
    struct Band {
        std::int64_t offset;
        std::int32_t top;
        std::int32_t width;
        std::int32_t height;
    };
    struct Canvas;
    void store(const Canvas& canvas, bool note);

    BinaryFile rows_;
    std::vector<Band> bands_;
    std::int32_t width_ = 1;
    std::int32_t height_ = 0;
    int leftOut_ = 0;
};

}  // namespace seamwell
