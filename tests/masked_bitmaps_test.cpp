#include "grout/masked_bitmaps.h"

#include <gtest/gtest.h>

#include "convert/frame.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using demo::getLong;
using demo::Painter;
using test::Bytes;
using test::pixelBytes;

constexpr auto kBitmap = GraphicsKind::MaskedBitmap;
constexpr auto kSprites = GraphicsKind::SpriteSheet;

Bytes convert(GraphicsKind kind, Direction direction, const Bytes& source) {
    return test::convertAtEveryBufferSize(kind, direction, source);
}
Bytes engrout(GraphicsKind kind, const Bytes& normal) {
    return convert(kind, Direction::Engrout, normal);
}
Bytes degrout(GraphicsKind kind, const Bytes& grouted) {
    return convert(kind, Direction::Degrout, grouted);
}

std::uint8_t colourAt(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
}
std::uint8_t maskAt(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x + 2 * y) % 5 == 0 ? (x + y) % 15 + 1 : 0);
}
std::uint8_t thirdAt(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x * 5 + y * 7 + 1) % 16);
}

// Normal rows of `panels` panels `panel` pixels wide: picture, mask, third.
Painter normalPanels(std::int32_t panel) {
    return [panel](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x < panel) return colourAt(x, y);
        if (x < 2 * panel) return maskAt(x - panel, y);
        return thirdAt(x - 2 * panel, y);
    };
}
// The same after a round trip: masked pixels colour 0, masks 0 or 15.
Painter roundTrippedPanels(std::int32_t panel) {
    return [panel](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x < panel) return maskAt(x, y) != 0 ? 0 : colourAt(x, y);
        if (x < 2 * panel) return maskAt(x - panel, y) != 0 ? 15 : 0;
        return thirdAt(x - 2 * panel, y);
    };
}
// Grouted rows: the merged panel, then the third panel.
Painter groutedPanels(std::int32_t panel) {
    return [panel](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x < panel) return maskAt(x, y) != 0 ? kMaskIndex : colourAt(x, y);
        return thirdAt(x - panel, y);
    };
}

// These kinds store their rows back to back, without row padding.
Bytes normalFile(std::int32_t width, std::int32_t height, const Painter& paint) {
    return demo::bmpFile(width, height, 4, demo::demoPalette16(),
                         demo::packedRows4(width, height, paint, false));
}
Bytes groutedFile(std::int32_t width, std::int32_t height, const Painter& paint) {
    return demo::bmpFile(width, height, 8,
                         demo::groutedPalette(demo::demoPalette16(), kMaskColour, 0),
                         demo::packedRows8(width, height, paint, false));
}
// A file of the given version and size around pixel data taken as it is.
Bytes withPixels(std::int32_t width, std::int32_t height, bool grouted, const Bytes& pixels) {
    if (grouted)
        return demo::bmpFile(width, height, 8,
                             demo::groutedPalette(demo::demoPalette16(), kMaskColour, 0), pixels);
    return demo::bmpFile(width, height, 4, demo::demoPalette16(), pixels);
}

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---- Masked bitmaps ----

TEST(MaskedBitmap, WorkedSizesInBothDirections) {
    const Bytes normal = normalFile(64, 32, normalPanels(32));
    const Bytes grouted = engrout(kBitmap, normal);
    ASSERT_EQ(grouted.size(), 2102u);
    EXPECT_EQ(getLong(grouted, 2), 2102u);
    EXPECT_EQ(getLong(grouted, 18), 32u);
    EXPECT_EQ(getLong(grouted, 22), 32u);
    EXPECT_EQ(grouted[28], 8);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 16), 0x206000u);
    for (std::size_t i = 17; i < 256; ++i) ASSERT_EQ(getLong(grouted, 54 + 4 * i), 0u) << i;
    EXPECT_EQ(pixelBytes(grouted), pixelBytes(groutedFile(32, 32, groutedPanels(32))));

    const Bytes back = degrout(kBitmap, grouted);
    ASSERT_EQ(back.size(), 1142u);
    EXPECT_EQ(back, normalFile(64, 32, roundTrippedPanels(32)));
}

