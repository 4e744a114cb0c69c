// Files as paint programs save them: every BMP variant a mainstream editor
// writes converts to exactly the bytes its canonical twin gives; a source
// that cannot be read right is refused with both files untouched; a palette
// its editor re-sorted is mapped back; names are found whatever their case.
#include <algorithm>
#include <cerrno>
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bmp_variants.h"
#include "convert/frame.h"
#include "grout/layout.h"
#include "kind_fixture.h"
#include "stale_pair.h"
#include "sync/pair_lines.h"
#include "sync/sync_pass.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::KindDirection;
using test::Picture;
using test::TestFolder;
using test::VariantOptions;

using test::kNewDate;
using test::kOldDate;

bool grouted(const KindDirection& c) {
    return c.direction == Direction::Degrout;
}

// The kind's sample source as a picture, with the stretches an RLE stream
// leaves out: an empty row (a delta up), a row whose right half is empty (an
// early end of line), a gap inside a row (a delta right) and an empty last
// row (an early end of bitmap).
Picture samplePicture(const KindDirection& c) {
    Picture p = test::readPicture(test::kindSource(c, test::sampleCounts(c.kind), 7));
    auto clear = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
        for (std::int32_t x = from; x < std::min(to, p.width); ++x) p.at(x, row) = 0;
    };
    clear(1, 0, p.width);
    clear(2, p.width / 2, p.width);
    clear(3, 2, 9);
    clear(p.height - 1, 0, p.width);
    return p;
}

struct VariantCase {
    const char* name;
    VariantOptions options;
    int groutedEntries = 0;  // a cut palette: its colours-used field in each version
    int normalEntries = 0;
    bool tileKindsOnly = false;  // a wider canvas: the panel kinds' width sets their panels
};
std::ostream& operator<<(std::ostream& out, const VariantCase& c) {
    return out << c.name;
}

const VariantCase kVariants[] = {
    {.name = "InfoHeader52", .options = {.infoHeaderSize = 52}},
    {.name = "InfoHeader56", .options = {.infoHeaderSize = 56}},
    {.name = "InfoHeader108", .options = {.infoHeaderSize = 108}},
    // GIMP's and ImageMagick's default: pixels at 1162 for a full 8-bit palette.
    {.name = "InfoHeader124", .options = {.infoHeaderSize = 124}},
    // Pillow after cutting the palette to the colours in use.
    {.name = "CutPalette", .options = {}, .groutedEntries = 18, .normalEntries = 9},
    {.name = "CutPaletteInfoHeader124",
     .options = {.infoHeaderSize = 124},
     .groutedEntries = 20,
     .normalEntries = 16},
    {.name = "GapBeforePixels", .options = {.gap = 102}},
    {.name = "TopDown", .options = {.topDown = true}},
    {.name = "TopDownInfoHeader108", .options = {.infoHeaderSize = 108, .topDown = true}},
    // ImageMagick's and GraphicsMagick's BMP3 for 8 bits; RLE4 for 4.
    {.name = "Rle", .options = {.rle = true}},
    {.name = "RleInfoHeader124CutPalette",
     .options = {.infoHeaderSize = 124, .rle = true},
     .groutedEntries = 18,
     .normalEntries = 12},
    {.name = "WiderCanvas", .options = {.extraWidth = 3}, .tileKindsOnly = true},
    {.name = "WiderCanvasTopDownGap",
     .options = {.gap = 6, .topDown = true, .extraWidth = 13},
     .tileKindsOnly = true},
};

class EditorSave : public ::testing::TestWithParam<VariantCase> {};

