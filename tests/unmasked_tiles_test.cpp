/*
 * Converts small bitmaps built in memory between the normal and the grouted layout, and checks
 * file sizes, header fields, palette entries and pixel bytes. The fixture's two helpers pass the
 * test parameter on as the buffer size, so each test runs once per size with the same expected
 * bytes. A refused conversion shows up as an empty result.
 */
#include "grout/unmasked_tiles.h"

#include <gtest/gtest.h>

#include "convert/frame.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using demo::getLong;
using test::Bytes;
using test::convertBytes;
using test::groutedBmp;
using test::normalBmp;
using test::pixelBytes;

constexpr auto kTiles16 = GraphicsKind::UnmaskedTiles16;
constexpr auto kTiles8 = GraphicsKind::UnmaskedTiles8;

// Gives palette indexes 0 to 15, which fit in four bits and never equal the grout index 16.
// Neighbours differ by 3 across and 1 down, modulo 16, so a shifted pixel shows: (5, 2) gives 17 %
// 16 = 1.
std::uint8_t diagonal(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x * 3 + y) % 16);
}

// Every conversion must give the same bytes whatever the buffer size.
class UnmaskedTiles : public ::testing::TestWithParam<std::size_t> {
protected:
    Bytes engrout(GraphicsKind kind, const Bytes& normal) {
        return convertBytes(kind, Direction::Engrout, normal, GetParam());
    }
    Bytes degrout(GraphicsKind kind, const Bytes& grouted) {
        return convertBytes(kind, Direction::Degrout, grouted, GetParam());
    }
};

TEST_P(UnmaskedTiles, OneTileGroutsToSeventeenSquareWithGroutAndPad) {
    const Bytes grouted = engrout(kTiles16, normalBmp(16, 16, diagonal));
    // 54 header bytes and 256 four-byte palette entries make 1078; 17 rows of 17 pixels, each
    // padded to 20 bytes, add 340.
    ASSERT_EQ(grouted.size(), 1418u);
    EXPECT_EQ(getLong(grouted, 2), 1418u);
    EXPECT_EQ(getLong(grouted, 10), 1078u);
    EXPECT_EQ(getLong(grouted, 18), 17u);
    EXPECT_EQ(getLong(grouted, 22), 17u);
    EXPECT_EQ(grouted[28], 8);
    const auto colours = demo::demoPalette16();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(getLong(grouted, 54 + 4 * i), colours[i]);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 16), 0xE0A000u);
    for (std::size_t i = 17; i < 256; ++i) ASSERT_EQ(getLong(grouted, 54 + 4 * i), 0u) << i;

    const Bytes pixels = pixelBytes(grouted);
    // The grout row comes first in the file and carries 16 through its three padding bytes too,
    // whereas the tile rows pad with zeros.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(pixels[i], 16) << "grout row byte " << i;
    for (std::size_t row = 1; row < 17; ++row) {
        // Row 0 is grout, so row 1 holds the tile's bottom line, y = 15, and row 16 its top, y =
        // 0.
        const std::int32_t y = static_cast<std::int32_t>(16 - row);  // file rows run bottom-up
        for (std::int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixels[row * 20 + static_cast<std::size_t>(x)], diagonal(x, y))
                << row << "," << x;
        EXPECT_EQ(pixels[row * 20 + 16], 16);
        EXPECT_EQ((Bytes(pixels.begin() + static_cast<long>(row * 20 + 17),
                         pixels.begin() + static_cast<long>(row * 20 + 20))),
                  (Bytes{0, 0, 0}));
    }
}

TEST_P(UnmaskedTiles, SheetRoundTripsByteForByte) {
    const Bytes normal = normalBmp(256, 64, diagonal);
    ASSERT_EQ(normal.size(), 8310u);
    const Bytes grouted = engrout(kTiles16, normal);
    // The sheet is 16 by 4 tiles, each growing to 17 by 17: 272 * 68 = 18496 pixel bytes after the
    // 1078 of header and palette. A width of 272 needs no row padding.
    ASSERT_EQ(grouted.size(), 19574u);
    EXPECT_EQ(getLong(grouted, 18), 272u);
    EXPECT_EQ(getLong(grouted, 22), 68u);
    EXPECT_EQ(degrout(kTiles16, grouted), normal);
}

TEST_P(UnmaskedTiles, ColumnOfEightByEightTilesRoundTrips) {
    const Bytes normal = normalBmp(8, 40, diagonal);
    ASSERT_EQ(normal.size(), 278u);
    const Bytes grouted = engrout(kTiles8, normal);
    ASSERT_EQ(grouted.size(), 1438u);
    EXPECT_EQ(getLong(grouted, 18), 8u);
    // These tiles gain a grout row but no grout column: the width stays 8 and five tiles of 9 rows
    // make 45. Each tile therefore takes 72 bytes, starting with its grout row.
    EXPECT_EQ(getLong(grouted, 22), 45u);
    const Bytes pixels = pixelBytes(grouted);
    for (std::size_t tile = 0; tile < 5; ++tile)
        for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(pixels[tile * 72 + i], 16);
    EXPECT_EQ(degrout(kTiles8, grouted), normal);
}