TEST(MaskedBitmap, MaskRuleAppliesUnchanged) {
    // Picture 0x12 0x34, mask 0xF0 0x0F: the first and the last pixel are masked.
    const Bytes grouted = engrout(kBitmap, withPixels(8, 1, false, Bytes{0x12, 0x34, 0xF0, 0x0F}));
    EXPECT_EQ(pixelBytes(grouted), (Bytes{16, 2, 3, 16}));
    // Colours 1 and 4 were masked: they come back as 0.
    EXPECT_EQ(pixelBytes(degrout(kBitmap, grouted)), (Bytes{0x02, 0x30, 0xF0, 0x0F}));

    // A mask nibble of 7 masks as 15 does, and comes back as 15.
    EXPECT_EQ(
        pixelBytes(degrout(
            kBitmap, engrout(kBitmap, withPixels(8, 1, false, Bytes{0x12, 0x34, 0x70, 0x07})))),
        (Bytes{0x02, 0x30, 0xF0, 0x0F}));

    // 37 is colour 5, masked; 255 colour 15, masked; 16 colour 0, masked.
    EXPECT_EQ(pixelBytes(degrout(kBitmap, withPixels(4, 1, true, Bytes{37, 5, 16, 255}))),
              (Bytes{0x55, 0x0F, 0xF0, 0xFF}));
}

TEST(MaskedBitmap, DegroutThenEngroutKeepsZeroToSixteenAndRewritesTheReservedColours) {
    // Every index 0 to 255 in the merged panel; junk in the reserved palette entries.
    Bytes grouted =
        demo::bmpFile(16, 16, 8, demo::groutedPalette(demo::demoPalette16(), 0x123456, 0x654321),
                      demo::packedRows8(16, 16, [](std::int32_t x, std::int32_t y) {
                          return static_cast<std::uint8_t>(16 * y + x);
                      }));
    const Bytes regrouted = engrout(kBitmap, degrout(kBitmap, grouted));
    ASSERT_EQ(regrouted.size(), grouted.size());
    EXPECT_EQ(firstBytes(regrouted, 118), firstBytes(grouted, 118));
    EXPECT_EQ(getLong(regrouted, 54 + 4 * 16), 0x206000u);
    EXPECT_EQ(getLong(regrouted, 54 + 4 * 17), 0u);
    const Bytes before = pixelBytes(grouted);
    const Bytes after = pixelBytes(regrouted);
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i], before[i] <= 16 ? before[i] : 16) << i;
}

// ---- Sprite sheets ----

TEST(SpriteSheet, WorkedSizesAndTheThirdPanelSurvivesTheRoundTrip) {
    const Bytes normal = normalFile(48, 5, normalPanels(16));
    const Bytes grouted = engrout(kSprites, normal);
    ASSERT_EQ(grouted.size(), 1078u + 2 * 16 * 5);
    EXPECT_EQ(getLong(grouted, 18), 32u);
    EXPECT_EQ(getLong(grouted, 22), 5u);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 16), 0x206000u);
    EXPECT_EQ(getLong(grouted, 54 + 4 * 17), 0u);
    EXPECT_EQ(pixelBytes(grouted), pixelBytes(groutedFile(32, 5, groutedPanels(16))));

    const Bytes back = degrout(kSprites, grouted);
    ASSERT_EQ(back.size(), 118u + 24 * 5);
    EXPECT_EQ(getLong(back, 18), 48u);
    EXPECT_EQ(back, normalFile(48, 5, roundTrippedPanels(16)));
}

TEST(SpriteSheet, ThirdPanelIndexesAboveFifteenKeepTheirLowBitsAndMaskNothing) {
    // One row: a plain merged panel, then a third panel of 16, 17, 200 and 3.
    const Bytes grouted = withPixels(8, 1, true, Bytes{1, 2, 3, 4, 16, 17, 200, 3});
    const Bytes normal = degrout(kSprites, grouted);
    EXPECT_EQ(getLong(normal, 18), 12u);
    EXPECT_EQ(pixelBytes(normal), (Bytes{0x12, 0x34, 0x00, 0x00, 0x01, 0x83}));
    EXPECT_EQ(pixelBytes(engrout(kSprites, normal)), (Bytes{1, 2, 3, 4, 0, 1, 8, 3}));
}