// Each kind in both directions: the variant converts to exactly what the same
// picture in Seamwell's own layout converts to, at every buffer size.
TEST_P(EditorSave, ConvertsToTheBytesOfItsCanonicalTwin) {
    const VariantCase& v = GetParam();
    for (const KindDirection& c : test::convertibleKinds()) {
        if (v.tileKindsOnly && kindInfo(c.kind).engrout.heightDivisor == 1) continue;
        SCOPED_TRACE(test::caseName(c));
        const Picture picture = samplePicture(c);
        VariantOptions options = v.options;
        options.paletteEntries = grouted(c) ? v.groutedEntries : v.normalEntries;
        // Entries a cut palette lacks read as 0, in the copy as in the twin.
        Picture canonical = picture;
        if (options.paletteEntries > 0)
            std::fill(canonical.palette.begin() + options.paletteEntries, canonical.palette.end(),
                      0u);
        const Bytes expected =
            test::convertBytes(c.kind, c.direction, test::writeVariant(canonical, {}));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::convertAtEveryBufferSize(c.kind, c.direction,
                                                 test::writeVariant(picture, options)),
                  expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, EditorSave, ::testing::ValuesIn(kVariants),
                         [](const auto& row) { return std::string(row.param.name); });

using test::StalePair;

// A source cut short, by an editor that crashed mid-save or a copy that
// stopped, is refused at every point, in every layout: it would otherwise
// replace the good twin with zeros for the missing part.
TEST(ShortSource, IsRefusedWhereverItEndsAndTouchesNothing) {
    for (const KindDirection& c : test::convertibleKinds()) {
        for (const VariantOptions& options :
             {VariantOptions{}, VariantOptions{.infoHeaderSize = 124, .topDown = true},
              VariantOptions{.rle = true}}) {
            const Bytes whole = test::writeVariant(samplePicture(c), options);
            const std::size_t pixelsAt = demo::getLong(whole, 10);
            for (std::size_t length :
                 {pixelsAt, pixelsAt + 1, (pixelsAt + whole.size()) / 2, whole.size() - 1}) {
                SCOPED_TRACE(test::caseName(c) + (options.rle ? " RLE" : "") + " cut to " +
                             std::to_string(length) + " of " + std::to_string(whole.size()));
                const StalePair pair(
                    c, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
                const ConversionResult result = pair.convert();
                EXPECT_EQ(result.error.fault, ConversionFault::Truncated)
                    << describeError(result.error);
                EXPECT_EQ(pair.convert({.dryRun = true}).error.fault, ConversionFault::Truncated);
                pair.expectUntouched();
            }
        }
    }
}

TEST(ShortSource, SaysWhatHappenedAndWhatToDo) {
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    Bytes source = test::kindSource(c, test::sampleCounts(c.kind), 1);
    source.resize(source.size() - 1);
    const StalePair pair(c, source);
    EXPECT_EQ(pair.line(pair.convert()),
              "(en) 1TIL0000.BMP failed: it is shorter than its header says (cut short "
              "when it was saved or copied); save it again or restore it from a copy");
    // The 118-byte file whose header claims 16000 x 55360 pixels.
    Bytes claims(118, 0);
    std::copy(source.begin(), source.begin() + 118, claims.begin());
    demo::putLong(claims, 18, 16000);
    demo::putLong(claims, 22, 55360);
    const StalePair huge(c, claims);
    EXPECT_EQ(huge.convert().error.fault, ConversionFault::Truncated);
    huge.expectUntouched();
}

struct HeaderFaultCase {
    const char* name;
    std::size_t offset;
    Bytes bytes;
    const char* reason;
};
std::ostream& operator<<(std::ostream& out, const HeaderFaultCase& c) {
    return out << c.name;
}

class UnreadableHeader : public ::testing::TestWithParam<HeaderFaultCase> {};

TEST_P(UnreadableHeader, IsRefusedWithItsReason) {
    const KindDirection c{GraphicsKind::MaskedTiles16, Direction::Degrout};
    Bytes source = test::writeVariant(samplePicture(c), {.infoHeaderSize = 124});
    for (std::size_t i = 0; i < GetParam().bytes.size(); ++i)
        source[GetParam().offset + i] = GetParam().bytes[i];
    const StalePair pair(c, source);
    EXPECT_EQ(pair.line(pair.convert()),
              std::string("(de) 1TIL0001.BMP failed: G1TIL0001.BMP ") + GetParam().reason);
    pair.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UnreadableHeader,
    ::testing::Values(
        HeaderFaultCase{"Os2Version2Header", 14, {64, 0, 0, 0}, "has an unsupported BMP header"},
        HeaderFaultCase{"Rle4InAnEightBitFile", 30, {2, 0, 0, 0}, "is compressed"},
        HeaderFaultCase{"Jpeg", 30, {4, 0, 0, 0}, "is compressed"},
        HeaderFaultCase{"SixteenBit",
                        28,
                        {16, 0},
                        "has 16 bits a pixel, which Seamwell does not read; save it with 4, 8 or "
                        "24 bits a pixel"},
        HeaderFaultCase{"PixelsInsideThePalette",
                        10,
                        {0x00, 0x02, 0, 0},
                        "is damaged: its pixel data offset points into its headers or past its "
                        "end; save it again from the paint program"},
        HeaderFaultCase{"PixelsPastTheEnd",
                        10,
                        {0, 0, 0, 1},
                        "is damaged: its pixel data offset points into its headers or past its "
                        "end; save it again from the paint program"},
        HeaderFaultCase{"NoHeight",
                        22,
                        {0, 0, 0, 0},
                        "is too small to hold one whole tile or panel; its twin is kept"}),
    [](const auto& row) { return std::string(row.param.name); });

// Seamwell's own masked bitmaps with panels not a multiple of 8 have packed
// rows; where the length fits neither those nor an editor's padded rows, the
// file is refused.
TEST(PackedRows, LengthBetweenPackedAndPaddedIsRefused) {
    const KindDirection c{GraphicsKind::MaskedBitmap, Direction::Engrout};
    const Bytes grouted = test::convertBytes(c.kind, c.direction, test::kindSource(c, {6, 3}, 2));
    const KindDirection back{GraphicsKind::MaskedBitmap, Direction::Degrout};
    Bytes source = grouted;  // 6 wide: rows of 6 bytes packed, 8 padded
    ASSERT_EQ(source.size(), 1078u + 6 * 3);
    EXPECT_FALSE(test::convertBytes(back.kind, back.direction, source).empty());
    source.resize(1078 + 6 * 3 + 2);
    const StalePair pair(back, source);
    EXPECT_EQ(pair.convert().error.fault, ConversionFault::RowLayoutUnknown);
    pair.expectUntouched();
}

// The hidden copy of a source not in Seamwell's layout: a failure while it
// is written or read back fails the pair, names the file and leaves nothing
// behind; a dry run reads the source through and writes nothing at all.
ssize_t failingWrite(int, const void*, size_t, off_t) {
    errno = EIO;
    return -1;
}
int failingReads = 0;  // reads to let through before the failures begin
ssize_t readThenFail(int fd, void* buffer, size_t count, off_t offset) {
    if (failingReads-- > 0) return realSystemCalls().pread(fd, buffer, count, offset);
    errno = EIO;
    return -1;
}

TEST(CanonicalCopy, FailuresLeaveNothingBehindAndDryRunsWriteNothing) {
    const KindDirection c{GraphicsKind::MaskedTiles16, Direction::Engrout};
    const Bytes source = test::writeVariant(samplePicture(c), {.infoHeaderSize = 124, .rle = true});
    {
        const StalePair pair(c, source);
        test::FakeSystemCalls fake;
        fake.calls().pwrite = failingWrite;
        EXPECT_EQ(describeError(pair.convert().error),
                  "error writing G1TIL0001.BMP (Input/output error)");
        pair.expectUntouched();
    }
    // The source, the old destination read for its palette, then the copy read back.
    for (int reads : {0, 1, 2}) {
        const StalePair pair(c, source);
        test::FakeSystemCalls fake;
        failingReads = reads;
        fake.calls().pread = readThenFail;
        const ConversionResult result = pair.convert();
        EXPECT_EQ(result.error.fault, ConversionFault::ReadFailed) << describeError(result.error);
        pair.expectUntouched();
    }
    const StalePair pair(c, source);
    EXPECT_TRUE(pair.convert({.dryRun = true}).ok());
    pair.expectUntouched();
    EXPECT_TRUE(pair.convert().ok());
}

#ifndef _WIN32  // permission bits
// The copy goes beside the destination: a folder the user may not write
// refuses the pair as it refuses any conversion into it.
TEST(CanonicalCopy, ReadOnlyFolderIsReportedAndTouchesNothing) {
    const KindDirection c{GraphicsKind::MaskedTiles16, Direction::Engrout};
    const StalePair pair(c, test::writeVariant(samplePicture(c), {.topDown = true}));
    const std::string reason = test::runUnprivileged(pair.folder.path(), [&] {
        ::chmod(pair.folder.path().c_str(), 0555);
        return describeError(pair.convert().error);
    });
    ::chmod(pair.folder.path().c_str(), 0755);
    EXPECT_EQ(reason,
              "cannot write G1TIL0001.BMP (Permission denied); clear its read-only flag or "
              "permission, then sync again");
    pair.expectUntouched();
}

#endif

// ---- Palettes re-sorted by their editor ----

const KindDirection kGroutedMasked{GraphicsKind::MaskedTiles16, Direction::Degrout};
const KindDirection kNormalMasked{GraphicsKind::MaskedTiles16, Direction::Engrout};

// The grouted sample with indexes within the 18 meaningful entries.
Picture meaningfulPicture() {
    Picture p = samplePicture(kGroutedMasked);
    for (std::uint8_t& index : p.pixels) index = static_cast<std::uint8_t>(index % 18);
    return p;
}

// The picture with its first `entries` palette entries re-sorted by colour
// value, as netpbm and ImageMagick's re-quantising do, and its pixels
// renumbered to match: the same picture on screen.
Picture sortedByColour(const Picture& p, int entries) {
    std::vector<int> order(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) order[static_cast<std::size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return p.palette[static_cast<std::size_t>(a)] < p.palette[static_cast<std::size_t>(b)];
    });
    Picture sorted = p;
    std::vector<std::uint8_t> newIndex(256);  // the entries beyond keep their indexes
    for (std::size_t i = 0; i < newIndex.size(); ++i) newIndex[i] = static_cast<std::uint8_t>(i);
    for (int k = 0; k < entries; ++k) {
        sorted.palette[static_cast<std::size_t>(k)] =
            p.palette[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
        newIndex[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] =
            static_cast<std::uint8_t>(k);
    }
    for (std::uint8_t& index : sorted.pixels) index = newIndex[index];
    return sorted;
}

// The normal twin the grouted picture came from, carrying the same 16 colours.
Bytes normalTwin() {
    return test::kindSource(kNormalMasked, test::sampleCounts(kNormalMasked.kind), 3);
}

TEST(RenumberedPalette, IsMappedBackToTheTwinsIndexesAndSaysSo) {
    const Picture drawn = meaningfulPicture();
    const Bytes expected = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                              test::writeVariant(drawn, {}));
    for (const VariantOptions& options :
         {VariantOptions{}, VariantOptions{.infoHeaderSize = 124, .paletteEntries = 18},
          VariantOptions{.paletteEntries = 18, .rle = true}}) {
        SCOPED_TRACE(options.paletteEntries);
        const StalePair pair(kGroutedMasked, test::writeVariant(sortedByColour(drawn, 18), options),
                             normalTwin());
        const ConversionResult result = pair.convert();
        EXPECT_EQ(pair.line(result), "(de) 1TIL0001.BMP (palette order restored)");
        EXPECT_EQ(pair.folder.read("1TIL0001.BMP"), expected);
        EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0001.BMP", "G1TIL0001.BMP"}));
    }
}

TEST(RenumberedPalette, IsRefusedWhereAColourInUseMatchesNoneOfTheTwins) {
    Picture edited = sortedByColour(meaningfulPicture(), 18);
    // A new colour in place of one in use: no index of the twin has it.
    edited.palette[5] = 0x123456;
    const StalePair pair(kGroutedMasked, test::writeVariant(edited, {}), normalTwin());
    const ConversionResult result = pair.convert();
    EXPECT_EQ(result.error.fault, ConversionFault::PaletteUnmatched);
    EXPECT_EQ(pair.convert({.dryRun = true}).error.fault, ConversionFault::PaletteUnmatched);
    pair.expectUntouched();
    // The first pixel of that colour, counted from the top left, is named.
    const std::uint8_t index = 5;
    std::int64_t firstRow = -1;
    std::int64_t firstColumn = -1;
    for (std::int32_t row = 0; row < edited.height && firstRow < 0; ++row)
        for (std::int32_t x = 0; x < edited.width && firstRow < 0; ++x)
            if (edited.at(x, row) == index) {
                firstRow = edited.height - 1 - row;
                firstColumn = x;
            }
    EXPECT_EQ(pair.line(result),
              "(de) 1TIL0001.BMP failed: G1TIL0001.BMP uses colour #123456 (first at x " +
                  std::to_string(firstColumn) + ", y " + std::to_string(firstRow) +
                  "), which the palette of 1TIL0001.BMP does not hold; paint with the palette's "
                  "colours only, and change a colour by editing its palette entry, saving with "
                  "the palette kept");
    // Without a twin a rebuild cannot be mapped back at all.
    const StalePair alone(kGroutedMasked, test::writeVariant(edited, {}), Bytes{});
    EXPECT_EQ(alone.line(alone.convert()),
              "(de) 1TIL0001.BMP failed: G1TIL0001.BMP had its palette rebuilt, and "
              "1TIL0001.BMP cannot be read to put the colours back in order; save it again "
              "keeping the palette order");
    alone.expectUntouched();
}

// Where the twin holds a colour at two indexes, a re-sorted pixel of that
// colour could be either: refused, never a guess. A picture that does not
// use it is mapped back.
TEST(RenumberedPalette, AColourTheTwinHoldsTwiceIsOnlyRefusedWhereItIsUsed) {
    Bytes twin = normalTwin();
    demo::putLong(twin, 54 + 4 * 9, demo::getLong(twin, 54 + 4 * 3));  // 9 becomes 3's colour
    Picture drawn = meaningfulPicture();
    drawn.palette[9] = drawn.palette[3];
    const Picture sorted = sortedByColour(drawn, 18);
    const StalePair used(kGroutedMasked, test::writeVariant(sorted, {}), twin);
    EXPECT_EQ(used.convert().error.fault, ConversionFault::PaletteAmbiguous);
    used.expectUntouched();

    for (std::uint8_t& index : drawn.pixels)
        if (index == 3 || index == 9) index = 4;
    const StalePair unused(kGroutedMasked, test::writeVariant(sortedByColour(drawn, 18), {}), twin);
    EXPECT_EQ(unused.line(unused.convert()), "(de) 1TIL0001.BMP (palette order restored)");
    Bytes expected = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                        test::writeVariant(drawn, {}));
    EXPECT_EQ(unused.folder.read("1TIL0001.BMP"), expected);
}

