/*
 * Compares two versions of a file row by row, marking the grid cells that differ and keeping a
 * possibly reduced copy of each for display. compareVersions wraps each file in a FileRows, whose
 * constructor must settle the row layout and palette before readRow can yield colours. The two
 * sizes give one grid and one shrink for both pictures. Each row, from the bottom up, then goes to
 * keepRow, which samples it, and to markRow, which compares it at full size. A file that cannot be
 * shown takes part as an empty picture. The remaining functions turn the result into text and cell
 * positions.
 */
#include "convert/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "grout/conversion_error.h"
#include "grout/layout.h"
#include "grout/pixel_map.h"
#include "grout/source_format.h"

namespace seamwell {

namespace {

// One file read as a picture, a row at a time: its rows as the file stores
// them (bottom first), each turned into the view's pixels.
class FileRows {
public:
    // Leaves the object either shown, with layout, palette and shifts ready for readRow, or not
    // shown with width() and height() at 0. `file` is held by pointer, so it must outlive this
    // object.
    FileRows(GraphicsKind kind, Version version, BinaryFile& file, const std::string& name)
        : info_(kindInfo(kind)), version_(version), file_(&file) {
        if (!file.isOpen()) {
            // A missing file, or one not open without an error, is an ordinary case: problem_
            // stays empty, and the view can tell it from a file that failed to open.
            if (file.error() != ENOENT && file.error() != 0)
                problem_ = describeError({.fault = file.notRegular() || file.isLink()
                                                       ? ConversionFault::NotRegularFile
                                                       : ConversionFault::SourceUnreadable,
                                          .file = name,
                                          .systemError = file.error()});
            return;
        }
        format_ = readSourceFormat(file, file.length());
        ConversionFault fault = format_.fault;
        // Must come before the layout and palette are read, because for a compressed file it
        // repoints file_ and rewrites format_ to describe the expanded copy.
        if (fault == ConversionFault::None) fault = settle();
        // A read can fail without a fault being returned, so the error state is asked too, but a
        // fault already found is kept as the more exact reason.
        if (fault == ConversionFault::None && file_->error() != 0)
            fault = ConversionFault::ReadFailed;
        if (fault != ConversionFault::None) {
            problem_ = describeError({.fault = fault,
                                      .file = name,
                                      .systemError = file_->error(),
                                      .bitsPerPixel = format_.bitsPerPixel});
            return;
        }
        const ViewLayout& layout = viewLayout(info_, version_);
        // The mask panel counts as a stored panel but not as a viewed one: a 96-pixel row of 3
        // panels, one of them the mask, gives panels of 32 and a view 64 wide. Columns left over
        // by the division are not shown.
        panelWidth_ = format_.width / layout.panels;
        viewPanels_ = layout.panels - (layout.maskPanel ? 1 : 0);
        masked_ = layout.maskPanel;
        width_ = panelWidth_ * viewPanels_;
        height_ = format_.height;
        readPalette(*file_, format_, palette_);
        for (int c = 0; c < 3; ++c) shift_[c] = channelShift(format_.channelMask[c]);
        shown_ = width_ > 0 && height_ > 0;
        if (!shown_) problem_ = name + " holds no pixel to show";
    }

    bool shown() const { return shown_; }
    const std::string& problem() const { return problem_; }
    // Gives 0 unless shown, which keeps compareVersions from calling readRow on a file whose
    // layout was never settled.
    std::int32_t width() const { return shown_ ? width_ : 0; }
    std::int32_t height() const { return shown_ ? height_ : 0; }
    std::int32_t panelWidth() const { return panelWidth_; }

