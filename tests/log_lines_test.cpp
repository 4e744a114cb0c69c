/*
 * Checks the rules by which log lines are told apart, stepped through and coloured. One table
 * sorts sample lines into failures and failures of a single file, a plain test steps through a
 * list of failure line numbers in both directions, and a second table asks for a failure colour on
 * several backgrounds and measures its contrast. No window is opened: the functions get plain
 * values.
 */
#include "ui/common/log_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace seamwell::ui {
namespace {

struct LineRow {
    const char* line;
    bool failure;
    bool fileFailure = false;  // a conversion's failure, not the summary
};

// The quotes keep the empty line visible in the output of a failed test.
std::ostream& operator<<(std::ostream& out, const LineRow& row) {
    return out << '"' << row.line << '"';
}

class FailureLine : public ::testing::TestWithParam<LineRow> {};

TEST_P(FailureLine, IsTold) {
    EXPECT_EQ(isFailureLine(GetParam().line), GetParam().failure);
    EXPECT_EQ(isFileFailureLine(GetParam().line), GetParam().fileFailure);
}

// A summary such as "1 file could not be synced." is a failure but no file's failure, so the two
// answers differ there. "3 files would be converted." shows that a count at the start makes no
// failure by itself.
INSTANTIATE_TEST_SUITE_P(
    Lines, FailureLine,
    ::testing::Values(LineRow{"(en) 1TIL0000.BMP", false}, LineRow{"(de) 2SPR0003.BMP", false},
                      LineRow{"(en) 2TIL0000.BMP failed: it is not a BMP file", true, true},
                      LineRow{"(de) 1MBM0000.BMP failed: cannot write in folder /a (Read-only "
                              "file system)",
                              true, true},
                      LineRow{"Both versions are up to date.", false},
                      LineRow{"1 file could not be synced.", true},
                      LineRow{"12 files could not be synced.", true},
                      LineRow{"3 files would be converted.", false}, LineRow{"", false}));

TEST(AdjacentFailure, GoesToTheNextOrPreviousFailureRoundTheEnd) {
    const std::vector<int> failures{3, 10, 42};
    struct Row {
        int current;
        bool forward;
        int expected;
    };
    // The current line need not be in the list: from 5 the next is 10, from 11 the previous is 10.
    // Past an end the search goes round, so 42 and 99 lead on to 3, and 0 and 3 lead back to 42.
    for (const Row& row : {Row{0, true, 3}, Row{3, true, 10}, Row{5, true, 10}, Row{42, true, 3},
                           Row{99, true, 3}, Row{0, false, 42}, Row{3, false, 42},
                           Row{10, false, 3}, Row{11, false, 10}, Row{99, false, 42}})
        EXPECT_EQ(adjacentFailure(failures, row.current, row.forward), row.expected)
            << "from line " << row.current << (row.forward ? " on" : " back");
    // With no failure to go to the answer is -1, which cannot be mistaken for a line number.
    EXPECT_EQ(adjacentFailure({}, 0, true), -1);
    EXPECT_EQ(adjacentFailure({7}, 7, true), 7) << "the only failure is its own next one";
}

struct BackgroundRow {
    const char* name;
    Rgb background;
};

std::ostream& operator<<(std::ostream& out, const BackgroundRow& row) {
    return out << row.name;
}

class FailureColour : public ::testing::TestWithParam<BackgroundRow> {};

TEST_P(FailureColour, StaysReadableOnTheBackground) {
    const Rgb background = GetParam().background;
    const Rgb red = failureTextColour(background);
    EXPECT_GE(contrastRatio(red, background), 4.5);
    // Contrast alone would accept white on black, where red and green are equal; this check rules
    // out such a grey.
    EXPECT_GT(red.red, red.green) << "a failure reads as red";
}

INSTANTIATE_TEST_SUITE_P(Themes, FailureColour,
                         ::testing::Values(BackgroundRow{"White", {255, 255, 255}},
                                           BackgroundRow{"DialogGrey", {0xEF, 0xEF, 0xEF}},
                                           BackgroundRow{"Cream", {0xFF, 0xF8, 0xE0}},
                                           BackgroundRow{"Black", {0, 0, 0}},
                                           BackgroundRow{"DarkGrey", {0x2A, 0x2A, 0x2A}},
                                           BackgroundRow{"DarkBlue", {0x1E, 0x22, 0x33}}),
                         [](const ::testing::TestParamInfo<BackgroundRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace seamwell::ui