// A palette edited in place keeps every index: whatever entries 0 to 15 now
// hold, including a colour another entry has, becomes the normal palette.
TEST(PaletteEdit, InPlaceIsNeverTakenForARenumbering) {
    const Picture drawn = meaningfulPicture();
    for (auto edit : {std::pair<int, std::uint32_t>{3, 0x123456},
                      {3, drawn.palette[9]},
                      {0, drawn.palette[15]},
                      {17, 0x00FF00},
                      {16, 0xFFFFFF}}) {
        SCOPED_TRACE(edit.first);
        Picture edited = drawn;
        edited.palette[static_cast<std::size_t>(edit.first)] = edit.second;
        const StalePair pair(kGroutedMasked, test::writeVariant(edited, {}), normalTwin());
        EXPECT_EQ(pair.line(pair.convert()), "(de) 1TIL0001.BMP");
        const Bytes normal = pair.folder.read("1TIL0001.BMP");
        Bytes expected = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                            test::writeVariant(drawn, {}));
        if (edit.first < 16)
            demo::putLong(expected, 54 + 4 * static_cast<std::size_t>(edit.first), edit.second);
        EXPECT_EQ(normal, expected);
    }
}

// ---- The colours as the picture: every depth, rebuilt palettes ----

// The kind's sample with only the indexes that mean a colour of the twin
// (its 16 and the reserved ones), so that each pixel's colour tells its index.
Picture colourPicture(const KindDirection& c) {
    Picture p = samplePicture(c);
    const KindInfo& info = kindInfo(c.kind);
    const int meaningful = !grouted(c) ? 16 : info.reservedEntry17 != 0 ? 18 : 17;
    for (std::uint8_t& index : p.pixels) index = static_cast<std::uint8_t>(index % meaningful);
    return p;
}

