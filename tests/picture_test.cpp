#include "convert/picture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "convert/frame.h"
#include "grout/layout.h"
#include "kind_fixture.h"
#include "pair_state.h"
#include "platform/system_error.h"
#include "sync/change_sheet.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::KindDirection;

// The destination a conversion of a sample source of `c` writes, in `folder`.
std::string convertedSample(const test::TestFolder& folder, const KindDirection& c) {
    folder.write(test::sourceNameOf(c), test::kindSource(c, test::sampleCounts(c.kind), 7));
    const ConversionResult result =
        convertNamedPair(c.kind, c.direction, test::normalNameOf(c.kind),
                         "G" + test::normalNameOf(c.kind), {.folder = folder.path()});
    EXPECT_TRUE(result.ok()) << describeError(result.error);
    return test::destinationNameOf(c);
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// The index of Seamwell's own file `bytes` at pixel `x` of its second stored
// row, and setting it; a 4-bit file's left pixel is the high nibble.
struct OwnPixels {
    Bytes& bytes;
    std::size_t offset = bytes[28] == 8 ? kGroutedPixelOffset : kNormalPixelOffset;
    std::size_t rowBytes = (bytes.size() - offset) / le32(bytes, 22);
    bool eight = bytes[28] == 8;

    std::size_t at(std::size_t x) const { return offset + rowBytes + (eight ? x : x / 2); }
    unsigned get(std::size_t x) const {
        const unsigned b = bytes[at(x)];
        return eight ? b : (x % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    void set(std::size_t x, unsigned value) {
        unsigned char& b = bytes[at(x)];
        if (eight)
            b = static_cast<unsigned char>(value);
        else
            b = static_cast<unsigned char>(x % 2 == 0 ? (b & 0x0F) | value << 4
                                                      : (b & 0xF0) | value);
    }
    std::uint32_t colour(unsigned index) const { return le32(bytes, 54 + 4 * index) & 0xFFFFFF; }
};

// One pixel of the first cell changed so that its view shows it: a colour
// index of another colour, or in a normal masked file, its mask flipped.
Bytes withOnePixelChanged(Bytes bytes, const KindInfo& info, Version version) {
    OwnPixels pixels{bytes};
    const ViewLayout& layout = viewLayout(info, version);
    if (layout.maskPanel) {
        const std::size_t mask = le32(bytes, 18) / static_cast<std::size_t>(layout.panels) + 1;
        pixels.set(mask, pixels.get(mask) == 0 ? 15 : 0);
        return bytes;
    }
    const unsigned old = pixels.get(1);
    for (unsigned index = 0; index < 16; ++index)
        if (pixels.colour(index) != pixels.colour(old & 0x0F) || (old > 15 && index != old)) {
            pixels.set(1, index);
            return bytes;
        }
    ADD_FAILURE() << "the sample's palette holds one colour";
    return bytes;
}

class PictureOfKind : public ::testing::TestWithParam<KindDirection> {};

// An untouched file outlines no cell; an edit of one pixel outlines exactly
// the cell that holds it, in every kind and either version.
TEST_P(PictureOfKind, OnePixelEditOutlinesExactlyItsCellAndNoEditNone) {
    const KindDirection c = GetParam();
    test::TestFolder folder;
    const std::string name = convertedSample(folder, c);
    const Version version = destinationVersion(c.direction);
    const KindInfo& info = kindInfo(c.kind);

    const ChangePicture same =
        compareVersionFiles(c.kind, version, folder.pathOf(name), folder.pathOf(name));
    ASSERT_TRUE(same.before.shown) << same.before.problem;
    EXPECT_EQ(same.changedCount, 0);
    EXPECT_GT(same.grid.across * same.grid.down, 0);
    EXPECT_TRUE(changeCountLine(same).starts_with(
        "0 of " + std::to_string(same.grid.across * same.grid.down) + " "))
        << changeCountLine(same);
    // The mask merged: a view is as wide as the grouted version's panels.
    const ViewLayout& layout = viewLayout(info, version);
    const std::int32_t panelWidth = static_cast<std::int32_t>(
        le32(folder.read(name), 18) / static_cast<std::uint32_t>(layout.panels));
    EXPECT_EQ(same.after.width, panelWidth * (layout.panels - (layout.maskPanel ? 1 : 0)));

    folder.write("edited.bmp", withOnePixelChanged(folder.read(name), info, version));
    const ChangePicture edited =
        compareVersionFiles(c.kind, version, folder.pathOf(name), folder.pathOf("edited.bmp"));
    EXPECT_EQ(edited.changedCount, 1) << changeCountLine(edited);
    EXPECT_TRUE(edited.cellChanged(0, 0));
}

// The count line names its cells in the singular only where there is one.
TEST(PictureCount, SaysHowManyCellsOfHowManyChanged) {
    struct Row {
        GraphicsKind kind;
        CellGrid grid;
        std::int32_t changed;
        const char* line;
    };
    for (const Row& row :
         {Row{GraphicsKind::UnmaskedTiles16, {.across = 16, .down = 4}, 3, "3 of 64 tiles changed"},
          Row{GraphicsKind::MaskedTiles8, {.across = 1, .down = 1}, 1, "1 of 1 tile changed"},
          Row{GraphicsKind::SpriteSheet, {.across = 1, .down = 1}, 0, "0 of 1 panel changed"},
          Row{GraphicsKind::MaskedBitmap, {.across = 2, .down = 1}, 2, "2 of 2 panels changed"}}) {
        ChangePicture change;
        change.kind = row.kind;
        change.grid = row.grid;
        change.changedCount = row.changed;
        EXPECT_EQ(changeCountLine(change), row.line);
    }
}

// Against no file at all (a destination the pass creates), every cell is new.
TEST_P(PictureOfKind, ANewFileChangesEveryCell) {
    const KindDirection c = GetParam();
    test::TestFolder folder;
    const std::string name = convertedSample(folder, c);
    const ChangePicture created = compareVersionFiles(
        c.kind, destinationVersion(c.direction), folder.pathOf("missing.bmp"), folder.pathOf(name));
    EXPECT_FALSE(created.before.shown);
    EXPECT_TRUE(created.before.problem.empty()) << created.before.problem;
    EXPECT_EQ(created.changedCount, created.grid.across * created.grid.down);
}

// What a dry run shows as "after" is what the conversion then writes, byte
// for byte, and making it leaves the folder as it was, names, bytes and dates.
TEST_P(PictureOfKind, APreviewIsTheConversionAndLeavesTheFolderAsItWas) {
    const KindDirection c = GetParam();
    test::TestFolder folder;
    folder.write(test::sourceNameOf(c), test::kindSource(c, test::sampleCounts(c.kind), 3),
                 1700000500);
    // An older destination, to be replaced.
    const KindDirection back{
        c.kind, c.direction == Direction::Engrout ? Direction::Degrout : Direction::Engrout};
    folder.write(test::destinationNameOf(c), test::kindSource(back, test::sampleCounts(c.kind), 4),
                 1700000000);
    const auto look = [&folder] {
        std::vector<std::pair<Bytes, std::int64_t>> files;
        for (const std::string& name : folder.names())
            files.emplace_back(folder.read(name), folder.modified(name));
        return std::make_pair(folder.names(), files);
    };
    const auto before = look();
    const PairPaths paths =
        pairPaths(folder.path(), test::normalNameOf(c.kind), "G" + test::normalNameOf(c.kind));
    BinaryFile preview = BinaryFile::createScratch();
    ASSERT_TRUE(preview.isOpen());
    const ConversionError error = previewConversion(
        c.kind, c.direction, paths, pairStatesNow(paths), {.folder = folder.path()}, preview);
    ASSERT_TRUE(error.ok()) << describeError(error);
    EXPECT_EQ(look(), before);

    const std::int64_t length = preview.length();
    preview.seek(0);
    const unsigned char* bytes = preview.readSpan(static_cast<std::size_t>(length));
    const Bytes previewed(bytes, bytes + length);
    ASSERT_TRUE(
        convertPair(c.kind, c.direction, paths, pairStatesNow(paths), {.folder = folder.path()})
            .ok());
    EXPECT_EQ(previewed, folder.read(test::destinationNameOf(c)));
}

// A file read back for a picture may be anything: with any byte of its
// headers and palette set to 0xFF or 0, it is shown, or says why not, and
// its picture stays within its bounds.
TEST_P(PictureOfKind, ADamagedHeaderIsShownOrSaysWhy) {
    const KindDirection c = GetParam();
    test::TestFolder folder;
    const std::string name = convertedSample(folder, c);
    const Bytes good = folder.read(name);
    const Version version = destinationVersion(c.direction);
    const std::size_t headers = std::min<std::size_t>(good.size(), 130);
    for (std::size_t at = 0; at < headers; ++at)
        for (const std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
            Bytes damaged = good;
            damaged[at] = value;
            folder.write("damaged.bmp", damaged);
            const ChangePicture change = compareVersionFiles(c.kind, version, folder.pathOf(name),
                                                             folder.pathOf("damaged.bmp"));
            EXPECT_TRUE(change.after.shown || !change.after.problem.empty()) << at;
            EXPECT_EQ(change.after.pixels.size(),
                      placeOf(0, change.after.keptHeight, change.after.keptWidth))
                << at;
            EXPECT_LE(std::int64_t{change.after.keptWidth} * change.after.keptHeight,
                      kMaxPicturePixels);
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureOfKind, ::testing::ValuesIn(test::convertibleKinds()),
                         [](const auto& row) { return test::caseName(row.param); });

// A header claiming hundreds of millions of rows that hold no whole panel
// (rows of no byte, so that the short file does not give it away) shows
// nothing, at once, instead of walking every row.
TEST(Picture, RowsOfNoWholePanelShowNothingHoweverManyTheHeaderClaims) {
    test::TestFolder folder;
    Bytes file = test::normalBmp(2, 1, [](int, int) { return 0; });
    file.resize(kNormalPixelOffset);
    const std::uint32_t rows = 0x32000001;
    for (std::size_t i = 0; i < 4; ++i) file[22 + i] = static_cast<std::uint8_t>(rows >> (8 * i));
    folder.write("claims.bmp", file);
    const ChangePicture change = compareVersionFiles(GraphicsKind::MaskedBitmap, Version::Normal,
                                                     {}, folder.pathOf("claims.bmp"));
    EXPECT_FALSE(change.after.shown);
    EXPECT_FALSE(change.after.problem.empty());
}

// A sheet too large to keep whole is kept at a whole fraction, and says so.
TEST(Picture, ALargeSheetIsKeptShrunkAndSaysSo) {
    test::TestFolder folder;
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    // 3000 x 2000 pixels of 16x16 tiles: more than 2048 x 2048 at full size.
    folder.write(test::sourceNameOf(c), test::kindSource(c, {.across = 188, .down = 125}, 5));
    const ChangePicture change = compareVersionFiles(
        c.kind, Version::Normal, folder.pathOf("none.bmp"), folder.pathOf(test::sourceNameOf(c)));
    EXPECT_EQ(change.after.shrink, 2);
    EXPECT_LE(std::int64_t{change.after.keptWidth} * change.after.keptHeight, kMaxPicturePixels);
    EXPECT_EQ(shrinkLine(change), "shown at 1:2 (too large to show whole)");
    EXPECT_EQ(change.changedCount, 188 * 125);
}

// The sheet's PNG, read back by Pillow, holds exactly the rows drawn.
TEST(ChangeSheet, ItsPngReadsBackPixelForPixel) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    test::TestFolder folder;
    const KindDirection c{GraphicsKind::MaskedTiles16, Direction::Engrout};
    const std::string name = convertedSample(folder, c);
    folder.write("edited.bmp",
                 withOnePixelChanged(folder.read(name), kindInfo(c.kind), Version::Grouted));
    ChangeSheet sheet;
    sheet.add({.name = name,
               .problem = {},
               .picture = compareVersionFiles(c.kind, Version::Grouted, folder.pathOf(name),
                                              folder.pathOf("edited.bmp"))});
    sheet.addNote("and a note");
    const std::string png = folder.pathOf("sheet.png");
    ASSERT_TRUE(sheet.write(png, "nothing").ok());
    {
        std::ofstream raw(folder.pathOf("sheet.rgb"), std::ios::binary);
        std::vector<unsigned char> row(static_cast<std::size_t>(sheet.width()) * 3);
        for (std::int32_t y = 0; y < sheet.height(); ++y) {
            sheet.row(y, row.data());
            raw.write(reinterpret_cast<const char*>(row.data()),
                      static_cast<std::streamsize>(row.size()));
        }
    }
    const std::string check =
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "ok = im.mode == \"RGB\" and im.size == (" +
        std::to_string(sheet.width()) + ", " + std::to_string(sheet.height()) +
        ") and im.tobytes() == open(sys.argv[2], \"rb\").read(); sys.exit(0 if ok else 1)' " + png +
        " " + folder.pathOf("sheet.rgb");
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// A PNG that cannot be written says why.
TEST(ChangeSheet, APngThatCannotBeWrittenSaysWhy) {
    ChangeSheet sheet;
    const PngError error = sheet.write("/nonexistent-folder/sheet.png", "nothing");
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(pngErrorText(error), systemErrorText(ENOENT));
}

}  // namespace
}  // namespace seamwell
