/*
 * Draws each change as a band of text and two pictures, and stacks the bands into one PNG. A band
 * is drawn whole on a Canvas in memory, then store() appends its pixels to the scratch file and
 * records its offset, top and size. When the PNG is written, row() finds the band under a given y
 * and reads just that row back, filling the rest with background. Since write() may add a closing
 * note and fixes the final size, it comes after the last add().
 */
#include "sync/change_sheet.h"

#include <algorithm>

#include "platform/system_error.h"
#include "sync/pixel_font.h"
#include "sync/result_log.h"

namespace seamwell {

namespace {

constexpr std::int32_t kTextScale = 2;
constexpr std::int32_t kMargin = 8;
constexpr std::int32_t kGap = 16;
// Three blank glyph rows separate the lines; they are scaled with the text.
constexpr std::int32_t kLineHeight = (kGlyphHeight + 3) * kTextScale;
constexpr std::int32_t kAdvance = (kGlyphWidth + 1) * kTextScale;
// A picture that cannot be shown takes this much room.
constexpr std::int32_t kPlaceholderSide = 64;

// Counts one advance for each char, just as Canvas::text moves on, so a width measured here
// matches what is drawn. It includes the blank column after the last glyph.
std::int32_t textWidth(const std::string& text) {
    return static_cast<std::int32_t>(text.size()) * kAdvance;
}

// Rounds up so that the last sampled pixel is counted: 5 pixels with `down` 2 give 3 (pixels 0, 2
// and 4), and 32 pixels with `up` 4 give 128.
std::int32_t scaled(std::int32_t kept, const SheetScale& scale) {
    return (kept + scale.down - 1) / scale.down * scale.up;
}

}  // namespace

// One of the two factors is always 1. With the defaults, a side of 32 gives `up` 128 / 32 = 4, a
// side of 300 gives 0 raised to 1, and a side of 1000 gives `down` (1000 + 511) / 512 = 2, drawn
// 500 wide. An empty picture counts as side 1, which keeps the division from meeting zero.
SheetScale sheetScaleFor(std::int32_t width, std::int32_t height, std::int32_t box,
                         std::int32_t most) {
    const std::int32_t side = std::max({width, height, std::int32_t{1}});
    if (side > most) return {.up = 1, .down = (side + most - 1) / most};
    return {.up = std::clamp(box / side, std::int32_t{1}, std::int32_t{8}), .down = 1};
}

// One band drawn in memory, RGB, before it goes to the scratch file.
struct ChangeSheet::Canvas {
    std::int32_t width;
    std::int32_t height;
    std::vector<unsigned char> rgb;

    // The place of the first pixel after the last row equals the number of pixels, here times
    // three bytes.
    Canvas(std::int32_t w, std::int32_t h) : width(w), height(h), rgb(placeOf(0, h, w) * 3) {
        fill(0, 0, w, h, kSheetBackground);
    }