// Two of those colours only: a picture a 1-bit file holds.
Picture twoColourPicture(const KindDirection& c) {
    Picture p = colourPicture(c);
    const std::uint8_t second = grouted(c) ? 16 : 12;
    for (std::uint8_t& index : p.pixels) index = index % 2 == 0 ? 3 : second;
    return p;
}

struct FormCase {
    const char* name;
    VariantOptions options;
    bool rebuild = false;     // the palette rebuilt by the editor first
    bool twoColours = false;  // a picture of two colours, rebuilt into 1 bit a pixel
};
std::ostream& operator<<(std::ostream& out, const FormCase& c) {
    return out << c.name;
}

const FormCase kForms[] = {
    // Paint's, Paint.NET's and Krita's defaults; ImageMagick's -type TrueColor.
    {.name = "TrueColour24", .options = {.bitsPerPixel = 24}},
    {.name = "TrueColour32TopDown", .options = {.topDown = true, .bitsPerPixel = 32}},
    {.name = "ColourMasks40", .options = {.bitsPerPixel = 32, .bitFields = true}},
    // Pillow's RGBA: a 124-byte header with an alpha mask.
    {.name = "ColourMasks124",
     .options = {.infoHeaderSize = 124, .bitsPerPixel = 32, .bitFields = true}},
    // ImageMagick's BMP2: of an indexed picture and of a truecolour one.
    {.name = "Os2Header", .options = {.os2 = true}},
    {.name = "Os2HeaderTrueColour", .options = {.bitsPerPixel = 24, .os2 = true}},
    // A normal file saved at 8 bits keeps its indexes below 16.
    {.name = "EightBit", .options = {.bitsPerPixel = 8}},
    // GIMP's and ImageMagick's -type Palette after a truecolour step.
    {.name = "Rebuilt", .options = {}, .rebuild = true},
    {.name = "RebuiltRle", .options = {.infoHeaderSize = 124, .rle = true}, .rebuild = true},
    {.name = "RebuiltOs2", .options = {.os2 = true}, .rebuild = true},
    {.name = "RebuiltToOneBit", .options = {}, .rebuild = true, .twoColours = true},
};

// The line a form's conversion gives: a rebuild is said; a normal file that
// is not the game's 4-bit form any more, or not in its twin's order, says how
// to get that back.
std::string formLine(const KindDirection& c, const FormCase& form, int bits) {
    const std::string normal = test::normalNameOf(c.kind);
    std::string line = (grouted(c) ? "(de) " : "(en) ") + normal;
    if (form.rebuild) line += " (palette order restored)";
    if (grouted(c)) return line;
    const std::string touch = "; touch its grouted file and sync again to ";
    if (bits != 4)
        line += " (" + normal + (bits == 8 ? " is an " : " is a ") + std::to_string(bits) +
                "-bit file now, not the 4-bit one the game reads" + touch + "write it as 4-bit)";
    else if (form.rebuild)
        line += " (" + normal + " keeps its editor's palette order" + touch + "put it back)";
    return line;
}