TEST_P(UnmaskedTiles, HeightsBeyondWholeTilesDropThePictureTop) {
    // 40 rows: the bottom 32 rows (the first in the file) make two tile rows.
    const Bytes grouted = engrout(kTiles16, normalBmp(16, 40, diagonal));
    EXPECT_EQ(getLong(grouted, 22), 34u);
    EXPECT_EQ(grouted.size(), 1078u + 34 * 20);
    const Bytes back = degrout(kTiles16, grouted);
    const Bytes original = pixelBytes(normalBmp(16, 40, diagonal));
    // A 16-pixel row takes 8 bytes at four bits per pixel, so the 32 kept rows are the first 256
    // pixel bytes.
    EXPECT_EQ(pixelBytes(back), Bytes(original.begin(), original.begin() + 32 * 8));

    // A column 44 high keeps 5 tiles.
    EXPECT_EQ(getLong(engrout(kTiles8, normalBmp(8, 44, diagonal)), 22), 45u);
}

// A sheet without one whole tile would replace its twin with an empty picture.
TEST_P(UnmaskedTiles, SheetsSmallerThanOneTileAreRefused) {
    // In turn: too narrow, one row too low, and a grouted sheet two tiles wide but one row short
    // of the 17 that a grouted tile needs.
    EXPECT_TRUE(engrout(kTiles16, normalBmp(10, 32, diagonal)).empty());
    EXPECT_TRUE(engrout(kTiles16, normalBmp(32, 15, diagonal)).empty());
    EXPECT_TRUE(degrout(kTiles16, groutedBmp(34, 16, diagonal, 0xE0A000, 0)).empty());
}

TEST_P(UnmaskedTiles, DegroutDropsGroutAndKeepsLowFourBitsOfTilePixels) {
    // Grout positions hold junk; tile pixels use indexes above 15.
    auto paint = [](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x == 16 || y == 16) return 200;
        // Low four bits turn 16 into 0 and 17 into 1. Packed two pixels to a byte, each row
        // becomes four 0x00 bytes and then four 0x11 bytes.
        return static_cast<std::uint8_t>(x < 8 ? 16 : 17);
    };
    const Bytes normal = degrout(kTiles16, groutedBmp(17, 17, paint, 0x123456, 0x654321));
    ASSERT_EQ(normal.size(), 246u);
    const Bytes pixels = pixelBytes(normal);
    for (std::size_t row = 0; row < 16; ++row)
        EXPECT_EQ(Bytes(pixels.begin() + static_cast<long>(row * 8),
                        pixels.begin() + static_cast<long>(row * 8 + 8)),
                  (Bytes{0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11}));
    // The next engrout writes grout and the reserved colour afresh.
    const Bytes regrouted = engrout(kTiles16, normal);
    // Offset 54 + 64 is palette entry 16. The pixel checks below cover the grout row's first byte
    // and the grout column in the row after it.
    EXPECT_EQ(getLong(regrouted, 54 + 64), 0xE0A000u);
    EXPECT_EQ(pixelBytes(regrouted)[0], 16);
    EXPECT_EQ(pixelBytes(regrouted)[20 + 16], 16);
}

// The column's rows lie as far apart as the width field says; its first 8
// pixels are the tile column. A header claiming more width than the file
// holds is refused as cut short.
TEST_P(UnmaskedTiles, ColumnRowsLieAsTheWidthFieldSays) {
    const Bytes grouted = engrout(kTiles8, normalBmp(8, 8, diagonal));
    EXPECT_EQ(engrout(kTiles8, normalBmp(16, 8, diagonal)), grouted);
    EXPECT_EQ(degrout(kTiles8, groutedBmp(99, 9, diagonal, 0xE0A000, 0)),
              degrout(kTiles8, groutedBmp(8, 9, diagonal, 0xE0A000, 0)));
    Bytes claimsWide = normalBmp(8, 8, diagonal);
    // The claimed width of 16 needs 8 bytes per row, 64 in all, but the file holds only 8 rows of
    // 4 bytes.
    demo::putLong(claimsWide, 18, 16);
    EXPECT_TRUE(engrout(kTiles8, claimsWide).empty());
}

TEST_P(UnmaskedTiles, ShortSourceIsRefused) {
    Bytes normal = normalBmp(32, 16, diagonal);
    // Keeps the 118 bytes of header and 16-colour palette plus 10 pixel bytes, less than one
    // 16-byte row.
    normal.resize(118 + 10);
    EXPECT_TRUE(engrout(kTiles16, normal).empty());
}

// At size 1 no row or multi-byte field fits in one buffer; 4096 holds the single-tile files whole,
// while the large sheet still needs several. The generated names may use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BufferSizes, UnmaskedTiles, ::testing::Values(1, 4096),
                         [](const auto& row) { return "buffer" + std::to_string(row.param); });

}  // namespace
}  // namespace seamwell
