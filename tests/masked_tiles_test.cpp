#include "grout/masked_tiles.h"
#include "grout/mask.h"

#include <gtest/gtest.h>

#include "convert/frame.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using demo::getLong;
using test::Bytes;
using test::pixelBytes;
using test::TestFolder;

constexpr auto kTiles16 = GraphicsKind::MaskedTiles16;
constexpr auto kTiles8 = GraphicsKind::MaskedTiles8;

Bytes engrout(GraphicsKind kind, const Bytes& normal) {
    return test::convertAtEveryBufferSize(kind, Direction::Engrout, normal);
}
Bytes degrout(GraphicsKind kind, const Bytes& grouted) {
    return test::convertAtEveryBufferSize(kind, Direction::Degrout, grouted);
}

// A picture and a mask that uses every nibble value 1 to 15 somewhere.
std::uint8_t colourAt(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
}
std::uint8_t maskAt(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x + 2 * y) % 5 == 0 ? (x + y) % 15 + 1 : 0);
}
// The grouted index of a picture pixel.
std::uint8_t mergedAt(std::int32_t x, std::int32_t y) {
    return maskAt(x, y) != 0 ? kMaskIndex : colourAt(x, y);
}

// A normal masked sheet: the picture panel, `panel` pixels wide, then its mask.
Bytes maskedSheet(std::int32_t panel, std::int32_t height) {
    return test::normalBmp(2 * panel, height, [panel](std::int32_t x, std::int32_t y) {
        return x < panel ? colourAt(x, y) : maskAt(x - panel, y);
    });
}
// The same sheet after a round trip: masked pixels lose their colour, every
// mask nibble is 0 or 15.
Bytes roundTrippedSheet(std::int32_t panel, std::int32_t height) {
    return test::normalBmp(2 * panel, height, [panel](std::int32_t x, std::int32_t y) {
        if (x < panel) return maskAt(x, y) != 0 ? std::uint8_t{0} : colourAt(x, y);
        return maskAt(x - panel, y) != 0 ? std::uint8_t{15} : std::uint8_t{0};
    });
}

std::uint8_t byteAt(const Bytes& pixels, std::size_t rowBytes, std::size_t row, std::size_t col) {
    return pixels.at(row * rowBytes + col);
}

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A BMP of the given version and size around pixel data taken as it is.
Bytes withPixels(std::int32_t width, std::int32_t height, bool grouted, const Bytes& pixels) {
    if (grouted)
        return demo::bmpFile(width, height, 8,
                             demo::groutedPalette(demo::demoPalette16(), kMaskColour, kGroutColour),
                             pixels);
    return demo::bmpFile(width, height, 4, demo::demoPalette16(), pixels);
}

// ---- The mask rule ----

struct NibbleCase {
    const char* name;
    std::uint8_t nibble;
    bool masks;
};
std::ostream& operator<<(std::ostream& out, const NibbleCase& c) {
    return out << c.name;
}

class MaskNibble : public ::testing::TestWithParam<NibbleCase> {};

TEST_P(MaskNibble, MasksItsPixelUnlessZeroAndAdvancesOneByteForEachPixel) {
    const NibbleCase& c = GetParam();
    TestFolder folder;
    // The nibble covers the first and the last of four pixels, left pixel high.
    folder.write("mask", {static_cast<std::uint8_t>(c.nibble << 4), c.nibble, 0x77});
    BinaryFile normal = BinaryFile::openForRead(folder.pathOf("mask"));
    BinaryFile grouted = BinaryFile::createForWrite(folder.pathOf("pixels"));
    for (std::uint32_t colour : {3u, 4u, 5u, 6u, 7u}) grouted.writeByte(colour);
    grouted.seek(0);
    mergeMask(normal, grouted, 2);
    EXPECT_EQ(normal.position(), 2);
    EXPECT_EQ(grouted.position(), 4);
    ASSERT_TRUE(grouted.close());
    const std::uint8_t first = c.masks ? kMaskIndex : 3;
    const std::uint8_t last = c.masks ? kMaskIndex : 6;
    EXPECT_EQ(folder.read("pixels"), (Bytes{first, 4, 5, last, 7}));
}