class SavedForm : public ::testing::TestWithParam<FormCase> {};

// Each kind in both directions, with the twin it came from beside it: the
// save converts to exactly that twin's bytes, at every buffer size.
TEST_P(SavedForm, ConvertsToExactlyTheTwinItCameFrom) {
    const FormCase& form = GetParam();
    for (const KindDirection& c : test::convertibleKinds()) {
        SCOPED_TRACE(test::caseName(c));
        const Picture drawn = form.twoColours ? twoColourPicture(c) : colourPicture(c);
        const Bytes twin = test::convertBytes(c.kind, c.direction, test::writeVariant(drawn, {}));
        ASSERT_FALSE(twin.empty());
        const Picture saved = form.rebuild ? test::rebuilt(drawn) : drawn;
        if (form.twoColours) {
            ASSERT_EQ(saved.bitsPerPixel, 1);
        }
        const Bytes source = test::writeVariant(saved, form.options);
        EXPECT_EQ(test::convertAtEveryBufferSize(c.kind, c.direction, source, twin), twin);
        const StalePair pair(c, source, twin);
        const int bits = demo::getLong(source, 14) == 12 ? source[24] : source[28];
        EXPECT_EQ(pair.line(pair.convert()), formLine(c, form, bits));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SavedForm, ::testing::ValuesIn(kForms),
                         [](const auto& row) { return std::string(row.param.name); });

// What cannot be read by its colours is refused, naming what to do, with
// both files as they were.
TEST(SavedForm, ColoursWithoutAnIndexAreRefused) {
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Degrout};
    const Picture drawn = colourPicture(c);
    const Bytes twin = test::convertBytes(c.kind, c.direction, test::writeVariant(drawn, {}));
    // Without a twin a truecolour file has no indexes at all.
    const StalePair alone(c, test::writeVariant(drawn, {.bitsPerPixel = 24}), Bytes{});
    EXPECT_EQ(alone.line(alone.convert()),
              "(de) 1TIL0000.BMP failed: G1TIL0000.BMP holds colours without a palette, and "
              "1TIL0000.BMP cannot be read to give them their indexes; save it as an indexed (4- "
              "or 8-bit) BMP");
    alone.expectUntouched();
    // A colour painted in truecolour that the twin's palette lacks.
    Picture painted = drawn;
    painted.palette[200] = 0x123456;
    painted.at(4, drawn.height - 1 - 2) = 200;  // x 4, y 2 from the top
    const StalePair pair(c, test::writeVariant(painted, {.bitsPerPixel = 24}), twin);
    EXPECT_EQ(pair.line(pair.convert()),
              "(de) 1TIL0000.BMP failed: G1TIL0000.BMP uses colour #123456 (first at x 4, y 2), "
              "which the palette of 1TIL0000.BMP does not hold; paint with the palette's colours "
              "only, and change a colour by editing its palette entry, saving with the palette "
              "kept");
    pair.expectUntouched();
    // A normal file at 8 bits using an index above 15 of a colour none of its 16 has.
    const KindDirection n{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    Picture wide = colourPicture(n);
    wide.bitsPerPixel = 8;
    wide.palette.resize(256, 0);
    wide.palette[40] = 0x654321;
    wide.at(0, wide.height - 1) = 40;
    const StalePair normal(n, test::writeVariant(wide, {}), Bytes{});
    EXPECT_EQ(normal.line(normal.convert()),
              "(en) 1TIL0000.BMP failed: it uses colour #654321 (first at x 0, y 0), "
              "which is not one of its first 16 palette entries; paint with the palette's "
              "colours only, and change a colour by editing its palette entry, saving with the "
              "palette kept");
    normal.expectUntouched();
}

// The rule that tells a palette edit from a rebuild, pinned case by case on
// a grouted masked sheet and its normal twin.
enum class Reading { Edit, Rebuild, NoMatch, TwoMatches };

struct RuleCase {
    const char* name;
    void (*change)(Picture& saved);     // what the editor made of the drawn picture
    void (*twinHolds)(Picture& drawn);  // a colour the twin and the drawing share first
    Reading reading;
};
std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << c.name;
}

void renumber(Picture& p, const std::vector<std::uint8_t>& newIndex) {
    std::vector<std::uint32_t> palette = p.palette;
    for (std::size_t i = 0; i < newIndex.size(); ++i) palette[newIndex[i]] = p.palette[i];
    p.palette = palette;
    for (std::uint8_t& index : p.pixels)
        if (index < newIndex.size()) index = newIndex[index];
}

const RuleCase kRules[] = {
    {"Untouched", [](Picture&) {}, nullptr, Reading::Edit},
    {"EntryGivenANewColour", [](Picture& p) { p.palette[3] = 0x123456; }, nullptr, Reading::Edit},
    {"EntryGivenAnothersColour", [](Picture& p) { p.palette[3] = p.palette[9]; }, nullptr,
     Reading::Edit},
    // That other entry given a new colour too: still two edits, no re-sort.
    {"EntryGivenAnothersColourWhichGetsANewOne",
     [](Picture& p) {
         p.palette[3] = p.palette[9];
         p.palette[9] = 0x123456;
     },
     nullptr, Reading::Edit},
    {"ReservedEntriesRecoloured",
     [](Picture& p) {
         p.palette[16] = 0xFFFFFF;
         p.palette[17] = 0x00FF00;
     },
     nullptr, Reading::Edit},
    // An entry edited where the twin holds its colour twice: never a rebuild.
    {"EntryEditedThatTheTwinHoldsTwice", [](Picture& p) { p.palette[9] = 0x123456; },
     [](Picture& p) { p.palette[9] = p.palette[3]; }, Reading::Edit},
    // The silent case: a re-sort that leaves both reserved colours at 16 and 17.
    {"ResortedWithTheReservedInPlace", [](Picture& p) { p = sortedByColour(p, 16); }, nullptr,
     Reading::Rebuild},
    {"TwoEntriesSwapped",
     [](Picture& p) {
         std::vector<std::uint8_t> order(18);
         for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
         std::swap(order[3], order[5]);
         renumber(p, order);
     },
     nullptr, Reading::Rebuild},
    {"RebuiltWithFewerEntries", [](Picture& p) { p = test::rebuilt(p); }, nullptr,
     Reading::Rebuild},
    {"RebuiltWithANewColourInUse",
     [](Picture& p) {
         p = test::rebuilt(p);
         p.palette[p.palette.size() - 1] = 0x123456;
         p.at(0, 0) = static_cast<std::uint8_t>(p.palette.size() - 1);
     },
     nullptr, Reading::NoMatch},
    // A twin whose palette holds the mask colour: a rebuild cannot tell them apart.
    {"RebuiltOverATwinHoldingTheMaskColour", [](Picture& p) { p = test::rebuilt(p); },
     [](Picture& p) { p.palette[4] = kMaskColour; }, Reading::TwoMatches},
};

class PaletteRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PaletteRule, TellsAnEditFromARebuild) {
    const RuleCase& rule = GetParam();
    Picture drawn = meaningfulPicture();
    if (rule.twinHolds != nullptr) rule.twinHolds(drawn);
    // The normal twin the drawing came from, with the drawing's 16 colours.
    const Bytes twin = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                          test::writeVariant(drawn, {}));
    Picture saved = drawn;
    rule.change(saved);
    const StalePair pair(kGroutedMasked, test::writeVariant(saved, {.infoHeaderSize = 124}), twin);
    const ConversionResult result = pair.convert();
    switch (rule.reading) {
        case Reading::Edit:
            // Every index kept; the edited entries are the new colours.
            EXPECT_EQ(pair.line(result), "(de) 1TIL0001.BMP");
            EXPECT_EQ(pair.folder.read("1TIL0001.BMP"),
                      test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                         test::writeVariant(saved, {})));
            break;
        case Reading::Rebuild:
            EXPECT_EQ(pair.line(result), "(de) 1TIL0001.BMP (palette order restored)");
            EXPECT_EQ(pair.folder.read("1TIL0001.BMP"), twin);
            break;
        case Reading::NoMatch:
        case Reading::TwoMatches:
            EXPECT_EQ(result.error.fault, rule.reading == Reading::NoMatch
                                              ? ConversionFault::PaletteUnmatched
                                              : ConversionFault::PaletteAmbiguous)
                << describeError(result.error);
            pair.expectUntouched();
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteRule, ::testing::ValuesIn(kRules),
                         [](const auto& row) { return std::string(row.param.name); });

// Forty random mid-dark palettes, each re-sorted at random with the reserved
// colours left at 16 and 17, as GIMP's generated palettes often leave them:
// every one is mapped back to exactly its twin.
TEST(PaletteRule, EveryReSortWithTheReservedInPlaceIsMappedBack) {
    std::uint32_t state = 21;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        Picture drawn = meaningfulPicture();
        for (int i = 0; i < 16; ++i)  // distinct: the index goes into the low bits
            drawn.palette[static_cast<std::size_t>(i)] =
                (next() >> 8 & 0x3F3F30u) | static_cast<std::uint32_t>(i);
        const Bytes twin = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                              test::writeVariant(drawn, {}));
        std::vector<std::uint8_t> order(18);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 15; i > 0; --i) std::swap(order[i], order[next() % (i + 1)]);
        Picture saved = drawn;
        renumber(saved, order);
        const StalePair pair(kGroutedMasked, test::writeVariant(saved, {}), twin);
        const bool moved = order != std::vector<std::uint8_t>{0, 1,  2,  3,  4,  5,  6,  7,  8,
                                                              9, 10, 11, 12, 13, 14, 15, 16, 17};
        EXPECT_EQ(pair.line(pair.convert()),
                  moved ? "(de) 1TIL0001.BMP (palette order restored)" : "(de) 1TIL0001.BMP");
        EXPECT_EQ(pair.folder.read("1TIL0001.BMP"), twin);
    }
}

// A normal palette holding a reserved colour, or a colour twice, gives a
// grouted file whose pixels cannot all be told apart: the line says so, and
// the file is still exactly the one the palette gives.
TEST(AmbiguousPalette, IsSaidOnTheEngroutLine) {
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    Bytes normal = test::kindSource(c, test::sampleCounts(c.kind), 4);
    const Bytes plain = normal;
    demo::putLong(normal, 54 + 4 * 5, kGroutColour);
    demo::putLong(normal, 54 + 4 * 7, demo::getLong(normal, 54 + 4 * 2));
    const StalePair pair(c, normal);
    EXPECT_EQ(pair.line(pair.convert()),
              "(en) 1TIL0000.BMP (palette entry 5 holds the grout colour: in the grouted file its "
              "pixels cannot be told from grout; give it another colour) (palette entries 2 and "
              "7 hold one colour: in the grouted file their pixels cannot be told apart; give one "
              "of them another colour)");
    Bytes expected = test::convertBytes(c.kind, c.direction, plain);
    demo::putLong(expected, 54 + 4 * 5, kGroutColour);
    demo::putLong(expected, 54 + 4 * 7, demo::getLong(plain, 54 + 4 * 2));
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), expected);

    const KindDirection bitmap{GraphicsKind::MaskedBitmap, Direction::Engrout};
    Bytes masked = test::kindSource(bitmap, test::sampleCounts(bitmap.kind), 4);
    demo::putLong(masked, 54 + 4 * 11, kMaskColour);
    const StalePair maskPair(bitmap, masked);
    EXPECT_EQ(maskPair.line(maskPair.convert()),
              "(en) 1MBM0000.BMP (palette entry 11 holds the mask colour: in the grouted file "
              "its pixels cannot be told from masked ones; give it another colour)");
}

