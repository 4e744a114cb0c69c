#include "ui/common/layout_controls.h"

#include <gtest/gtest.h>

#include <ostream>

namespace seamwell::ui {

std::ostream& operator<<(std::ostream& out, const ControlRect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ") " << rect.width << " x " << rect.height;
}

std::ostream& operator<<(std::ostream& out, const ControlsLayout& layout) {
    return out << "log " << layout.logArea << ", button " << layout.syncButton;
}

namespace {

struct LayoutRow {
    const char* name;
    int width;
    int height;
    ControlsLayout expected;
    int dotsPerInch = 96;
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
    return out << row.name;
}

constexpr ControlRect logAt(int width, int height) {
    return {.x = 5, .y = 5, .width = width, .height = height};
}
constexpr ControlRect buttonAt(int x, int y) {
    return {.x = x, .y = y, .width = 50, .height = 30};
}

class LayoutControls : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutControls, PlacesTheLogAndTheButtonForTheClientSize) {
    const LayoutRow& row = GetParam();
    EXPECT_EQ(layoutControls(row.width, row.height, row.dotsPerInch), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ClientSizes, LayoutControls,
    ::testing::Values(
        // Log x 5..244, y 5..109; button x 100..149, y 115..144.
        LayoutRow{"AtCreation", 250, 150, {logAt(240, 105), buttonAt(100, 115)}},
        // The odd pixel of the width is dropped by the halving.
        LayoutRow{"OneWider", 251, 150, {logAt(241, 105), buttonAt(100, 115)}},
        LayoutRow{"TwoWider", 252, 150, {logAt(242, 105), buttonAt(101, 115)}},
        LayoutRow{"Large", 1000, 700, {logAt(990, 655), buttonAt(475, 665)}},
        LayoutRow{"WidthEleven", 11, 150, {logAt(1, 105), buttonAt(-20, 115)}},
        LayoutRow{"WidthTen", 10, 150, {logAt(0, 105), buttonAt(-20, 115)}},
        // W - 10 would be negative; the button lies partly left of the client area.
        LayoutRow{"WidthNine", 9, 150, {logAt(0, 105), buttonAt(-21, 115)}},
        LayoutRow{"HeightFortySix", 250, 46, {logAt(240, 1), buttonAt(100, 11)}},
        LayoutRow{"HeightFortyFive", 250, 45, {logAt(240, 0), buttonAt(100, 10)}},
        LayoutRow{"HeightFortyFour", 250, 44, {logAt(240, 0), buttonAt(100, 9)}},
        // Below 35 the button starts above the client area.
        LayoutRow{"HeightTwenty", 250, 20, {logAt(240, 0), buttonAt(100, -15)}},
        LayoutRow{"Empty", 0, 0, {logAt(0, 0), buttonAt(-25, -35)}},
        // At twice the dots per inch every length doubles: the window at its
        // first size there, 500 x 300.
        LayoutRow{"DoubleDpi",
                  500,
                  300,
                  {{.x = 10, .y = 10, .width = 480, .height = 210},
                   {.x = 200, .y = 230, .width = 100, .height = 60}},
                  192},
        // At 144 the 5-pixel margin rounds up to 8, the button is 75 x 45.
        LayoutRow{"OneAndAHalfDpi",
                  375,
                  225,
                  {{.x = 8, .y = 8, .width = 359, .height = 156},
                   {.x = 150, .y = 172, .width = 75, .height = 45}},
                  144}),
    [](const ::testing::TestParamInfo<LayoutRow>& row) { return std::string(row.param.name); });

struct MinimumRow {
    int dotsPerInch;
    ClientSize expected;
};

std::ostream& operator<<(std::ostream& out, const MinimumRow& row) {
    return out << row.dotsPerInch << " dpi";
}

class MinimumClientSize : public ::testing::TestWithParam<MinimumRow> {};

// The button whole inside its margins, and a log of some characters and lines.
TEST_P(MinimumClientSize, KeepsTheButtonWholeAndTheLogReadable) {
    const MinimumRow& row = GetParam();
    const ClientSize minimum = minimumClientSize(row.dotsPerInch);
    EXPECT_EQ(minimum, row.expected);
    const ControlsLayout layout = layoutControls(minimum.width, minimum.height, row.dotsPerInch);
    const int margin = layout.logArea.x;
    EXPECT_GE(layout.syncButton.x, margin);
    EXPECT_LE(layout.syncButton.x + layout.syncButton.width, minimum.width - margin);
    EXPECT_GE(layout.syncButton.y, layout.logArea.y + layout.logArea.height + margin);
    EXPECT_EQ(layout.syncButton.y + layout.syncButton.height, minimum.height - margin);
    EXPECT_GE(layout.logArea.width, scaledToDpi(100, row.dotsPerInch));
    EXPECT_GE(layout.logArea.height, scaledToDpi(40, row.dotsPerInch));
}

INSTANTIATE_TEST_SUITE_P(DotsPerInch, MinimumClientSize,
                         ::testing::Values(MinimumRow{96, {120, 90}}, MinimumRow{120, {150, 113}},
                                           MinimumRow{144, {180, 135}},
                                           MinimumRow{192, {240, 180}}),
                         [](const ::testing::TestParamInfo<MinimumRow>& row) {
                             return std::to_string(row.param.dotsPerInch);
                         });

TEST(ScaledToDpi, RoundsToTheNearestPixel) {
    EXPECT_EQ(scaledToDpi(5, 96), 5);
    EXPECT_EQ(scaledToDpi(5, 144), 8);      // 7.5
    EXPECT_EQ(scaledToDpi(5, 120), 6);      // 6.25
    EXPECT_EQ(scaledToDpi(-25, 144), -38);  // -37.5, away from zero
    EXPECT_EQ(scaledToDpi(250, 192), 500);
}

}  // namespace
}  // namespace seamwell::ui