TEST_P(MaskNibble, ComesBackAsFifteenOrZeroAndAMaskedColourIsLost) {
    const NibbleCase& c = GetParam();
    // One 8x8 tile of colour 9, every mask nibble the row's.
    const Bytes normal = test::normalBmp(
        16, 8, [&c](std::int32_t x, std::int32_t) { return x < 8 ? std::uint8_t{9} : c.nibble; });
    const Bytes grouted = engrout(kTiles8, normal);
    const Bytes tile = pixelBytes(grouted);
    ASSERT_EQ(tile.size(), 72u);
    for (std::size_t i = 8; i < 72; ++i) ASSERT_EQ(tile[i], c.masks ? kMaskIndex : 9) << i;

    const Bytes back = pixelBytes(degrout(kTiles8, grouted));
    ASSERT_EQ(back.size(), 64u);
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(Bytes(back.begin() + static_cast<std::ptrdiff_t>(row * 8),
                        back.begin() + static_cast<std::ptrdiff_t>(row * 8 + 8)),
                  c.masks ? (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})
                          : (Bytes{0x99, 0x99, 0x99, 0x99, 0, 0, 0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(MaskRule, MaskNibble,
                         ::testing::Values(NibbleCase{"Zero", 0, false}, NibbleCase{"One", 1, true},
                                           NibbleCase{"Seven", 7, true},
                                           NibbleCase{"Fourteen", 14, true},
                                           NibbleCase{"Fifteen", 15, true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct IndexCase {
    const char* name;
    std::uint8_t index;
    std::uint8_t colour;
    bool masked;
};
std::ostream& operator<<(std::ostream& out, const IndexCase& c) {
    return out << c.name;
}

class GroutedIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(GroutedIndex, SplitsIntoItsLowFourBitsAndAMaskAboveFifteen) {
    const IndexCase& c = GetParam();
    const std::uint8_t mask = c.masked ? 0x0F : 0x00;
    TestFolder folder;
    folder.write("pixels", {c.index, 3, 3, c.index, 99});
    BinaryFile grouted = BinaryFile::openForRead(folder.pathOf("pixels"));
    BinaryFile normal = BinaryFile::createForWrite(folder.pathOf("mask"));
    splitMask(grouted, normal, 2);
    EXPECT_EQ(grouted.position(), 4);
    ASSERT_TRUE(normal.close());
    EXPECT_EQ(folder.read("mask"),
              (Bytes{static_cast<std::uint8_t>(mask << 4), static_cast<std::uint8_t>(mask)}));

    // A tile painted with the index, grout row included.
    const Bytes grouted8 = test::groutedBmp(
        8, 9, [&c](std::int32_t, std::int32_t) { return c.index; }, kMaskColour, kGroutColour);
    const Bytes normal8 = degrout(kTiles8, grouted8);
    const Bytes pixels = pixelBytes(normal8);
    ASSERT_EQ(pixels.size(), 64u);
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(pixels[row * 8], c.colour * 0x11) << row;
        EXPECT_EQ(pixels[row * 8 + 4], mask * 0x11) << row;
    }
    // The next engrout gives 0 to 15 back, and the mask index for every masked pixel.
    const Bytes again = pixelBytes(engrout(kTiles8, normal8));
    for (std::size_t i = 8; i < 72; ++i) ASSERT_EQ(again[i], c.masked ? 16 : c.index) << i;
}

INSTANTIATE_TEST_SUITE_P(MaskRule, GroutedIndex,
                         ::testing::Values(IndexCase{"Zero", 0, 0, false},
                                           IndexCase{"Fifteen", 15, 15, false},
                                           IndexCase{"MaskIndex", 16, 0, true},
                                           IndexCase{"GroutColourInsideATile", 17, 1, true},
                                           IndexCase{"ThirtySeven", 37, 5, true},
                                           IndexCase{"TwoHundred", 200, 8, true},
                                           IndexCase{"TwoHundredFiftyFive", 255, 15, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MaskRule, CountsOfZeroOrLessDoNothing) {
    TestFolder folder;
    folder.write("in", {0xFF, 0xFF});
    BinaryFile in = BinaryFile::openForRead(folder.pathOf("in"));
    BinaryFile out = BinaryFile::createForWrite(folder.pathOf("out"));
    mergeMask(in, out, 0);
    mergeMask(in, out, -3);
    splitMask(in, out, 0);
    splitMask(in, out, -1);
    EXPECT_EQ(in.position(), 0);
    EXPECT_EQ(out.position(), 0);
    ASSERT_TRUE(out.close());
    EXPECT_TRUE(folder.read("out").empty());
}

// ---- Masked sheets of 16x16 tiles ----

TEST(MaskedTiles16, WorkedSheetGroutsWithMaskGroutAndPadWhereTheyBelong) {
    // 64x32: q = 2 tiles a row, r = 2 tile rows.
    const Bytes grouted = engrout(kTiles16, maskedSheet(32, 32));
    ASSERT_EQ(grouted.size(), 2302u);
    EXPECT_EQ(getLong(grouted, 2), 2302u);
    EXPECT_EQ(getLong(grouted, 10), 1078u);
    EXPECT_EQ(getLong(grouted, 18), 34u);
    EXPECT_EQ(getLong(grouted, 22), 34u);
    EXPECT_EQ(grouted[28], 8);
    const auto colours = demo::demoPalette16();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(getLong(grouted, 54 + 4 * i), colours[i]);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 16), 0x206000u);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 17), 0xE0A000u);
    for (std::size_t i = 18; i < 256; ++i) ASSERT_EQ(getLong(grouted, 54 + 4 * i), 0u) << i;

    // Rows of 36 bytes: 2 x (16 pixels + grout column), 2 pad bytes. In file
    // order each tile row starts with its grout row, then its pixel rows from
    // the bottom up.
    const Bytes pixels = pixelBytes(grouted);
    for (std::size_t row = 0; row < 34; ++row) {
        for (std::size_t col = 0; col < 36; ++col) {
            const std::uint8_t actual = byteAt(pixels, 36, row, col);
            if (row % 17 == 0) {
                ASSERT_EQ(actual, 17) << "grout row " << row << "," << col;
            } else if (col >= 34) {
                ASSERT_EQ(actual, 0) << "pad " << row << "," << col;
            } else if (col % 17 == 16) {
                ASSERT_EQ(actual, 17) << "grout column " << row << "," << col;
            } else {
                const auto fileRow = static_cast<std::int32_t>(16 * (row / 17) + row % 17 - 1);
                const std::int32_t y = 31 - fileRow;
                const auto x = static_cast<std::int32_t>(16 * (col / 17) + col % 17);
                ASSERT_EQ(actual, mergedAt(x, y)) << row << "," << col;
            }
        }
    }

    const Bytes normal = degrout(kTiles16, grouted);
    ASSERT_EQ(normal.size(), 1142u);
    EXPECT_EQ(getLong(normal, 18), 64u);
    EXPECT_EQ(getLong(normal, 22), 32u);
}

TEST(MaskedTiles16, RoundTripKeepsUnmaskedColoursAndLosesMaskedOnes) {
    const Bytes normal = maskedSheet(64, 48);  // q = 4, r = 3: rows without pad bytes
    const Bytes grouted = engrout(kTiles16, normal);
    EXPECT_EQ(grouted.size(), 1078u + 51 * 68);
    EXPECT_EQ(degrout(kTiles16, grouted), roundTrippedSheet(64, 48));
    // What has been round-tripped once comes back byte for byte.
    EXPECT_EQ(degrout(kTiles16, engrout(kTiles16, roundTrippedSheet(64, 48))),
              roundTrippedSheet(64, 48));
}

TEST(MaskedTiles16, RowsWiderThanOnePieceComeOutTheSame) {
    // 300 tiles a row: more than the stage takes at once, even in the default window.
    constexpr std::int32_t kPanel = 16 * 300;
    const Bytes grouted = engrout(kTiles16, maskedSheet(kPanel, 32));
    const Bytes pixels = pixelBytes(grouted);
    constexpr std::size_t kRowBytes = 17 * 300;  // no pad bytes
    ASSERT_EQ(pixels.size(), 34 * kRowBytes);
    for (std::size_t col = 0; col < kRowBytes; ++col) {
        const auto x = static_cast<std::int32_t>(16 * (col / 17) + col % 17);
        const std::uint8_t expected = col % 17 == 16 ? 17 : mergedAt(x, 31);  // the bottom row
        ASSERT_EQ(byteAt(pixels, kRowBytes, 1, col), expected) << col;
    }
    EXPECT_EQ(degrout(kTiles16, grouted), roundTrippedSheet(kPanel, 32));
}

TEST(MaskedTiles16, DegroutThenEngroutRewritesGroutPadAndReservedColours) {
    // Tiles hold every index 0 to 255; grout lines hold junk; pad bytes too.
    auto paint = [](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x % 17 == 16 || y % 17 == 16) return 99;
        return static_cast<std::uint8_t>(x * 7 + y * 16);
    };
    Bytes grouted = test::groutedBmp(34, 34, paint, 0x123456, 0x654321);
    for (std::size_t row = 0; row < 34; ++row) {
        grouted[1078 + row * 36 + 34] = 0xAB;
        grouted[1078 + row * 36 + 35] = 0xCD;
    }
    const Bytes regrouted = engrout(kTiles16, degrout(kTiles16, grouted));
    ASSERT_EQ(regrouted.size(), grouted.size());
    EXPECT_EQ(firstBytes(regrouted, 118), firstBytes(grouted, 118));  // header, 16 colours
    EXPECT_EQ(getLong(regrouted, 54 + 4 * 16), 0x206000u);
    EXPECT_EQ(getLong(regrouted, 54 + 4 * 17), 0xE0A000u);
    const Bytes before = pixelBytes(grouted);
    const Bytes after = pixelBytes(regrouted);
    for (std::size_t row = 0; row < 34; ++row) {
        for (std::size_t col = 0; col < 36; ++col) {
            const std::uint8_t was = byteAt(before, 36, row, col);
            const std::uint8_t now = byteAt(after, 36, row, col);
            if (row % 17 == 0)
                ASSERT_EQ(now, 17) << row << "," << col;
            else if (col >= 34)
                ASSERT_EQ(now, 0) << row << "," << col;
            else if (col % 17 == 16)
                ASSERT_EQ(now, 17) << row << "," << col;
            else
                ASSERT_EQ(now, was <= 16 ? was : 16) << row << "," << col;
        }
    }
}

TEST(MaskedTiles16, HeightsBeyondWholeTilesKeepOnlyTheFirstRowsInTheFile) {
    // 40 rows: the first 32 in the file, the bottom of the picture, make two tile rows.
    const Bytes tall = maskedSheet(32, 40);
    const Bytes grouted = engrout(kTiles16, tall);
    EXPECT_EQ(getLong(grouted, 22), 34u);
    EXPECT_EQ(pixelBytes(grouted),
              pixelBytes(engrout(
                  kTiles16, withPixels(64, 32, false, firstBytes(pixelBytes(tall), 32 * 32)))));
    // A grouted height of 40 keeps two tile rows of 17.
    Bytes tallGrouted =
        withPixels(34, 40, true, pixelBytes(engrout(kTiles16, maskedSheet(32, 48))));
    tallGrouted.resize(1078 + 40 * 36);
    const Bytes normal = degrout(kTiles16, tallGrouted);
    EXPECT_EQ(getLong(normal, 22), 32u);
    EXPECT_EQ(pixelBytes(normal), firstBytes(pixelBytes(roundTrippedSheet(32, 48)), 32 * 32));
}

// The first `keep` bytes of each row of `rowBytes`.
Bytes leftOfRows(const Bytes& pixels, std::size_t rowBytes, std::size_t keep) {
    Bytes left;
    for (std::size_t at = 0; at + rowBytes <= pixels.size(); at += rowBytes)
        left.insert(left.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
                    pixels.begin() + static_cast<std::ptrdiff_t>(at + keep));
    return left;
}

TEST(MaskedTiles16, WidthsBeyondWholeTilesAreCutAtTheFilesOwnRows) {
    // 70 wide: q = 2, the left 64 pixels of rows that lie 36 bytes apart.
    const Bytes wide = maskedSheet(35, 32);
    const Bytes grouted = engrout(kTiles16, wide);
    EXPECT_EQ(getLong(grouted, 18), 34u);
    EXPECT_EQ(grouted,
              engrout(kTiles16, withPixels(64, 32, false, leftOfRows(pixelBytes(wide), 36, 32))));
    // A grouted width of 40: rows of 40 bytes, of which the first 36 are read.
    const Bytes grouted40 = test::groutedBmp(40, 34, colourAt, kMaskColour, kGroutColour);
    const Bytes normal = degrout(kTiles16, grouted40);
    EXPECT_EQ(getLong(normal, 18), 64u);
    EXPECT_EQ(normal, degrout(kTiles16,
                              withPixels(34, 34, true, leftOfRows(pixelBytes(grouted40), 40, 36))));
}

// Without one whole tile the twin would become an empty picture; a source cut
// short would be converted with zeros for what is missing. Both are refused.
TEST(MaskedTiles16, SheetsSmallerThanOneTileAndShortSourcesAreRefused) {
    EXPECT_TRUE(engrout(kTiles16, maskedSheet(15, 32)).empty());  // 30 wide: q = 0
    EXPECT_TRUE(engrout(kTiles16, maskedSheet(32, 15)).empty());
    EXPECT_TRUE(
        degrout(kTiles16, test::groutedBmp(16, 34, colourAt, kMaskColour, kGroutColour)).empty());
    Bytes normal = maskedSheet(16, 16);
    normal.resize(118 + 3 * 16 + 4);
    EXPECT_TRUE(engrout(kTiles16, normal).empty());
    Bytes grouted = test::groutedBmp(17, 17, colourAt, kMaskColour, kGroutColour);
    grouted.resize(1078 + 20 * 4 + 10);
    EXPECT_TRUE(degrout(kTiles16, grouted).empty());
    grouted = test::groutedBmp(8, 9, colourAt, kMaskColour, kGroutColour);
    grouted.resize(1078 + 8 + 2 * 8 + 3);
    EXPECT_TRUE(degrout(kTiles8, grouted).empty());
}

// ---- The masked column of 8x8 tiles ----

TEST(MaskedTiles8, WorkedColumnGroutsAndComesBack) {
    const Bytes normal = maskedSheet(8, 24);  // n = 3
    ASSERT_EQ(normal.size(), 310u);
    const Bytes grouted = engrout(kTiles8, normal);
    ASSERT_EQ(grouted.size(), 1294u);
    EXPECT_EQ(getLong(grouted, 2), 1294u);
    EXPECT_EQ(getLong(grouted, 18), 8u);
    EXPECT_EQ(getLong(grouted, 22), 27u);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 16), 0x206000u);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 17), 0xE0A000u);
    const Bytes pixels = pixelBytes(grouted);
    for (std::size_t row = 0; row < 27; ++row) {
        for (std::size_t x = 0; x < 8; ++x) {
            const std::int32_t fileRow = static_cast<std::int32_t>(8 * (row / 9) + row % 9) - 1;
            ASSERT_EQ(byteAt(pixels, 8, row, x),
                      row % 9 == 0 ? 17 : mergedAt(static_cast<std::int32_t>(x), 23 - fileRow))
                << row << "," << x;
        }
    }
    const Bytes back = degrout(kTiles8, grouted);
    ASSERT_EQ(back.size(), 310u);
    EXPECT_EQ(back, roundTrippedSheet(8, 24));
}