// ---- A palette replaced wholesale by an editor's fixed palette ----

// KolourPaint's palette: a 6x6x6 cube in steps of 0x33 at index
// 36r + 6g + b, then 40 black entries.
std::uint32_t cubeColour(std::uint32_t index) {
    return (index / 36 * 0x33) << 16 | (index / 6 % 6 * 0x33) << 8 | (index % 6 * 0x33);
}

// The picture as that editor saves it: 8 bits a pixel over the cube, each
// pixel's colour rounded to the nearest of its steps.
Picture savedInCube(const Picture& p) {
    Picture out = p;
    out.bitsPerPixel = 8;
    out.palette.assign(256, 0);
    for (std::uint32_t i = 0; i < 216; ++i) out.palette[i] = cubeColour(i);
    auto step = [](std::uint32_t channel) { return ((channel & 0xFF) + 25) / 51; };
    for (std::uint8_t& index : out.pixels) {
        const std::uint32_t colour = p.palette[index];
        index = static_cast<std::uint8_t>(36 * step(colour >> 16) + 6 * step(colour >> 8) +
                                          step(colour));
    }
    return out;
}

// A kind's picture whose 16 colours are all in the cube; the reserved
// colours of a grouted file are not.
Picture cubeColouredPicture(const KindDirection& c) {
    Picture p = colourPicture(c);
    for (std::uint32_t i = 0; i < 16; ++i) p.palette[i] = cubeColour(i * 13 + 2);
    return p;
}

// Each kind in both versions: a normal file whose colours all lie in the
// cube converts exactly; a grouted file, whose grout and mask colours were
// rounded into the cube, is refused naming such a colour, with or without a
// twin, and both files stay as they were.
TEST(ReplacedPalette, IsReadByItsColoursInEveryKindAndVersion) {
    for (const KindDirection& c : test::convertibleKinds()) {
        SCOPED_TRACE(test::caseName(c));
        const Picture drawn = cubeColouredPicture(c);
        const Bytes twin = test::convertBytes(c.kind, c.direction, test::writeVariant(drawn, {}));
        ASSERT_FALSE(twin.empty());
        const Bytes saved = test::writeVariant(savedInCube(drawn), {});
        const StalePair pair(c, saved, twin);
        const ConversionResult result = pair.convert();
        if (!grouted(c)) {
            EXPECT_EQ(pair.line(result),
                      formLine(c, {.name = "", .options = {}, .rebuild = true}, 8));
            EXPECT_EQ(pair.folder.read(pair.destination), twin);
            continue;
        }
        EXPECT_EQ(result.error.fault, ConversionFault::PaletteUnmatched)
            << describeError(result.error);
        EXPECT_TRUE(result.error.colour == 0xCC9900u || result.error.colour == 0x336600u)
            << std::hex << result.error.colour;
        EXPECT_EQ(pair.convert({.dryRun = true}).error.fault, ConversionFault::PaletteUnmatched);
        pair.expectUntouched();
        const StalePair alone(c, saved, Bytes{});
        EXPECT_EQ(alone.convert().error.fault, ConversionFault::RebuiltWithoutTwin);
        alone.expectUntouched();
    }
}

// A normal picture with colours off the cube's steps comes back from the
// cube with other colours: refused, never renumbered.
TEST(ReplacedPalette, ANormalPictureRoundedIntoTheCubeIsRefused) {
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    Picture drawn = cubeColouredPicture(c);
    drawn.palette[5] = 0x800000;
    const Bytes twin = test::convertBytes(c.kind, c.direction, test::writeVariant(drawn, {}));
    const StalePair pair(c, test::writeVariant(savedInCube(drawn), {}), twin);
    const ConversionResult result = pair.convert();
    EXPECT_EQ(result.error.fault, ConversionFault::PaletteUnmatched);
    EXPECT_EQ(result.error.colour, 0x990000u);
    EXPECT_EQ(result.error.otherFile, "G1TIL0000.BMP");  // the twin's palette lacks it
    pair.expectUntouched();
}

// Colours past the meaningful entries decide nothing while no pixel shows
// them: an entry edited in place stays an edit, and a grouted pixel painted
// at a black entry above 17 keeps its meaning (masked).
TEST(ReplacedPalette, ColoursNoPixelShowsLeaveAnEditAnEdit) {
    const KindDirection n{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    Picture normal = colourPicture(n);
    const Bytes twin = test::convertBytes(n.kind, n.direction, test::writeVariant(normal, {}));
    normal.bitsPerPixel = 8;
    normal.palette.resize(256, 0);
    normal.palette[100] = 0x123456;
    normal.palette[3] = 0x654321;
    const StalePair edited(n, test::writeVariant(normal, {}), twin);
    EXPECT_EQ(edited.line(edited.convert()), formLine(n, {.name = "", .options = {}}, 8));
    EXPECT_EQ(demo::getLong(edited.folder.read(edited.destination), 54 + 4 * 3), 0x654321u);

    Picture masked = meaningfulPicture();
    masked.at(0, 0) = 200;
    const Bytes expected = test::convertBytes(kGroutedMasked.kind, kGroutedMasked.direction,
                                              test::writeVariant(masked, {}));
    masked.palette[100] = 0x123456;
    const StalePair painted(kGroutedMasked, test::writeVariant(masked, {}), normalTwin());
    EXPECT_EQ(painted.line(painted.convert()), "(de) 1TIL0001.BMP");
    EXPECT_EQ(painted.folder.read("1TIL0001.BMP"), expected);
}

// A column of 8x8 tiles whose header says it is narrower than one tile has
// no pixel to convert, like every other kind's source without one.
TEST(NarrowColumn, IsRefusedAndTouchesNothing) {
    for (GraphicsKind kind : {GraphicsKind::UnmaskedTiles8, GraphicsKind::MaskedTiles8}) {
        for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
            const KindDirection c{kind, direction};
            const Bytes whole = test::kindSource(c, test::sampleCounts(kind), 9);
            for (std::uint32_t width : {0u, 1u, 7u}) {
                SCOPED_TRACE(test::caseName(c) + " " + std::to_string(width) + " wide");
                Bytes narrow = whole;
                demo::putLong(narrow, 18, width);
                const StalePair pair(c, narrow);
                EXPECT_EQ(pair.convert().error.fault, ConversionFault::NothingToConvert);
                pair.expectUntouched();
            }
            // The pixels cut away: a sheet of width 0 and no pixel data at all.
            Bytes empty(whole.begin(),
                        whole.begin() + static_cast<std::ptrdiff_t>(demo::getLong(whole, 10)));
            demo::putLong(empty, 18, 0);
            const StalePair bare(c, empty);
            EXPECT_EQ(bare.convert().error.fault, ConversionFault::NothingToConvert);
            bare.expectUntouched();
        }
    }
}

