/*
 * Checks readCommandLine against a small option table of its own, so the cases don't depend on the
 * options of a real program. Fixed argument lists run as table rows through one parameterized
 * test, which compares the action, the options given and the exact message. Folder arguments that
 * need a real directory or file on disk have a separate test.
 */
#include "command_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_error.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using Arguments = std::vector<std::string>;
using Given = std::vector<std::pair<std::string, std::string>>;

// One option of each sort: a flag with a short form, and an option that takes a value. The
// valueName also supplies the wording when the value is missing: "--settle needs a time in
// milliseconds".
constexpr CommandOption kOptions[] = {
    {.name = "--dry-run", .shortName = "-n"},
    {.name = "--settle", .valueName = "a time in milliseconds"},
};

// Expected options stand under their long names in the order given, repeats included: -n --dry-run
// gives two "--dry-run" entries, each with an empty value.
struct ReadRow {
    const char* name;
    Arguments arguments;
    CommandLine::Action action;
    Given given;
    // Compared in every row, so it must be "" and not null when no message is expected.
    const char* message;  // for UsageError
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ReadRow& row) {
    return out << row.name;
}

class ReadCommandLine : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadCommandLine, ReadsOptionsAndWordsEveryProblem) {
    const ReadRow& row = GetParam();
    const CommandLine read = readCommandLine("prog", row.arguments, kOptions);
    EXPECT_EQ(read.action, row.action);
    EXPECT_EQ(read.given, row.given);
    EXPECT_EQ(read.message, row.message);
}

using Action = CommandLine::Action;

// The two-folder row uses "/" because it exists, so only the count can be at fault.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadCommandLine,
    ::testing::Values(
        ReadRow{"nothing", {}, Action::Run, {}, ""},
        ReadRow{"short and long",
                {"-n", "--dry-run"},
                Action::Run,
                {{"--dry-run", ""}, {"--dry-run", ""}},
                ""},
        ReadRow{"value apart", {"--settle", "5"}, Action::Run, {{"--settle", "5"}}, ""},
        ReadRow{"value after =", {"--settle=7"}, Action::Run, {{"--settle", "7"}}, ""},
        ReadRow{"help wins over what follows", {"-h", "--bogus"}, Action::ShowHelp, {}, ""},
        ReadRow{"version", {"--version"}, Action::ShowVersion, {}, ""},
        ReadRow{"unknown",
                {"--bogus"},
                Action::UsageError,
                {},
                "prog: unknown option '--bogus' (try --help)"},
        // Qt-style single-dash words are options too, and not ours.
        ReadRow{"unknown single dash",
                {"-platform"},
                Action::UsageError,
                {},
                "prog: unknown option '-platform' (try --help)"},
        ReadRow{"a value for a flag",
                {"--dry-run=1"},
                Action::UsageError,
                {},
                "prog: unknown option '--dry-run=1' (try --help)"},
        ReadRow{"missing value",
                {"--settle"},
                Action::UsageError,
                {},
                "prog: --settle needs a time in milliseconds (try --help)"},
        ReadRow{"two folders",
                {"/", "/"},
                Action::UsageError,
                {},
                "prog: more than one folder given (try --help)"}));

TEST(ReadCommandLine, TakesOneFolderAndNamesWhyAFolderCannotBeUsed) {
    test::TestFolder folder;
    folder.write("file", std::vector<std::uint8_t>{1});
    const CommandLine given = readCommandLine("prog", {"--", folder.path()}, kOptions);
    EXPECT_EQ(given.action, Action::Run);
    EXPECT_EQ(given.folder, folder.path());

    // Relies on the working directory having no entry named -n.
    const CommandLine dashed = readCommandLine("prog", {"--", "-n"}, kOptions);
    EXPECT_EQ(dashed.action, Action::UsageError) << "after --, -n is a folder";
    EXPECT_EQ(dashed.message, "prog: cannot open folder -n: " + systemErrorText(ENOENT))
        << "the system's words, and no --help to try";

    const CommandLine file = readCommandLine("prog", {folder.path() + "/file"}, kOptions);
    EXPECT_EQ(file.message, "prog: " + folder.path() + "/file is not a folder");
}

}  // namespace
}  // namespace seamwell
