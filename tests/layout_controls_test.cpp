/*
 * Checks the arithmetic that places the window's seven controls for a client size and a
 * dots-per-inch value, without opening a window. Tables of rows feed two parameterised tests: one
 * compares the whole layout with expected rectangles, the other takes the minimum size, lays the
 * controls out in it and checks how they fit. A last test pins how a length is rounded when it is
 * scaled. The stream operators make a failed comparison print the rectangles and name its row.
 */
#include "ui/common/layout_controls.h"

#include "ui/common/window_texts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace seamwell::ui {

// This operator and the next stand outside the unnamed namespace, beside the types they print, so
// that GoogleTest finds them by argument-dependent lookup when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const ControlRect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ") " << rect.width << " x " << rect.height;
}

std::ostream& operator<<(std::ostream& out, const ControlsLayout& layout) {
    return out << "log " << layout.logArea << ", folder " << layout.folderButton << ", sync "
               << layout.syncButton << ", undo " << layout.undoButton << ", progress "
               << layout.progressBar << ", sync on save " << layout.syncOnSaveBox
               << ", keep on top " << layout.keepOnTopBox;
}

namespace {

struct LayoutRow {
    const char* name;
    int width;
    int height;
    ControlsLayout expected;
    // Last and defaulted, so that the rows for 96 can leave it out; the two scaled rows give 192
    // and 144.
    int dotsPerInch = 96;
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
    return out << row.name;
}

// The layout at 96 dots per inch of a client area `width` x `height`: the
// log above, the buttons' row 60 pixels above the bottom, the switches' 25.
ControlsLayout at96(int logWidth, int logHeight, int buttonsY, int progressWidth) {
    // A button is 30 high and 5 pixels part the two rows, hence 35: buttons at 300 put the
    // switches at 335, which is 25 above the bottom of a client area 360 high.
    const int switchesY = buttonsY + 35;
    // Designated initialisers have to follow the order in which the struct declares its members,
    // so sync stands before folder here although folder is further left on the screen.
    return {.logArea = {.x = 5, .y = 5, .width = logWidth, .height = logHeight},
            .syncButton = {.x = 80, .y = buttonsY, .width = 50, .height = 30},
            .folderButton = {.x = 5, .y = buttonsY, .width = 70, .height = 30},
            .undoButton = {.x = 135, .y = buttonsY, .width = 50, .height = 30},
            .progressBar = {.x = 190, .y = buttonsY + 7, .width = progressWidth, .height = 16},
            .syncOnSaveBox = {.x = 5, .y = switchesY, .width = 110, .height = 20},
            .keepOnTopBox = {.x = 120, .y = switchesY, .width = 100, .height = 20}};
}

class LayoutControls : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutControls, PlacesEveryControlForTheClientSize) {
    const LayoutRow& row = GetParam();
    EXPECT_EQ(layoutControls(row.width, row.height, row.dotsPerInch), row.expected);
}