// ---- Names in any letter case ----

std::vector<std::string> syncFolder(const TestFolder& folder, PassSummary* summary = nullptr) {
    ResultLog log;
    PassOptions options;
    options.folder = folder.path();
    const PassSummary made = syncPass(log, options);
    if (summary != nullptr) *summary = made;
    return log.lines;
}

TEST(NameCase, LowerCaseFilesSyncUnderTheirOwnNames) {
    TestFolder folder;
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    const Bytes normal = test::kindSource(c, test::sampleCounts(c.kind), 4);
    folder.write("1til0000.bmp", normal, kNewDate);
    folder.write("g1til0000.bmp", {'o', 'l', 'd'}, kOldDate);
    EXPECT_EQ(syncFolder(folder),
              (std::vector<std::string>{"(en) 1til0000.bmp", "Both versions are up to date."}));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1til0000.bmp", "g1til0000.bmp"}));
    EXPECT_EQ(folder.read("g1til0000.bmp"), test::convertBytes(c.kind, c.direction, normal));
    EXPECT_EQ(folder.modified("g1til0000.bmp"), kNewDate);
}

// Each file of a pair is found in its own case: a lower-case normal file and
// an upper-case grouted one are one pair.
TEST(NameCase, EachFileOfAPairIsFoundInItsOwnCase) {
    TestFolder folder;
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    const Bytes normal = test::kindSource(c, test::sampleCounts(c.kind), 4);
    folder.write("1til0000.bmp", normal, kNewDate);
    folder.write("G1TIL0000.BMP", {'o', 'l', 'd'}, kOldDate);
    folder.write("G1mbm0000.bmp",
                 test::kindSource({GraphicsKind::MaskedBitmap, Direction::Degrout}, {8, 2}, 6),
                 kNewDate);
    folder.write("1MBM0000.BMP", {'o', 'l', 'd'}, kOldDate);
    EXPECT_EQ(syncFolder(folder),
              (std::vector<std::string>{"(en) 1til0000.bmp", "(de) 1MBM0000.BMP",
                                        "Both versions are up to date."}));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1MBM0000.BMP", "1til0000.bmp",
                                                        "G1TIL0000.BMP", "G1mbm0000.bmp"}));
    EXPECT_EQ(folder.read("G1TIL0000.BMP"), test::convertBytes(c.kind, c.direction, normal));
}

// A twin that does not exist yet follows the letter case of the file it comes from.
TEST(NameCase, MissingTwinFollowsTheCaseOfItsPair) {
    TestFolder folder;
    const KindDirection tiles{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    const KindDirection bitmap{GraphicsKind::MaskedBitmap, Direction::Degrout};
    folder.write("1til0000.bmp", test::kindSource(tiles, test::sampleCounts(tiles.kind), 4));
    folder.write("2Til0000.Bmp", test::kindSource(tiles, test::sampleCounts(tiles.kind), 5));
    // A numbered run goes on through lower-case names.
    folder.write("g3mbm0000.bmp", test::kindSource(bitmap, {8, 2}, 6));
    folder.write("G3mbm0001.BMP", test::kindSource(bitmap, {8, 2}, 7));
    EXPECT_EQ(syncFolder(folder), (std::vector<std::string>{
                                      "(en) 1til0000.bmp", "(en) 2Til0000.Bmp", "(de) 3mbm0000.bmp",
                                      "(de) 3mbm0001.BMP", "Both versions are up to date."}));
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"1til0000.bmp", "2Til0000.Bmp", "3mbm0000.bmp",
                                        "3mbm0001.BMP", "G2Til0000.Bmp", "G3mbm0001.BMP",
                                        "g1til0000.bmp", "g3mbm0000.bmp"}));
    EXPECT_EQ(syncFolder(folder), std::vector<std::string>{"Both versions are up to date."});
}

TEST(NameCase, TwoFilesDifferingOnlyInCaseAreAFailureNeverAGuess) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows folder cannot hold two names that differ only in case";
#endif
    TestFolder folder;
    const KindDirection c{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    const Bytes one = test::kindSource(c, test::sampleCounts(c.kind), 4);
    const Bytes other = test::kindSource(c, test::sampleCounts(c.kind), 5);
    folder.write("1TIL0000.BMP", one, kNewDate);
    folder.write("1til0000.bmp", other, kNewDate);
    PassSummary summary;
    const std::vector<std::string> lines = syncFolder(folder, &summary);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0] ==
                    "(en) 1TIL0000.BMP failed: it and 1til0000.bmp differ "
                    "only in letter case; keep one of them" ||
                lines[0] ==
                    "(en) 1til0000.bmp failed: it and 1TIL0000.BMP differ "
                    "only in letter case; keep one of them")
        << lines[0];
    EXPECT_EQ(lines[1], "1 file could not be synced.");
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "1til0000.bmp"}));
    EXPECT_EQ(folder.read("1TIL0000.BMP"), one);
    EXPECT_EQ(folder.read("1til0000.bmp"), other);
}

}  // namespace
}  // namespace seamwell