TEST(MaskedTiles8, HeightsBeyondWholeTilesAndTheWidthFieldPlayNoPart) {
    // 20 rows give 2 tiles from the first 16 rows in the file.
    const Bytes grouted = engrout(kTiles8, maskedSheet(8, 20));
    EXPECT_EQ(getLong(grouted, 22), 18u);
    EXPECT_EQ(pixelBytes(grouted),
              pixelBytes(engrout(
                  kTiles8,
                  withPixels(16, 16, false, firstBytes(pixelBytes(maskedSheet(8, 20)), 16 * 8)))));
    // The width field sets how far apart the rows lie: a header claiming 40
    // wide over rows of 8 bytes is shorter than it says.
    Bytes claimsWide = maskedSheet(8, 16);
    demo::putLong(claimsWide, 18, 40);
    EXPECT_TRUE(engrout(kTiles8, claimsWide).empty());
    // Degrout writes 16 wide whatever the grouted width, and 22 rows give 2
    // tiles, the left 8 pixels of rows 100 bytes apart.
    const Bytes column = engrout(kTiles8, maskedSheet(8, 24));
    const Bytes wide = withPixels(99, 22, true, [&] {
        Bytes rows;
        for (std::size_t row = 0; row < 22; ++row) {
            rows.insert(rows.end(), column.begin() + static_cast<std::ptrdiff_t>(1078 + 8 * row),
                        column.begin() + static_cast<std::ptrdiff_t>(1078 + 8 * row + 8));
            rows.insert(rows.end(), 92, 0x33);
        }
        return rows;
    }());
    const Bytes normal = degrout(kTiles8, wide);
    EXPECT_EQ(getLong(normal, 18), 16u);
    EXPECT_EQ(getLong(normal, 22), 16u);
    EXPECT_EQ(pixelBytes(normal), firstBytes(pixelBytes(roundTrippedSheet(8, 24)), 16 * 8));
}