// At 96 the log loses 10 of the width and 70 of the height, and the bar gets the width less 195:
// 420 x 360 gives a log of 410 x 290 and a bar of 225. A width of 150 would make the bar -45, so
// it becomes 0. At 144 the positions add up rounded parts: Sync's x is 8 + 105 + 8 = 121, where 80
// * 1.5 would be 120.
INSTANTIATE_TEST_SUITE_P(
    ClientSizes, LayoutControls,
    ::testing::Values(
        // Log x 5..414, y 5..294; buttons y 300..329; switches y 335..354.
        LayoutRow{"AtCreation", kClientWidth, kClientHeight, at96(410, 290, 300, 225)},
        LayoutRow{"OneWider", 421, 360, at96(411, 290, 300, 226)},
        LayoutRow{"Large", 1000, 700, at96(990, 630, 640, 805)},
        // The progress bar has no room left: it is 0 wide, not negative.
        LayoutRow{"Narrow", 150, 360, at96(140, 290, 300, 0)},
        LayoutRow{"HeightSeventy", 420, 70, at96(410, 0, 10, 225)},
        // Below 65 the buttons start above the client area.
        LayoutRow{"HeightTwenty", 420, 20, at96(410, 0, -40, 225)},
        LayoutRow{"Empty", 0, 0, at96(0, 0, -60, 0)},
        // At twice the dots per inch every length doubles.
        LayoutRow{"DoubleDpi",
                  840,
                  720,
                  {.logArea = {.x = 10, .y = 10, .width = 820, .height = 580},
                   .syncButton = {.x = 160, .y = 600, .width = 100, .height = 60},
                   .folderButton = {.x = 10, .y = 600, .width = 140, .height = 60},
                   .undoButton = {.x = 270, .y = 600, .width = 100, .height = 60},
                   .progressBar = {.x = 380, .y = 614, .width = 450, .height = 32},
                   .syncOnSaveBox = {.x = 10, .y = 670, .width = 220, .height = 40},
                   .keepOnTopBox = {.x = 240, .y = 670, .width = 200, .height = 40}},
                  192},
        // At 144 the 5-pixel margin rounds up to 8, Sync is 75 x 45.
        LayoutRow{"OneAndAHalfDpi",
                  630,
                  540,
                  {.logArea = {.x = 8, .y = 8, .width = 614, .height = 433},
                   .syncButton = {.x = 121, .y = 449, .width = 75, .height = 45},
                   .folderButton = {.x = 8, .y = 449, .width = 105, .height = 45},
                   .undoButton = {.x = 204, .y = 449, .width = 75, .height = 45},
                   .progressBar = {.x = 287, .y = 459, .width = 335, .height = 24},
                   .syncOnSaveBox = {.x = 8, .y = 502, .width = 165, .height = 30},
                   .keepOnTopBox = {.x = 181, .y = 502, .width = 150, .height = 30}},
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

// Every button and switch whole inside its margins, and a log of some
// characters and lines.
TEST_P(MinimumClientSize, KeepsEveryControlWholeAndTheLogReadable) {
    const MinimumRow& row = GetParam();
    const ClientSize minimum = minimumClientSize(row.dotsPerInch);
    EXPECT_EQ(minimum, row.expected);
    // The minimum goes back through layoutControls, so the two functions have to agree. At 96 the
    // width of 225 is 5 + 110 + 5 + 100 + 5, the row of switches with its margins.
    const ControlsLayout layout = layoutControls(minimum.width, minimum.height, row.dotsPerInch);
    const int margin = layout.logArea.x;
    // The progress bar is left out, because its width is whatever the row has left: 225 - 195 = 30
    // at 96 dots per inch.
    for (const ControlRect& control : {layout.folderButton, layout.syncButton, layout.undoButton,
                                       layout.syncOnSaveBox, layout.keepOnTopBox}) {
        EXPECT_GE(control.x, margin);
        EXPECT_LE(control.x + control.width, minimum.width - margin);
        EXPECT_GE(control.y, layout.logArea.y + layout.logArea.height + margin);
    }
    // An equality, not a bound: the minimum height leaves no slack below the switches. At 96 they
    // end at 90 + 20 = 110, which is 5 above 115.
    EXPECT_EQ(layout.keepOnTopBox.y + layout.keepOnTopBox.height, minimum.height - margin);
    EXPECT_GE(layout.logArea.width, scaledToDpi(100, row.dotsPerInch));
    EXPECT_GE(layout.logArea.height, scaledToDpi(40, row.dotsPerInch));
}

INSTANTIATE_TEST_SUITE_P(DotsPerInch, MinimumClientSize,
                         ::testing::Values(MinimumRow{96, {225, 115}}, MinimumRow{120, {281, 143}},
                                           MinimumRow{144, {339, 175}},
                                           MinimumRow{192, {450, 230}}),
                         [](const ::testing::TestParamInfo<MinimumRow>& row) {
                             return std::to_string(row.param.dotsPerInch);
                         });

// Halves go away from zero on both sides. Adding a half and truncating would turn -37.5 into -37,
// which the negative case catches.
TEST(ScaledToDpi, RoundsToTheNearestPixel) {
    EXPECT_EQ(scaledToDpi(5, 96), 5);
    EXPECT_EQ(scaledToDpi(5, 144), 8);      // 7.5
    EXPECT_EQ(scaledToDpi(5, 120), 6);      // 6.25
    EXPECT_EQ(scaledToDpi(-25, 144), -38);  // -37.5, away from zero
    EXPECT_EQ(scaledToDpi(250, 192), 500);
}

}  // namespace
}  // namespace seamwell::ui
