#include "ui/layout_controls.h"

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
    EXPECT_EQ(layoutControls(row.width, row.height), row.expected);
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
        LayoutRow{"Empty", 0, 0, {logAt(0, 0), buttonAt(-25, -35)}}),
    [](const ::testing::TestParamInfo<LayoutRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace seamwell::ui