// ---- Every masked kind at many sizes: what the stages write is what the kind
// table counts (the frame refuses destinations over 4 GiB by that count) ----

struct SweepCase {
    const char* name;
    GraphicsKind kind;
    Direction direction;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> heights;
};
std::ostream& operator<<(std::ostream& out, const SweepCase& c) {
    return out << c.name;
}

class MaskedKindSizes : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MaskedKindSizes, WriteTheCountedBytesAndSettleAfterOneRoundTrip) {
    const SweepCase& c = GetParam();
    const KindInfo& info = kindInfo(c.kind);
    const bool engrouting = c.direction == Direction::Engrout;
    const Direction back = engrouting ? Direction::Degrout : Direction::Engrout;
    for (std::int32_t width : c.widths) {
        for (std::int32_t height : c.heights) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const Bytes source =
                engrouting ? test::normalBmp(width, height, colourAt)
                           : test::groutedBmp(width, height, colourAt, kMaskColour, kGroutColour);
            const Bytes converted = test::convertAtEveryBufferSize(c.kind, c.direction, source);
            const DestinationGeometry d = destinationGeometry(info, c.direction, width, height);
            if (d.pixelBytes == 0) {  // nothing to convert: refused, the twin is kept
                EXPECT_TRUE(converted.empty());
                continue;
            }
            ASSERT_EQ(static_cast<std::int64_t>(converted.size()), d.length);
            EXPECT_EQ(getLong(converted, 2), converted.size());
            EXPECT_EQ(getLong(converted, 18), static_cast<std::uint32_t>(d.width));
            EXPECT_EQ(getLong(converted, 22), static_cast<std::uint32_t>(d.height));
            const Bytes there = test::convertAtEveryBufferSize(c.kind, back, converted);
            EXPECT_EQ(test::convertAtEveryBufferSize(c.kind, c.direction, there), converted);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EverySize, MaskedKindSizes,
    ::testing::Values(
        SweepCase{"Tiles16Engrout",
                  kTiles16,
                  Direction::Engrout,
                  {0, 31, 32, 33, 64, 96, 97, 128},
                  {0, 15, 16, 17, 40}},
        SweepCase{"Tiles16Degrout",
                  kTiles16,
                  Direction::Degrout,
                  {0, 16, 17, 18, 34, 51, 68, 69},
                  {0, 16, 17, 18, 40}},
        SweepCase{"Tiles8Engrout", kTiles8, Direction::Engrout, {0, 16, 40}, {0, 7, 8, 9, 20, 24}},
        SweepCase{"Tiles8Degrout", kTiles8, Direction::Degrout, {0, 8, 99}, {0, 8, 9, 10, 22, 27}},
        // Odd panel widths among them.
        SweepCase{"BitmapEngrout",
                  GraphicsKind::MaskedBitmap,
                  Direction::Engrout,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 64},
                  {0, 1, 3}},
        SweepCase{"BitmapDegrout",
                  GraphicsKind::MaskedBitmap,
                  Direction::Degrout,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 32},
                  {0, 1, 3}},
        SweepCase{"SpritesEngrout",
                  GraphicsKind::SpriteSheet,
                  Direction::Engrout,
                  {0, 2, 3, 5, 6, 9, 12, 15, 21, 24, 25, 26, 48},
                  {0, 1, 3}},
        SweepCase{"SpritesDegrout",
                  GraphicsKind::SpriteSheet,
                  Direction::Degrout,
                  {0, 1, 2, 3, 4, 6, 10, 11, 16, 32},
                  {0, 1, 3}}),
    [](const auto& row) { return std::string(row.param.name); });