// ---- Widths, heights and short sources ----

TEST(MaskedPanels, WidthsBeyondWholePanelsAreCutAtTheFilesOwnRows) {
    // 26 wide: p = 8, as 24 wide; an editor's rows, 16 bytes apart, of
    // which the first 12 are read.
    auto padded = [](std::int32_t width, std::int32_t height, std::int32_t panel) {
        return demo::bmpFile(width, height, 4, demo::demoPalette16(),
                             demo::packedRows4(width, height, normalPanels(panel), true));
    };
    const Bytes grouted = engrout(kSprites, padded(26, 4, 8));
    EXPECT_EQ(getLong(grouted, 18), 16u);
    EXPECT_EQ(grouted, engrout(kSprites, normalFile(24, 4, normalPanels(8))));
    EXPECT_EQ(engrout(kSprites, padded(25, 4, 8)), grouted);
    EXPECT_EQ(getLong(degrout(kSprites, grouted), 18), 24u);

    // 9 wide: p = 4, as 8 wide.
    EXPECT_EQ(engrout(kBitmap, padded(9, 3, 4)),
              engrout(kBitmap, normalFile(8, 3, normalPanels(4))));

    // 12 wide: p = 6; Seamwell's own grouted rows of 6 bytes without padding, and back.
    const Bytes twelve = normalFile(12, 3, normalPanels(6));
    const Bytes grouted12 = engrout(kBitmap, twelve);
    EXPECT_EQ(getLong(grouted12, 18), 6u);
    EXPECT_EQ(grouted12.size(), 1078u + 6 * 3);
    EXPECT_EQ(pixelBytes(grouted12), pixelBytes(groutedFile(6, 3, groutedPanels(6))));
    const Bytes back12 = degrout(kBitmap, grouted12);
    EXPECT_EQ(back12, normalFile(12, 3, roundTrippedPanels(6)));
    EXPECT_EQ(engrout(kBitmap, back12), grouted12);
    // The same picture as an editor saves it, rows padded to 8 bytes, reads alike.
    EXPECT_EQ(
        degrout(kBitmap,
                demo::bmpFile(6, 3, 8, demo::groutedPalette(demo::demoPalette16(), kMaskColour, 0),
                              demo::packedRows8(6, 3, groutedPanels(6), true))),
        back12);
}

// A height of 0 would replace the twin with an empty picture; a source cut
// short would be converted with zeros for what is missing. Both are refused.
TEST(MaskedPanels, HeightZeroAndShortSourcesAreRefused) {
    for (GraphicsKind kind : {kBitmap, kSprites}) {
        SCOPED_TRACE(kindName(kind));
        EXPECT_TRUE(engrout(kind, normalFile(48, 0, normalPanels(16))).empty());
        EXPECT_TRUE(degrout(kind, groutedFile(32, 0, groutedPanels(16))).empty());
    }
    Bytes normal = normalFile(24, 3, normalPanels(8));
    normal.resize(118 + 12 + 6);
    EXPECT_TRUE(engrout(kSprites, normal).empty());
    Bytes cut = withPixels(8, 3, true, Bytes{16, 1, 2, 16, 3, 4, 5, 6, 16, 7, 16, 16, 16});
    cut.resize(1078 + 8 + 3);
    EXPECT_TRUE(degrout(kBitmap, cut).empty());
}

// ---- Odd panel widths ----

// A panel of odd width p converts its first p - 1 pixels, exactly as a panel of
// p - 1 would, while the header keeps the width that follows from p; no byte
// outside the pixel rows is touched and the other direction reads back what
// this one wrote.
struct OddWidthCase {
    const char* name;
    GraphicsKind kind;
    Direction direction;
    std::int32_t oddWidth;     // source width giving an odd panel width
    std::int32_t evenWidth;    // source width of one pixel less in every panel
    std::int32_t headerWidth;  // destination width written
    std::int32_t rowBytes;     // source bytes a row, as converted
};
std::ostream& operator<<(std::ostream& out, const OddWidthCase& c) {
    return out << c.name;
}