    // Pixels outside the canvas are dropped, so fill, text and picture need no bounds checks of
    // their own.
    void put(std::int32_t x, std::int32_t y, std::uint32_t colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        unsigned char* p = rgb.data() + placeOf(x, y, width) * 3;
        p[0] = static_cast<unsigned char>(colour >> 16);
        p[1] = static_cast<unsigned char>(colour >> 8);
        p[2] = static_cast<unsigned char>(colour);
    }
    void fill(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              std::uint32_t colour) {
        for (std::int32_t j = y; j < y + h; ++j)
            for (std::int32_t i = x; i < x + w; ++i) put(i, j, colour);
    }
    void text(std::int32_t x, std::int32_t y, const std::string& line) {
        for (const char c : line) {
            // The leftmost column of a glyph is the highest of its kGlyphWidth bits. Only set bits
            // are painted, each as a square of kTextScale pixels, and the background shows through
            // the rest.
            const Glyph& glyph = glyphOf(c);
            for (std::int32_t row = 0; row < kGlyphHeight; ++row)
                for (std::int32_t column = 0; column < kGlyphWidth; ++column)
                    if ((glyph.rows[row] >> (kGlyphWidth - 1 - column) & 1) != 0)
                        fill(x + column * kTextScale, y + row * kTextScale, kTextScale, kTextScale,
                             kSheetText);
            x += kAdvance;
        }
    }
    // The picture at (x, y), scaled; its changed cells outlined.
    void picture(std::int32_t x, std::int32_t y, const Picture& p, const ChangePicture& change,
                 const SheetScale& scale) {
        if (!p.shown) {
            fill(x, y, kPlaceholderSide, kPlaceholderSide, kNoPictureFill);
            return;
        }
        // Dividing by `up` repeats a pixel and multiplying by `down` skips some: with `up` 4,
        // columns 0 to 3 all show pixel 0; with `down` 2, column 3 shows pixel 6. Because scaled()
        // rounds up and no further, the sampled place stays inside the kept picture.
        const std::int32_t w = scaled(p.keptWidth, scale);
        const std::int32_t h = scaled(p.keptHeight, scale);
        for (std::int32_t j = 0; j < h; ++j)
            for (std::int32_t i = 0; i < w; ++i)
                put(x + i, y + j, p.at(i / scale.up * scale.down, j / scale.up * scale.down));
        // The thicker outline is used only where pixels are enlarged at least three times; on
        // smaller pictures it would hide too much of the cell.
        const std::int32_t line = scale.up >= 3 ? 2 : 1;
        for (std::int32_t row = 0; row < change.grid.down; ++row)
            for (std::int32_t column = 0; column < change.grid.across; ++column) {
                if (!change.cellChanged(column, row)) continue;
                // The rectangle depends on this picture's own height, so one cell can lie at
                // different places before and after when the heights differ.
                const CellRect cell = cellRect(change.grid, p.height, column, row);
                // Full-size pixels to kept ones to drawn ones, rounded outward.
                const auto drawn = [&](std::int32_t full, bool end) {
                    const std::int32_t kept =
                        end ? (full + p.shrink - 1) / p.shrink : full / p.shrink;
                    return end ? (kept * scale.up + scale.down - 1) / scale.down
                               : kept * scale.up / scale.down;
                };
                const std::int32_t x0 = drawn(cell.x, false);
                const std::int32_t x1 = std::min(w, drawn(cell.x + cell.width, true));
                const std::int32_t y0 = drawn(cell.y, false);
                const std::int32_t y1 = std::min(h, drawn(cell.y + cell.height, true));
                // A cell beyond this picture's edge has its end clamped below its start, as can
                // happen when the other picture is larger; it gets no outline.
                if (x1 <= x0 || y1 <= y0) continue;
                fill(x + x0, y + y0, x1 - x0, line, kChangedOutline);
                fill(x + x0, y + y1 - line, x1 - x0, line, kChangedOutline);
                fill(x + x0, y + y0, line, y1 - y0, kChangedOutline);
                fill(x + x1 - line, y + y0, line, y1 - y0, kChangedOutline);
            }
    }
};

// The bands of thousands of files may take hundreds of megabytes: on disk.
ChangeSheet::ChangeSheet()
    : rows_(BinaryFile::createScratch(BinaryFile::kDefaultBufferSize, true)) {}

void ChangeSheet::store(const Canvas& canvas, bool note) {
    // Room is kept for the note that says how many were left out.
    const std::int64_t room = kMaxPngSide - (note ? 0 : 2 * kMargin + kLineHeight);
    // The sum is taken in 64 bits so that it cannot overflow. Each band is tested by itself: after
    // a tall one is left out, a shorter one may still fit.
    if (static_cast<std::int64_t>(height_) + canvas.height > room) {
        ++leftOut_;
        return;
    }
    // Bands are appended, and the seek is needed because row() moves the position in the same
    // file. An error here is not tested at once; write() asks rows_.error() before it makes the
    // PNG.
    const std::int64_t offset = rows_.length();
    rows_.seek(offset);
    const std::size_t bytes = canvas.rgb.size();
    unsigned char* span = rows_.writeSpan(bytes);
    std::copy(canvas.rgb.begin(), canvas.rgb.end(), span);
    // Each top is the height so far, so `bands_` stays sorted by top and without gaps, which the
    // search in row() relies on. Bands keep their own width; only `width_` grows to the widest.
    bands_.push_back(
        {.offset = offset, .top = height_, .width = canvas.width, .height = canvas.height});
    width_ = std::max(width_, canvas.width);
    height_ += canvas.height;
}

void ChangeSheet::add(const FileChange& change) {
    const ChangePicture& p = change.picture;
    // Both pictures share one scale, taken from the larger of them on each axis, so a difference
    // in size stays visible in the band.
    const SheetScale scale = sheetScaleFor(std::max(p.before.keptWidth, p.after.keptWidth),
                                           std::max(p.before.keptHeight, p.after.keptHeight));
    const auto side = [&](const Picture& picture, bool across) {
        if (!picture.shown) return kPlaceholderSide;
        return scaled(across ? picture.keptWidth : picture.keptHeight, scale);
    };
    const std::int32_t pictureWidth = std::max(side(p.before, true), side(p.after, true));
    const std::int32_t pictureHeight = std::max(side(p.before, false), side(p.after, false));
    // A problem takes the place of the counts, since there is no new picture to count changes
    // against.
    std::string counts = change.problem.empty() ? changeCountLine(p) : change.problem;
    if (const std::string shrunk = shrinkLine(p); !shrunk.empty()) counts += "; " + shrunk;
    const std::string name = printableText(change.name);
    const std::string beforeLabel =
        p.before.shown ? "before"
                       : (p.before.problem.empty() ? "before: none" : "before: unreadable");
    const std::string afterLabel = p.after.shown ? "after" : "after: none";
    // The second column starts after the wider of picture and label, so a long label over a narrow
    // picture does not run into it.
    const std::int32_t afterX = kMargin + std::max(pictureWidth, textWidth(beforeLabel)) + kGap;
    const std::int32_t width = std::max({afterX + std::max(pictureWidth, textWidth(afterLabel)),
                                         textWidth(name) + kMargin, textWidth(counts) + kMargin}) +
                               kMargin;
    const std::int32_t height = 2 * kMargin + 3 * kLineHeight + pictureHeight;
    Canvas canvas(width, height);
    canvas.text(kMargin, kMargin, name);
    canvas.text(kMargin, kMargin + kLineHeight, counts);
    canvas.text(kMargin, kMargin + 2 * kLineHeight, beforeLabel);
    canvas.text(afterX, kMargin + 2 * kLineHeight, afterLabel);
    const std::int32_t top = kMargin + 3 * kLineHeight;
    canvas.picture(kMargin, top, p.before, p, scale);
    canvas.picture(afterX, top, p.after, p, scale);
    store(canvas, false);
}

void ChangeSheet::addNote(const std::string& text) {
    const std::string line = printableText(text);
    Canvas canvas(2 * kMargin + textWidth(line), 2 * kMargin + kLineHeight);
    canvas.text(kMargin, kMargin, line);
    store(canvas, true);
}

// `rgb` must have room for 3 * width() bytes. All of it is set to background first, as the band
// may be narrower than the sheet.
void ChangeSheet::row(std::int32_t y, unsigned char* rgb) {
    const std::int32_t w = width();
    for (std::int32_t x = 0; x < w; ++x) {
        rgb[3 * x] = static_cast<unsigned char>(kSheetBackground >> 16);
        rgb[3 * x + 1] = static_cast<unsigned char>(kSheetBackground >> 8);
        rgb[3 * x + 2] = static_cast<unsigned char>(kSheetBackground);
    }
    // Finds the first band that starts below y; the one before it is the candidate. With tops 0,
    // 100 and 250, y = 100 stops at 250 and steps back to 100.
    const auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                                       [](std::int32_t row, const Band& b) { return row < b.top; });
    if (band == bands_.begin()) return;
    const Band& b = *std::prev(band);
    if (y >= b.top + b.height) return;
    rows_.seek(b.offset + std::int64_t{y - b.top} * b.width * 3);
    const std::size_t bytes = placeOf(b.width, 0, 0) * 3;
    const unsigned char* from = rows_.readSpan(bytes);
    std::copy(from, from + bytes, rgb);
}

PngError ChangeSheet::write(const std::string& path, const std::string& emptyLine) {
    if (!rows_.isOpen()) return {.systemError = rows_.error(), .failed = true};
    // The empty line is added only if nothing was offered at all; when every band was left out,
    // the note about them serves instead.
    if (bands_.empty() && leftOut_ == 0) addNote(emptyLine);
    if (leftOut_ > 0) {
        const int left = leftOut_;
        // The count is cleared before its note is stored, so a later write() does not add the same
        // note again, and leftOut() reads 0 from here on.
        leftOut_ = 0;
        addNote(std::to_string(left) +
                (left == 1 ? " more file not shown" : " more files not shown"));
    }
    if (rows_.error() != 0) return {.systemError = rows_.error(), .failed = true};
    return writePng(path, width(), height(),
                    [this](std::int32_t y, unsigned char* rgb) { row(y, rgb); });
}

}  // namespace seamwell
