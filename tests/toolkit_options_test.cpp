/*
 * Checks how a command line is divided into the arguments Qt takes and those left for the program,
 * and how the value of one Qt option is looked up. Each table row holds a whole command line and
 * the two lists expected from it, and one parameterized test compares both lists in order.
 */
#include "ui/qt/toolkit_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace seamwell::ui {
namespace {

using Arguments = std::vector<std::string>;

struct SplitRow {
    const char* name;
    Arguments arguments;
    // Options with their values, spelled as given: --style=Fusion stays one argument and keeps
    // both dashes.
    Arguments toolkit;
    // A "--" ends the toolkit's options and stays in this list itself, with all that follows it.
    Arguments own;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of as raw bytes.
std::ostream& operator<<(std::ostream& out, const SplitRow& row) {
    return out << row.name;
}

class ToolkitOptions : public ::testing::TestWithParam<SplitRow> {};

TEST_P(ToolkitOptions, AreTakenOutBeforeTheProgramReadsTheRest) {
    const SplitArguments split = splitToolkitOptions(GetParam().arguments);
    EXPECT_EQ(split.toolkit, GetParam().toolkit);
    EXPECT_EQ(split.own, GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ToolkitOptions,
    ::testing::Values(
        SplitRow{"none", {"--help", "DIR"}, {}, {"--help", "DIR"}},
        SplitRow{"with values",
                 {"-platform", "xcb", "DIR", "-style", "Fusion", "-display", ":1"},
                 {"-platform", "xcb", "-style", "Fusion", "-display", ":1"},
                 {"DIR"}},
        SplitRow{"two dashes and =",
                 {"--style=Fusion", "--reverse", "-n"},
                 {"--style=Fusion", "--reverse"},
                 {"-n"}},
        // The value is the toolkit's even where it looks like a folder or an option.
        SplitRow{"value taken whole", {"-qwindowtitle", "--help"}, {"-qwindowtitle", "--help"}, {}},
        SplitRow{"nothing after --", {"--", "-platform", "xcb"}, {}, {"--", "-platform", "xcb"}},
        SplitRow{"a name Qt does not know", {"-platformx", "a"}, {}, {"-platformx", "a"}}));

TEST(ToolkitOptions, ValueIsTheLastGivenInEitherForm) {
    // The name is asked for with one dash but also matches --platform=offscreen, which comes later
    // and so wins over xcb.
    EXPECT_EQ(toolkitOptionValue({"-platform", "xcb", "--platform=offscreen"}, "-platform"),
              "offscreen");
    EXPECT_EQ(toolkitOptionValue({"-style", "Fusion"}, "-platform"), "");
    EXPECT_EQ(toolkitOptionValue({"-display", ":3"}, "-display"), ":3");
}

}  // namespace
}  // namespace seamwell::ui