    // The view's pixels of file row `row` (0: the bottom one), `width()` of them.
    void readRow(std::int32_t row, std::uint32_t* out) {
        // Callers count from the bottom row, so a top-down file is read in reverse: with a height
        // of 32, row 0 is stored row 31.
        const std::int64_t stored = format_.topDown ? height_ - 1 - row : row;
        file_->seek(format_.pixelOffset + stored * format_.rowBytes);
        const unsigned char* bytes = file_->readSpan(static_cast<std::size_t>(format_.rowBytes));
        if (!masked_) {
            for (std::int32_t x = 0; x < width_; ++x) out[x] = colourAt(bytes, x);
            return;
        }
        // The mask panel follows the picture; a masked pixel shows the mask colour.
        for (std::int32_t x = 0; x < panelWidth_; ++x)
            out[x] = maskedAt(bytes, panelWidth_ + x) ? kMaskColour : colourAt(bytes, x);
        // Later panels lie one place further on in the file than in the view, since the mask sits
        // between: with 32-pixel panels, view column 32 comes from stored column 64.
        for (std::int32_t p = 1; p < viewPanels_; ++p)
            for (std::int32_t x = 0; x < panelWidth_; ++x)
                out[p * panelWidth_ + x] = colourAt(bytes, (p + 1) * panelWidth_ + x);
    }

private:
    // How the rows lie, as a conversion from this version reads them; a
    // compressed file is first written out as plain 8-bit rows, indexes kept.
    ConversionFault settle() {
        // The version being read plays the source, so its direction is the one that converts away
        // from it.
        const Direction from =
            version_ == Version::Normal ? Direction::Engrout : Direction::Degrout;
        const DestinationGeometry d =
            destinationGeometry(info_, from, format_.width, format_.height);
        const VersionGeometry own = versionGeometry(info_, version_, d.counts);
        SourceNeeds needs;
        needs.stageRows = own.height;
        // The geometry may have no rows, and this runs before the empty check further down, so the
        // division needs its own guard.
        needs.stageRowBytes = own.height > 0 ? own.pixelBytes / own.height : 0;
        needs.canonicalWidth = own.width > INT32_MAX ? -1 : static_cast<std::int32_t>(own.width);
        needs.copyBits = bitsPerPixelOf(version_);
        // A file of no whole tile or panel holds nothing a conversion reads,
        // however many empty rows its header claims.
        if (own.pixelBytes <= 0) return ConversionFault::NothingToConvert;
        if (format_.encoding == PixelEncoding::Rows) return settleRows(format_, needs);
        return expandCompressed();
    }

    ConversionFault expandCompressed() {
        SourceNeeds needs;
        needs.stageRows = format_.height;
        needs.stageRowBytes = format_.width;
        needs.canonicalWidth = format_.width;
        needs.copyBits = kGroutedBitsPerPixel;
        // The compressed file is described by its own width and height here, not by the kind's
        // geometry, so the copy keeps the full header size and the panel arithmetic still holds.
        if (ConversionFault fault = settleRows(format_, needs); fault != ConversionFault::None)
            return fault;
        std::uint32_t palette[256];
        readPalette(*file_, format_, palette);
        PixelMap identity;
        // Indexes must pass through unchanged because maskedAt tests the index itself in a palette
        // file; a remapped index 0 would alter the mask.
        mapIndexesToThemselves(identity, 256);
        expanded_ = BinaryFile::createScratch();
        if (!expanded_.isOpen()) return ConversionFault::ReadFailed;
        const CopyOutcome outcome =
            writeCanonicalCopy(*file_, format_, needs, palette, identity, &expanded_);
        if (outcome.fault != ConversionFault::None) return outcome.fault;
        if (expanded_.error() != 0) return ConversionFault::ReadFailed;
        // The copy's palette is the file's; its rows are plain, `width` bytes each.
        file_ = &expanded_;
        // format_ may change only now: writeCanonicalCopy needed it to describe the compressed
        // source, while readPalette and readRow from here on read the copy.
        format_.encoding = PixelEncoding::Rows;
        format_.bitsPerPixel = kGroutedBitsPerPixel;
        format_.topDown = false;
        format_.paletteOffset = kPaletteOffset;
        format_.paletteEntries = 256;
        format_.paletteEntryBytes = 4;
        format_.pixelOffset = kGroutedPixelOffset;
        format_.rowBytes = format_.width;
        return ConversionFault::None;
    }

    // The top 8 bits of a colour field (a contiguous mask of 8 bits or more).
    static int channelShift(std::uint32_t mask) {
        // A zero mask has no set bit for the loop below to stop at.
        if (mask == 0) return 0;
        // Finds the highest set bit and drops 7 to line up eight bits: mask 0x00FF0000 has top bit
        // 23 and gives 16, while the 10-bit mask 0x3FF00000 has top bit 29 and gives 22, losing
        // its two lowest bits.
        int top = 31;
        while ((mask >> top & 1u) == 0) --top;
        return top - 7;
    }

    std::uint32_t valueAt(const unsigned char* bytes, std::int32_t x) const {
        const int bits = format_.bitsPerPixel;
        if (bits == 8) return bytes[x];
        // The left pixel of a pair is in the high half of the byte: x = 5 reads the low half of
        // byte 2.
        if (bits == 4) return (x & 1) == 0 ? bytes[x / 2] >> 4 : bytes[x / 2] & 0x0F;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        if (bits == 1) return static_cast<std::uint32_t>(bytes[x / 8] >> (7 - x % 8)) & 1u;
        // Other depths take whole bytes per pixel, lowest byte first, so 24 bits combine three
        // bytes into one value for the channel shifts.
        std::uint32_t value = 0;
        const int size = bits / 8;
        for (int b = 0; b < size; ++b) value |= std::uint32_t{bytes[x * size + b]} << (8 * b);
        return value;
    }