class OddPanelWidth : public ::testing::TestWithParam<OddWidthCase> {};

TEST_P(OddPanelWidth, ConvertsOnePixelLessInEveryPanelAndKeepsBothDirectionsInStep) {
    const OddWidthCase& c = GetParam();
    const bool engrouting = c.direction == Direction::Engrout;
    constexpr std::int32_t kHeight = 5;
    // Source rows back to back; every row's first pixel is masked, so a mask
    // pass that began before its row would show.
    // Grouted indexes stay within 0 to 16, which come back unchanged.
    Bytes rows;
    for (std::int32_t i = 0; i < c.rowBytes * kHeight; ++i) {
        const std::int32_t value = (i * 37 + 11) % (engrouting ? 256 : 17);
        rows.push_back(
            static_cast<std::uint8_t>(i % c.rowBytes == 0 ? (engrouting ? 0x9A : 16) : value));
    }
    if (engrouting && c.rowBytes > 0) {  // the first mask byte masks the row's first pixel
        const std::int32_t maskStart = c.rowBytes / (c.kind == kBitmap ? 2 : 3);
        for (std::int32_t row = 0; row < kHeight; ++row)
            rows[static_cast<std::size_t>(row * c.rowBytes + maskStart)] |= 0xF0;
    }
    const Bytes odd = withPixels(c.oddWidth, kHeight, !engrouting, rows);
    const Bytes even = withPixels(c.evenWidth, kHeight, !engrouting, rows);

    const Bytes converted = convert(c.kind, c.direction, odd);
    if (c.rowBytes == 0) {  // not one pixel to convert: refused, the twin is kept
        EXPECT_TRUE(converted.empty());
        return;
    }
    const Bytes reference = convert(c.kind, c.direction, even);
    EXPECT_EQ(getLong(converted, 18), static_cast<std::uint32_t>(c.headerWidth));
    Bytes sameWidth = converted;
    demo::putLong(sameWidth, 18, getLong(reference, 18));
    EXPECT_EQ(sameWidth, reference);  // palette, size field and every pixel byte

    const Direction back = engrouting ? Direction::Degrout : Direction::Engrout;
    const Bytes returned = convert(c.kind, back, converted);
    EXPECT_EQ(convert(c.kind, c.direction, returned), converted);
}

INSTANTIATE_TEST_SUITE_P(
    MaskedPanels, OddPanelWidth,
    ::testing::Values(
        // rowBytes: picture and mask (and third) panels of floor(p / 2) bytes,
        // or grouted panels of 2 * floor(p / 2).
        OddWidthCase{"BitmapTenWide", kBitmap, Direction::Engrout, 10, 8, 5, 4},
        OddWidthCase{"BitmapSevenWide", kBitmap, Direction::Engrout, 7, 4, 3, 2},
        // p = 1: no pixel at all would be converted, so the source is refused.
        OddWidthCase{"BitmapThreeWide", kBitmap, Direction::Engrout, 3, 0, 1, 0},
        OddWidthCase{"GroutedBitmapFiveWide", kBitmap, Direction::Degrout, 5, 4, 10, 4},
        OddWidthCase{"GroutedBitmapOneWide", kBitmap, Direction::Degrout, 1, 0, 2, 0},
        OddWidthCase{"SpritesFifteenWide", kSprites, Direction::Engrout, 15, 12, 10, 6},
        OddWidthCase{"SpritesTwentyTwoWide", kSprites, Direction::Engrout, 22, 18, 14, 9},
        OddWidthCase{"GroutedSpritesTenWide", kSprites, Direction::Degrout, 10, 8, 15, 8},
        OddWidthCase{"GroutedSpritesElevenWide", kSprites, Direction::Degrout, 11, 8, 15, 8}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace seamwell
