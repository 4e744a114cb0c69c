// seamwell-sync killed with SIGKILL at random moments of a pass over large
// files of every kind in both directions. After every kill each source keeps
// its bytes and date and each destination is either the old file or the
// whole converted one with its source's date. Temporary files of killed
// passes may stay behind until the next pass, which removes them, takes them
// for nothing, completes the work; the one after finds nothing left to do.
// Last, an editor saves the older file of a pair at a random moment of each
// of many passes: no save is ever lost.
//
// Bounded in kills and in time; the seed is printed, and SEAMWELL_CRASH_SEED
// replays a run.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/frame.h"
#include "kind_fixture.h"
#include "pair_state.h"
#include "sync/pair_names.h"
#include "sync/versions.h"
#include "test_folder.h"

extern char** environ;

namespace seamwell {
namespace {

// The first entry of the versions folder that is not a kept file under a
// version's name, or "".
std::string misplacedVersions(const std::string& folder) {
    const std::filesystem::path versions = std::filesystem::path(folder) / ".seamwell" / "versions";
    if (!std::filesystem::exists(versions)) return "";
    for (const auto& entry : std::filesystem::directory_iterator(versions)) {
        VersionName version;
        if (!entry.is_regular_file() || entry.is_symlink() ||
            !readVersionName(entry.path().filename().string(), version))
            return entry.path().filename().string();
    }
    return "";
}

using test::Bytes;
using test::KindDirection;
using test::TestFolder;
using Clock = std::chrono::steady_clock;

constexpr int kMaxKills = 30;
constexpr auto kMaxLoopTime = std::chrono::seconds(60);
// Each pair's destination is at least this long, so that a pass takes
// long enough for kills to land inside conversions.
constexpr std::int64_t kLargeSource = 1 << 20;
constexpr std::int64_t kSourceDate = 1700000000;
constexpr std::int64_t kOldDate = 1600000000;

struct Pair {
    KindDirection c;
    char digit;
    std::string source;
    std::string destination;
    Bytes sourceBytes;
    Bytes oldDestination;  // empty: the destination is absent at the start
    Bytes converted;
};

// Engrouting pairs in set 1 and degrouting ones in set 2; every second pair
// starts without a destination.
std::vector<Pair> makePairs() {
    std::vector<Pair> pairs;
    for (const KindDirection& c : test::convertibleKinds()) {
        Pair p{.c = c,
               .digit = c.direction == Direction::Engrout ? '1' : '2',
               .source = "",
               .destination = "",
               .sourceBytes = {},
               .oldDestination = {},
               .converted = {}};
        p.source = test::sourceNameOf(c, p.digit);
        p.destination = test::destinationNameOf(c, p.digit);
        p.sourceBytes = test::kindSource(c, test::countsForAtLeast(c, kLargeSource), 7);
        if (pairs.size() % 2 == 0) {
            const KindDirection reverse{c.kind, c.direction == Direction::Engrout
                                                    ? Direction::Degrout
                                                    : Direction::Engrout};
            p.oldDestination = test::kindSource(reverse, test::sampleCounts(c.kind), 8);
        }
        TestFolder scratch;
        scratch.write(p.source, p.sourceBytes, kSourceDate);
        ConvertOptions options;
        options.folder = scratch.path();
        const std::string normal = test::normalNameOf(c.kind, p.digit);
        if (convertNamedPair(c.kind, c.direction, normal, groutedName(normal), options).ok())
            p.converted = test::fileBytes(scratch.pathOf(p.destination));
        pairs.push_back(std::move(p));
    }
    return pairs;
}

// Puts every pair back as it was at the start; leaves anything else alone.
void lay(const TestFolder& folder, const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) {
        folder.write(p.source, p.sourceBytes, kSourceDate);
        if (p.oldDestination.empty())
            ::unlink(folder.pathOf(p.destination).c_str());
        else
            folder.write(p.destination, p.oldDestination, kOldDate);
    }
}

// Starts seamwell-sync on `folder` with its output going to `output`.
pid_t startSync(const std::string& folder, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = SEAMWELL_SYNC_PATH;
    std::string folderArgument = folder;
    char* argv[] = {program.data(), folderArgument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a whole pass; returns its exit status, and its output in `lines`.
int runSync(const std::string& folder, const std::string& output, std::string& lines) {
    const pid_t pid = startSync(folder, output);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    const Bytes text = test::fileBytes(output);
    lines.assign(text.begin(), text.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string allLines(const std::vector<Pair>& pairs) {
    std::string lines;
    // The pass visits set 1 before set 2, and in each set the kinds in table order.
    for (char digit : {'1', '2'})
        for (const Pair& p : pairs)
            if (p.digit == digit)
                lines += (p.c.direction == Direction::Engrout ? "(en) " : "(de) ") +
                         test::normalNameOf(p.c.kind, p.digit) + "\n";
    return lines + "Both versions are up to date.\n" + std::to_string(pairs.size()) +
           " files converted.\n";
}

unsigned chosenSeed() {
    if (const char* given = std::getenv("SEAMWELL_CRASH_SEED"))
        return static_cast<unsigned>(std::atol(given));
    return std::random_device{}();
}

TEST(CrashLoop, KilledPassesLoseNothingAndTheNextPassCompletesTheWork) {
    const std::vector<Pair> pairs = makePairs();
    ASSERT_FALSE(pairs.empty());
    for (const Pair& p : pairs) ASSERT_FALSE(p.converted.empty()) << test::caseName(p.c);

    TestFolder folder;
    TestFolder logs;  // the passes' output, away from the graphics
    const std::string output = logs.pathOf("out");
    std::string lines;

    // One whole pass, timed, so that the kills can be spread across one.
    lay(folder, pairs);
    const auto started = Clock::now();
    ASSERT_EQ(runSync(folder.path(), output, lines), 0) << lines;
    const auto passTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(lines, allLines(pairs));

    const unsigned seed = chosenSeed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, passTime.count());
    int kills = 0;
    int finishedFirst = 0;
    int temporaryFiles = 0;
    int mostTemporaryFiles = 0;
    const auto loopStart = Clock::now();
    while (kills + finishedFirst < kMaxKills && Clock::now() - loopStart < kMaxLoopTime) {
        lay(folder, pairs);
        std::vector<test::PairSnapshot> before;
        for (const Pair& p : pairs)
            before.push_back(test::snapshotPair(folder.path(), p.source, p.destination));
        const long waited = delay(random);
        const pid_t pid = startSync(folder.path(), output);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(waited));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++(WIFSIGNALED(status) ? kills : finishedFirst);

        int left = 0;
        std::vector<std::string> expectedNames;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // Names are checked once for the whole folder below.
            test::PairSnapshot only = before[i];
            only.names = {};
            if (before[i].destinationExisted || folder.exists(pairs[i].destination))
                expectedNames.push_back(pairs[i].destination);
            expectedNames.push_back(pairs[i].source);
            std::string broken =
                test::brokenInvariant(only, test::Outcome::Either, pairs[i].converted, &left);
            broken.erase(broken.find("the folder holds") == std::string::npos
                             ? broken.size()
                             : broken.find("the folder holds"));
            EXPECT_EQ(broken, "") << test::caseName(pairs[i].c) << " after a kill at " << waited
                                  << " us (seed " << seed << ")";
        }
        std::vector<std::string> names = test::namesIn(folder.path());
        left = static_cast<int>(std::erase_if(names, test::isTemporaryName));
        std::erase(names, ".seamwell");
        EXPECT_EQ(misplacedVersions(folder.path()), "") << "after a kill at " << waited << " us";
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(names, expectedNames)
            << "after a kill at " << waited << " us (seed " << seed << ")";
        temporaryFiles = left;
        mostTemporaryFiles = std::max(mostTemporaryFiles, left);
        if (HasFailure()) return;
    }
    std::cout << "pass of " << pairs.size() << " pairs takes " << passTime.count() / 1000 << " ms; "
              << kills << " kills, " << finishedFirst << " passes finished first; "
              << "at most " << mostTemporaryFiles << " temporary files left after a kill, "
              << temporaryFiles << " after the last (seed " << seed << ")\n";
    EXPECT_GT(kills, 0);

    // The next pass converts what the last killed one did not, and the one
    // after it finds nothing; neither takes the left-over files for graphics.
    ASSERT_EQ(runSync(folder.path(), output, lines), 0) << lines;
    EXPECT_NE(lines.find("Both versions are up to date.\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(".seamwell-"), std::string::npos) << lines;
    for (const Pair& p : pairs) {
        EXPECT_EQ(test::fileBytes(folder.pathOf(p.destination)), p.converted) << p.destination;
        EXPECT_EQ(folder.modified(p.destination), kSourceDate) << p.destination;
        EXPECT_EQ(test::fileBytes(folder.pathOf(p.source)), p.sourceBytes) << p.source;
    }
    std::vector<std::string> names = test::namesIn(folder.path());
    const auto leftAfterPass = std::erase_if(names, test::isTemporaryName);
    std::cout << leftAfterPass << " temporary files after the next pass\n";
    EXPECT_EQ(leftAfterPass, 0u);
    ASSERT_EQ(runSync(folder.path(), output, lines), 0) << lines;
    EXPECT_EQ(lines, "Both versions are up to date.\n");
}

// Saves the way editors do: over the old bytes, or as a new file renamed
// into place.
void saveInPlace(const std::string& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    (void)written;
    ::close(fd);
}
void saveByRename(const std::string& path, const Bytes& bytes) {
    const std::string temporary = path + "~";
    demo::writeFile(temporary, bytes);
    ::rename(temporary.c_str(), path.c_str());
}

// An editor saves the older file of a pair, at a random moment of a pass,
// in one of the two ways. Whenever it lands (before the pass reaches the
// pair, while the pair is converted, after), the saved version stays: the
// pass converts it back, leaves it for the next pass, or was done before.
TEST(SaveDuringAPass, IsNeverOverwritten) {
    constexpr int kPasses = 100;
    const std::vector<Pair> pairs = makePairs();
    std::vector<std::size_t> withDestination;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (!pairs[i].oldDestination.empty()) withDestination.push_back(i);
    ASSERT_FALSE(withDestination.empty());

    TestFolder folder;
    TestFolder logs;
    const std::string output = logs.pathOf("out");
    std::string lines;
    lay(folder, pairs);
    const auto started = Clock::now();
    ASSERT_EQ(runSync(folder.path(), output, lines), 0) << lines;
    const auto passTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

    const unsigned seed = chosenSeed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, passTime.count());
    std::uniform_int_distribution<std::size_t> choice(0, withDestination.size() - 1);
    int lost = 0;
    int metMidConversion = 0;
    int convertedBack = 0;
    int temporaryFiles = 0;
    int passes = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        passes = pass + 1;
        lay(folder, pairs);
        const Pair& p = pairs[withDestination[choice(random)]];
        const KindDirection reverse{p.c.kind, p.c.direction == Direction::Engrout
                                                  ? Direction::Degrout
                                                  : Direction::Engrout};
        const Bytes saved = test::kindSource(reverse, test::sampleCounts(p.c.kind),
                                             static_cast<std::uint32_t>(100 + pass));
        const long waited = delay(random);
        const pid_t pid = startSync(folder.path(), output);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(waited));
        (pass % 2 == 0 ? saveInPlace : saveByRename)(folder.pathOf(p.destination), saved);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const Bytes text = test::fileBytes(output);
        lines.assign(text.begin(), text.end());
        if (!WIFEXITED(status))
            ADD_FAILURE() << "the pass ended by signal " << WTERMSIG(status) << " at " << waited
                          << " us (seed " << seed << "):\n"
                          << lines;
        if (test::fileBytes(folder.pathOf(p.destination)) != saved) {
            ++lost;
            ADD_FAILURE() << p.destination << " lost its save at " << waited << " us (seed " << seed
                          << "):\n"
                          << lines;
        }
        if (lines.find(p.destination + " changed during the sync") != std::string::npos)
            ++metMidConversion;
        const std::string back = (p.c.direction == Direction::Engrout ? "(de) " : "(en) ") +
                                 test::normalNameOf(p.c.kind, p.digit) + "\n";
        if (lines.find(back) != std::string::npos) ++convertedBack;
        std::vector<std::string> names = test::namesIn(folder.path());
        temporaryFiles += static_cast<int>(std::erase_if(names, test::isTemporaryName));
        if (lost > 3) break;  // enough to show the fault
    }
    std::cout << passes << " passes with a save at a random moment: " << lost << " edits lost; "
              << metMidConversion << " saves met mid-conversion, " << convertedBack
              << " converted back into their twins; " << temporaryFiles
              << " temporary files left (seed " << seed << ")\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(temporaryFiles, 0);
}

}  // namespace
}  // namespace seamwell