    std::uint32_t colourAt(const unsigned char* bytes, std::int32_t x) const {
        const std::uint32_t value = valueAt(bytes, x);
        // Comparison works on colours, so two different indexes with the same palette colour count
        // as equal. The mask with 0xFF keeps the index inside the 256 entries.
        if (!format_.truecolour()) return colourOf(palette_[value & 0xFF]);
        std::uint32_t colour = 0;
        for (int c = 0; c < 3; ++c) colour = colour << 8 | ((value >> shift_[c]) & 0xFFu);
        return colour;
    }

    // A mask pixel masks where it is not 0: its index, or black in a truecolour file.
    bool maskedAt(const unsigned char* bytes, std::int32_t x) const {
        // The index decides, not its colour: a nonzero index masks even where its palette entry is
        // black.
        if (!format_.truecolour()) return valueAt(bytes, x) != 0;
        return colourAt(bytes, x) != 0;
    }

    const KindInfo& info_;
    Version version_;
    BinaryFile* file_;
    // Once a compressed file is expanded, file_ points at this member, so copying or moving the
    // object would leave the new one pointing into the old.
    BinaryFile expanded_;
    SourceFormat format_;
    std::uint32_t palette_[256]{};
    int shift_[3]{};
    std::int32_t panelWidth_ = 0;
    std::int32_t viewPanels_ = 0;
    bool masked_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool shown_ = false;
    std::string problem_;
};

// The smallest whole shrink that keeps a `width` x `height` picture within kMaxPicturePixels.
std::int32_t shrinkFor(std::int64_t width, std::int64_t height) {
    std::int32_t shrink = 1;
    // Sizes round up as in startPicture, so the limit holds for what is really kept: 8192 x 8192
    // stops at shrink 4, where 2048 x 2048 exactly meets it. The 64-bit operands keep the product
    // from overflowing.
    while (((width + shrink - 1) / shrink) * ((height + shrink - 1) / shrink) > kMaxPicturePixels)
        ++shrink;
    return shrink;
}

void startPicture(Picture& picture, const FileRows& rows, std::int32_t shrink) {
    picture.shown = rows.shown();
    picture.problem = rows.problem();
    picture.width = rows.width();
    picture.height = rows.height();
    picture.shrink = shrink;
    // Rounding up counts the sample at column 0: width 10 at shrink 4 keeps 3 columns, 0, 4 and 8,
    // and the last sample stays inside the row.
    picture.keptWidth = (picture.width + shrink - 1) / shrink;
    picture.keptHeight = (picture.height + shrink - 1) / shrink;
    picture.pixels.assign(placeOf(0, picture.keptHeight, picture.keptWidth), 0);
}

// Keeps the file row `row` of `picture` where the shrink keeps it.
void keepRow(Picture& picture, std::int32_t row, const std::uint32_t* pixels) {
    // Samples are counted from the top, as the kept rows are stored: with height 10 and shrink 4,
    // file row 5 is 4 from the top and becomes kept row 1.
    const std::int32_t fromTop = picture.height - 1 - row;
    if (fromTop % picture.shrink != 0) return;
    std::uint32_t* kept =
        picture.pixels.data() + placeOf(0, fromTop / picture.shrink, picture.keptWidth);
    for (std::int32_t x = 0; x < picture.keptWidth; ++x) kept[x] = pixels[x * picture.shrink];
}

CellGrid gridFor(const KindInfo& info, Version version, const FileRows& before,
                 const FileRows& after) {
    const ViewLayout& layout = viewLayout(info, version);
    const std::int32_t width = std::max(before.width(), after.width());
    const std::int32_t height = std::max(before.height(), after.height());
    CellGrid grid;
    // A layout cell size of 0 stands for a whole panel here, and for the whole height below. The
    // floor of 1 avoids dividing by zero when neither picture is shown.
    grid.cellWidth = layout.cellWidth != 0
                         ? layout.cellWidth
                         : std::max(1, std::max(before.panelWidth(), after.panelWidth()));
    grid.cellHeight = layout.cellHeight != 0 ? layout.cellHeight : std::max(1, height);
    // Rounds up so a partial cell at the edge is still compared: width 40 with cells of 16 gives 3
    // across.
    grid.across = (width + grid.cellWidth - 1) / grid.cellWidth;
    grid.down = (height + grid.cellHeight - 1) / grid.cellHeight;
    return grid;
}

// Marks the cells of file row `row` where the two rows differ; a pixel only
// one of them has differs.
void markRow(ChangePicture& change, std::int32_t row, const std::uint32_t* before,
             std::int32_t beforeWidth, const std::uint32_t* after, std::int32_t afterWidth) {
    const std::int32_t width = std::max(beforeWidth, afterWidth);
    const std::int32_t common = std::min(beforeWidth, afterWidth);
    // Equal rows of equal width mark nothing, so the pixel loop can be skipped.
    if (common == width &&
        std::memcmp(before, after, sizeof(std::uint32_t) * placeOf(width, 0, 0)) == 0)
        return;
    std::uint8_t* cells =
        change.changed.data() + placeOf(0, row / change.grid.cellHeight, change.grid.across);
    // The bound is tested first, so the shorter row is never read past its end.
    for (std::int32_t x = 0; x < width; ++x)
        if (x >= common || before[x] != after[x]) cells[x / change.grid.cellWidth] = 1;
}

}  // namespace

// Both files are read as the same kind and version, which lets one grid fit both. Each file's
// position moves as its rows are read.
ChangePicture compareVersions(GraphicsKind kind, Version version, BinaryFile& before,
                              const std::string& beforeName, BinaryFile& after,
                              const std::string& afterName) {
    FileRows beforeRows(kind, version, before, beforeName);
    FileRows afterRows(kind, version, after, afterName);
    ChangePicture change;
    change.kind = kind;
    change.version = version;
    change.grid = gridFor(kindInfo(kind), version, beforeRows, afterRows);
    change.changed.assign(placeOf(0, change.grid.down, change.grid.across), 0);
    // One shrink from the larger width and height, so both pictures are kept at the same scale and
    // each stays within the limit.
    const std::int32_t shrink = shrinkFor(std::max(beforeRows.width(), afterRows.width()),
                                          std::max(beforeRows.height(), afterRows.height()));
    startPicture(change.before, beforeRows, shrink);
    startPicture(change.after, afterRows, shrink);
    // One row buffer per file, reused throughout, so full-size pixels are never held for more than
    // a row.
    std::vector<std::uint32_t> beforeRow(placeOf(beforeRows.width(), 0, 0));
    std::vector<std::uint32_t> afterRow(placeOf(afterRows.width(), 0, 0));
    const std::int32_t height = std::max(beforeRows.height(), afterRows.height());
    for (std::int32_t row = 0; row < height; ++row) {
        const bool inBefore = row < beforeRows.height();
        const bool inAfter = row < afterRows.height();
        if (inBefore) {
            beforeRows.readRow(row, beforeRow.data());
            keepRow(change.before, row, beforeRow.data());
        }
        if (inAfter) {
            afterRows.readRow(row, afterRow.data());
            keepRow(change.after, row, afterRow.data());
        }
        // A width of 0 stands for a row beyond a picture's height: the buffer still holds that
        // picture's last row, and this keeps it from being compared.
        markRow(change, row, beforeRow.data(), inBefore ? beforeRows.width() : 0, afterRow.data(),
                inAfter ? afterRows.width() : 0);
    }
    // Counted from full-size marks, so a change that falls between the kept pixels still counts.
    change.changedCount =
        static_cast<std::int32_t>(std::count(change.changed.begin(), change.changed.end(), 1));
    return change;
}

// The paths double as the names used in a picture's problem text.
ChangePicture compareVersionFiles(GraphicsKind kind, Version version, const std::string& beforePath,
                                  const std::string& afterPath) {
    BinaryFile before = BinaryFile::openForRead(beforePath);
    BinaryFile after = BinaryFile::openForRead(afterPath);
    return compareVersions(kind, version, before, beforePath, after, afterPath);
}

std::string changeCountLine(const ChangePicture& change) {
    const std::int64_t cells = std::int64_t{change.grid.across} * change.grid.down;
    std::string noun = kindInfo(change.kind).cellNoun;
    // Dropping the last letter relies on the kind table's noun being a plural in "s".
    if (cells == 1) noun.pop_back();  // "1 of 1 tile"
    return std::to_string(change.changedCount) + " of " + std::to_string(cells) + " " + noun +
           " changed";
}

std::string shrinkLine(const ChangePicture& change) {
    const std::int32_t shrink = std::max(change.before.shrink, change.after.shrink);
    if (shrink <= 1) return {};
    return "shown at 1:" + std::to_string(shrink) + " (too large to show whole)";
}

// Turns rows counted from the bottom into y from the top, clipping at the top edge: with height 40
// and cells of 16, row 0 has y 24 and row 2 has y 0 with height 8. A row wholly above a shorter
// picture gets height 0. The width is not clipped, so the last column may reach past the right
// edge.
CellRect cellRect(const CellGrid& grid, std::int32_t pictureHeight, std::int32_t column,
                  std::int32_t row) {
    const std::int32_t bottom = pictureHeight - row * grid.cellHeight;
    const std::int32_t top = std::max(0, bottom - grid.cellHeight);
    return {.x = column * grid.cellWidth,
            .y = top,
            .width = grid.cellWidth,
            .height = std::max(0, bottom - top)};
}

}  // namespace seamwell