// The frame refuses a destination longer than a BMP's 32-bit size field by the
// table's count, before writing anything; at the largest height that fits, the
// count must not be a byte too high, nor too low at the first that does not.
// Odd panel widths are counted as converted: one pixel less in every panel.
struct LimitCase {
    const char* name;
    GraphicsKind kind;
    Direction direction;
    std::int32_t width;
    std::int32_t largestHeight;  // the destination is just under 4 GiB
    std::int32_t refusedHeight;  // the next height that gives more counted bytes
};
std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.name;
}

class SizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SizeLimit, IsCountedAsTheStageWritesIt) {
    const LimitCase& c = GetParam();
    const bool engrouting = c.direction == Direction::Engrout;
    TestFolder folder;
    ConvertOptions options;
    options.folder = folder.path();
    options.dryRun = true;
    auto check = [&](std::int32_t height) {
        Bytes source = engrouting ? test::normalBmp(1, 1, colourAt)
                                  : test::groutedBmp(1, 1, colourAt, kMaskColour, kGroutColour);
        demo::putLong(source, 18, static_cast<std::uint32_t>(c.width));
        demo::putLong(source, 22, static_cast<std::uint32_t>(height));
        folder.write(engrouting ? "N.BMP" : "GN.BMP", source);
        return convertNamedPair(c.kind, c.direction, "N.BMP", "GN.BMP", options).error.fault;
    };
    // The largest passes the size limit and is refused only for being far
    // shorter than its header says.
    EXPECT_EQ(check(c.largestHeight), ConversionFault::Truncated);
    EXPECT_EQ(check(c.refusedHeight), ConversionFault::TooLarge);
    EXPECT_EQ(folder.names().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMaskedKind, SizeLimit,
    ::testing::Values(
        // One tile a row: 17 rows of 20 bytes a tile row; back, 16 rows of 16 bytes.
        LimitCase{"Tiles16Engrout", kTiles16, Direction::Engrout, 32, 202116048, 202116064},
        LimitCase{"Tiles16Degrout", kTiles16, Direction::Degrout, 17, 285212655, 285212672},
        // 72 bytes a tile grouted, 64 normal.
        LimitCase{"Tiles8Engrout", kTiles8, Direction::Engrout, 16, 477218464, 477218472},
        LimitCase{"Tiles8Degrout", kTiles8, Direction::Degrout, 8, 603979758, 603979767},
        // Panels of 3 pixels: 2 grouted bytes a panel, 1 normal.
        LimitCase{"BitmapEngrout", GraphicsKind::MaskedBitmap, Direction::Engrout, 6, 2147483108,
                  2147483109},
        LimitCase{"BitmapDegrout", GraphicsKind::MaskedBitmap, Direction::Degrout, 3, 2147483588,
                  2147483589},
        LimitCase{"SpritesEngrout", GraphicsKind::SpriteSheet, Direction::Engrout, 9, 1073741554,
                  1073741555},
        LimitCase{"SpritesDegrout", GraphicsKind::SpriteSheet, Direction::Degrout, 6, 1431655725,
                  1431655726}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace seamwell
