// The watch loop on a fake clock over a fake folder: when passes run, what
// they see, and what they print. The real command is run in
// seamwell_sync_watch_test.sh.
#include "sync/watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_folder.h"
#include "watched.h"

namespace seamwell {
namespace {

using Lines = std::vector<std::string>;
using Files = std::map<std::string, FileState>;

constexpr std::int64_t kSettle = 300;
constexpr std::int64_t kPoll = 500;
// A loop that waits this often in a fake minute is busy-waiting.
constexpr int kMaxWaits = 10000;

struct PassSeen {
    std::int64_t atMs;
    Files files;  // the folder as the pass found it
    // The names the loop handed the pass, which then lists nothing; none for
    // a pass that lists the folder itself.
    std::optional<std::vector<std::string>> known;
    std::set<std::string> noticed = {};  // the names the pass was told were written unchanged
};

// A folder whose files change at scripted moments of a clock that moves only
// when the loop waits (or a pass takes time), and a pass that brings each
// pair in step by giving the older file the newer one's date. With `notifying`
// a change ends the wait at once and is named, as inotify does.
struct FakeWorld {
    std::int64_t clockMs = 0;
    std::int64_t endMs = 60000;
    Files files;
    std::multimap<std::int64_t, std::function<void()>> events;
    std::set<std::string> failing;  // normal names whose conversion fails
    std::int64_t passTakesMs = 0;
    std::function<void()> duringPass;  // run once, by the next pass after its conversions
    std::int64_t folderLostAtMs = -1;
    std::uint64_t nextInode = 100;
    int waits = 0;
    bool notifying = false;
    std::vector<std::string> noticed;  // names changed since the last wait ended
    int listings = 0;
    std::int64_t listWaitsMs = 0;  // how long a listing waits (on a share)
    std::int64_t listWorkUs = 0;   // and the work it costs
    std::int64_t workUsed = 0;
    std::map<std::string, std::vector<std::int64_t>> syncedAt;  // when each pair was converted
    std::vector<PassSeen> passes;
    std::atomic<bool> stop{false};

    void save(const std::string& name, std::int64_t size = 1000) {
        noticed.push_back(name);
        files[name] = FileState{.exists = true,
                                .regular = true,
                                .device = 1,
                                .inode = nextInode++,
                                .size = size,
                                .modifiedNs = clockMs * 1000000 + 1,
                                .error = 0};
    }
    void at(std::int64_t ms, std::function<void()> event) { events.emplace(ms, std::move(event)); }

    // Runs the events up to `ms`, or with `notifying` up to the first moment
    // one changes a file, and moves the clock there.
    void advanceTo(std::int64_t ms, bool woken = false) {
        while (!events.empty() && events.begin()->first <= ms) {
            if (woken && !noticed.empty()) {
                ms = clockMs;
                break;
            }
            auto next = events.extract(events.begin());
            clockMs = std::max(clockMs, next.key());
            next.mapped()();
        }
        clockMs = std::max(clockMs, ms);
        if (clockMs >= endMs) stop = true;
    }

    static bool outOfStep(const FileState* normal, const FileState* grouted) {
        if (normal == nullptr || grouted == nullptr) return normal != grouted;
        return normal->modifiedNs != grouted->modifiedNs;
    }
    const FileState* find(const std::string& name) const {
        const auto it = files.find(name);
        return it == files.end() ? nullptr : &it->second;
    }

    PassSummary pass(ResultLog& log, const PassOptions& options, const std::set<std::string>* only,
                     const std::vector<std::string>* known) {
        passes.push_back({clockMs, files, known != nullptr ? std::optional(*known) : std::nullopt,
                          options.noticed != nullptr ? *options.noticed : std::set<std::string>{}});
        PassSummary summary;
        std::set<std::string> normals;
        for (const auto& [name, state] : files)
            if (isSchemeName(name)) normals.insert(name.front() == 'G' ? name.substr(1) : name);
        for (const std::string& normal : normals) {
            const FileState* n = find(normal);
            const FileState* g = find("G" + normal);
            if (!outOfStep(n, g) || (only != nullptr && !only->contains(normal))) continue;
            const bool engrout = g == nullptr || (n != nullptr && n->modifiedNs > g->modifiedNs);
            const std::string line = (engrout ? "(en) " : "(de) ") + normal;
            if (failing.contains(normal)) {
                appendLine(log, line + " failed: refused");
                ++summary.failed;
                continue;
            }
            FileState copy = engrout ? *n : *g;
            copy.inode = nextInode++;
            files[engrout ? "G" + normal : normal] = copy;
            noticed.push_back(engrout ? "G" + normal : normal);
            syncedAt[normal].push_back(clockMs);
            appendLine(log, line);
            ++summary.converted;
        }
        advanceTo(clockMs + passTakesMs / 2);
        if (duringPass) std::exchange(duringPass, nullptr)();
        advanceTo(clockMs + passTakesMs - passTakesMs / 2);
        appendLine(log, summaryLine(summary, false));
        return summary;
    }

    WatchHooks hooks() {
        return WatchHooks{
            .nowMs = [this] { return clockMs; },
            .workUs = [this] { return workUsed; },
            .waitUntil =
                [this](std::int64_t deadlineMs) {
                    ++waits;
                    if (waits > kMaxWaits) stop = true;
                    if (notifying && !noticed.empty()) deadlineMs = clockMs;
                    advanceTo(deadlineMs, notifying);
                    FolderNotices notices;
                    if (notifying) notices.names = std::exchange(noticed, {});
                    noticed.clear();
                    return notices;
                },
            .listNames =
                [this](const std::string&) {
                    ++listings;
                    workUsed += listWorkUs;
                    advanceTo(clockMs + listWaitsMs);
                    FolderListing listing;
                    if (folderLostAtMs >= 0 && clockMs >= folderLostAtMs) {
                        listing.error = ENOENT;
                        return listing;
                    }
                    for (const auto& [name, state] : files) listing.names.push_back(name);
                    return listing;
                },
            .stateOf =
                [this](const std::string& path) {
                    const FileState* state = find(path);
                    return state == nullptr ? FileState{} : *state;
                },
            .pairNeedsSync =
                [this](const std::string& normal, const std::string& grouted) {
                    return outOfStep(find(normal), find(grouted));
                },
            .runPass =
                [this](ResultLog& log, const PassOptions& options,
                       const std::set<std::string>* only, const std::vector<std::string>* known) {
                    return pass(log, options, only, known);
                },
            .localTimeText = [this] { return clockText(12 * 3600 + clockMs / 1000); },
        };
    }

    // Runs the watch to the end of the script; returns what it printed.
    Lines run(WatchOutcome* outcome = nullptr) {
        ResultLog log;
        WatchOptions options{.convert = {}, .settleMs = kSettle, .pollMs = kPoll};
        options.convert.stop = &stop;
        const WatchOutcome result = watchFolder(options, log, hooks());
        if (outcome != nullptr) *outcome = result;
        EXPECT_LE(waits, kMaxWaits) << "the loop waits without letting time pass";
        return log.lines;
    }

    // A pair in step, as a pass leaves it.
    void inStep(const std::string& normal) {
        save(normal);
        files["G" + normal] = files[normal];
        files["G" + normal].inode = nextInode++;
    }
};

TEST(Watch, RunsAPassAtOnceAndAPassWithNothingToDoPrintsNothing) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.endMs = 5000;
    EXPECT_EQ(world.run(), Lines{});
    ASSERT_EQ(world.passes.size(), 1u);
    EXPECT_EQ(world.passes[0].atMs, 0);
}

TEST(Watch, SyncsASaveWithinTheSettleTimeAndOnePollAndItsOwnWritesStartNoPass) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.at(1010, [&] { world.save("1TIL0000.BMP"); });
    const Lines lines = world.run();
    ASSERT_EQ(world.passes.size(), 2u) << "one pass for the save, none for what it wrote";
    // The first pass lists the folder; the save's pass takes the names the loop knows.
    EXPECT_FALSE(world.passes[0].known.has_value());
    EXPECT_EQ(world.passes[1].known, (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
    EXPECT_GE(world.passes[1].atMs, 1010 + kSettle);
    EXPECT_LE(world.passes[1].atMs, 1010 + kSettle + kPoll);
    EXPECT_EQ(lines, (Lines{"-- 12:00:01", "(en) 1TIL0000.BMP", "Both versions are up to date."}));
}

TEST(Watch, ConvertsAFileWrittenInTwoStepsOnceInItsFinalForm) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.at(1010, [&] { world.save("G1TIL0000.BMP", 500); });
    world.at(1110, [&] { world.save("G1TIL0000.BMP", 1200); });
    world.run();
    ASSERT_EQ(world.passes.size(), 2u);
    EXPECT_EQ(world.passes[1].files.at("G1TIL0000.BMP").size, 1200);
    EXPECT_GE(world.passes[1].atMs, 1110 + kSettle);
}

TEST(Watch, SeesASaveByRenameAndIgnoresNamesOutsideTheScheme) {
    FakeWorld world;
    world.inStep("2SPR0003.BMP");
    // The editor's temporary file, and other files of the folder.
    for (const char* other : {"G2SPR0003.BMP~", ".G2SPR0003.BMP.tmp", "notes.txt", "7TIL0000.BMP",
                              "1TIL0004.BMP", "1MBM123.BMP", "GG1TIL0000.BMP"})
        world.at(1010, [&world, other] { world.save(other); });
    world.at(5010, [&] {
        world.files["G2SPR0003.BMP"] = world.files.at(".G2SPR0003.BMP.tmp");
        world.files.erase(".G2SPR0003.BMP.tmp");
    });
    world.run();
    ASSERT_EQ(world.passes.size(), 2u);
    EXPECT_GE(world.passes[1].atMs, 5010 + kSettle);
}

TEST(Watch, GivesOnePassForABurstOfSavesToSixFiles) {
    for (const bool notifying : {false, true}) {
        FakeWorld world;
        world.notifying = notifying;
        const Lines names = {"1TIL0000.BMP",  "G1TIL0001.BMP", "2MBM0000.BMP",
                             "G3SPR0001.BMP", "4TIL0003.BMP",  "G6MBM0042.BMP"};
        for (const std::string& name : names)
            world.inStep(name.front() == 'G' ? name.substr(1) : name);
        for (std::size_t i = 0; i < names.size(); ++i)
            world.at(1010 + 40 * static_cast<std::int64_t>(i),
                     [&world, name = names[i]] { world.save(name); });
        const Lines lines = world.run();
        ASSERT_EQ(world.passes.size(), 2u) << (notifying ? "notified" : "polled");
        EXPECT_EQ(lines.size(), 1 + names.size() + 1);
    }
}

// Saves to 90 pairs in turn, 20 a second for 50 s: each pair settles and is
// synced on its own, while the others keep changing.
TEST(Watch, AStreamOfSavesToOtherPairsNeverHoldsBackASettledFile) {
    for (const bool notifying : {false, true}) {
        FakeWorld world;
        world.notifying = notifying;
        const auto pair = [](int i) { return "1SPR00" + std::to_string(10 + i % 90) + ".BMP"; };
        for (int i = 0; i < 90; ++i) world.inStep(pair(i));
        std::map<std::string, std::vector<std::int64_t>> savedAt;
        for (int i = 0; i < 1000; ++i) {
            const std::int64_t ms = 1000 + 50 * i;
            savedAt[pair(i)].push_back(ms);
            world.at(ms, [&world, name = pair(i)] { world.save(name); });
        }
        world.run();
        for (const auto& [name, saves] : savedAt) {
            const std::vector<std::int64_t>& synced = world.syncedAt[name];
            ASSERT_EQ(synced.size(), saves.size()) << name << (notifying ? " notified" : "");
            for (std::size_t k = 0; k < saves.size(); ++k) {
                EXPECT_GE(synced[k], saves[k] + kSettle) << name;
                EXPECT_LE(synced[k], saves[k] + kSettle + kPoll) << name;
            }
        }
    }
}

TEST(Watch, AFileOutsideTheSchemeChangingConstantlyCausesNoWork) {
    for (const char* other : {"notes.txt", ".G1TIL0000.BMP.tmp", "G1TIL0000.BMP~"}) {
        FakeWorld world;
        world.notifying = true;
        world.inStep("1TIL0000.BMP");
        for (std::int64_t ms = 1000; ms < 59000; ms += 20)
            world.at(ms, [&world, other] { world.save(other); });
        world.run();
        EXPECT_EQ(world.passes.size(), 1u) << other;
        EXPECT_LE(world.listings, world.endMs / kPoll + 2) << other;
    }
}

TEST(Watch, DoesNotConvertAFileStillBeingWrittenWhileAnotherSettles) {
    FakeWorld world;
    world.notifying = true;
    world.inStep("1TIL0000.BMP");
    world.inStep("2TIL0000.BMP");
    for (std::int64_t step = 0; step <= 20; ++step)
        world.at(1000 + 100 * step,
                 [&world, step] { world.save("G1TIL0000.BMP", 100 * (step + 1)); });
    world.at(1500, [&] { world.save("2TIL0000.BMP"); });
    world.run();
    ASSERT_EQ(world.syncedAt["2TIL0000.BMP"].size(), 1u);
    EXPECT_LT(world.syncedAt["2TIL0000.BMP"][0], 3000) << "held back by the other pair";
    ASSERT_EQ(world.syncedAt["1TIL0000.BMP"].size(), 1u);
    EXPECT_GE(world.syncedAt["1TIL0000.BMP"][0], 3000 + kSettle);
    EXPECT_EQ(world.files.at("1TIL0000.BMP").size, 2100);
}

TEST(Watch, PicksUpAnEditMadeWhileAPassRuns) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.passTakesMs = 200;
    world.at(1010, [&] {
        world.save("1TIL0000.BMP");
        // The user saves again once the pass has done this pair.
        world.duringPass = [&] { world.save("1TIL0000.BMP", 2000); };
    });
    world.run();
    ASSERT_EQ(world.passes.size(), 3u);
    EXPECT_EQ(world.passes[2].files.at("1TIL0000.BMP").size, 2000);
    EXPECT_EQ(world.files.at("G1TIL0000.BMP").size, 2000);
}

TEST(Watch, TriesAFailedFileAgainOnlyWhenItChangesAgain) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.failing = {"1TIL0000.BMP"};
    world.at(1010, [&] { world.save("1TIL0000.BMP"); });
    world.at(20010, [&] { world.save("1TIL0000.BMP"); });
    const Lines lines = world.run();
    ASSERT_EQ(world.passes.size(), 3u);
    EXPECT_GE(world.passes[2].atMs, 20010);
    EXPECT_EQ(lines, (Lines{"-- 12:00:01", "(en) 1TIL0000.BMP failed: refused",
                            "1 file could not be synced.", "-- 12:00:20",
                            "(en) 1TIL0000.BMP failed: refused", "1 file could not be synced."}));
}

// On a share, a listing waits on the network far longer than it works: the
// polls keep their pace by the work, and a save made on the far side (no
// notice tells of it) is synced within a poll, its wait and the settle time.
// However much work a poll is, they come at least every kLongestPollGapMs.
TEST(Watch, PollsAShareByTheWorkItsListingsCostUpToACeiling) {
    struct Row {
        const char* name;
        std::int64_t waitsMs, workUs, syncedWithinMs;
    } rows[] = {
        {"WaitingOnTheNetwork", 2000, 1000, kPoll + 2 * 2000 + kSettle},
        {"MuchWork", 0, 100000, kLongestPollGapMs + kSettle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeWorld world;
        world.inStep("1TIL0000.BMP");
        world.listWaitsMs = row.waitsMs;
        world.listWorkUs = row.workUs;
        world.at(20000, [&] {
            world.save("G1TIL0000.BMP");
            world.noticed.clear();  // saved on another machine
        });
        world.run();
        ASSERT_EQ(world.syncedAt["1TIL0000.BMP"].size(), 1u);
        EXPECT_LE(world.syncedAt["1TIL0000.BMP"][0] - 20000, row.syncedWithinMs);
    }
}

// A notice of a file whose state stayed the same, with a date in whole
// seconds, may be a save in the second of the last pass: the pair's pass is
// run all the same and told which file it was.
TEST(Watch, TellsThePassOfAFileNoticedWithItsStateUnchanged) {
    FakeWorld world;
    world.notifying = true;
    world.inStep("1TIL0000.BMP");
    world.files["1TIL0000.BMP"].modifiedNs = 1700000000 * kNanosecondsPerSecond;
    world.files["G1TIL0000.BMP"].modifiedNs = 1700000000 * kNanosecondsPerSecond;
    world.endMs = 5000;
    world.at(1000, [&] { world.noticed.push_back("1TIL0000.BMP"); });
    world.run();
    ASSERT_EQ(world.passes.size(), 2u);
    EXPECT_EQ(world.passes[1].noticed, std::set<std::string>{"1TIL0000.BMP"});
}

TEST(Watch, SeesNamesInAnyCase) {
    FakeWorld world;
    world.inStep("1til0000.bmp");
    world.at(1010, [&] { world.save("G1til0000.bmp"); });
    world.run();
    EXPECT_EQ(world.passes.size(), 2u);
}

TEST(Watch, RunsAPassForTwoNamesThatDifferOnlyInCaseForThePassToReport) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.failing = {"1TIL0000.BMP", "1til0000.bmp"};  // as the pass refuses to guess
    world.at(1010, [&] { world.files["1til0000.bmp"] = world.files.at("1TIL0000.BMP"); });
    world.run();
    EXPECT_EQ(world.passes.size(), 2u);
}

TEST(Watch, EndsWithTheErrorWhenTheFolderCannotBeListed) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.folderLostAtMs = 3000;
    WatchOutcome outcome;
    world.run(&outcome);
    EXPECT_EQ(outcome.folderError, ENOENT);
    EXPECT_LE(world.clockMs, 3000 + kPoll);
    EXPECT_FALSE(world.stop);
}

TEST(Watch, StopsAfterThePassInProgress) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    world.at(1010, [&] {
        world.save("1TIL0000.BMP");
        world.duringPass = [&] { world.stop = true; };
    });
    WatchOutcome outcome;
    world.run(&outcome);
    EXPECT_EQ(outcome.passes, 2);
    EXPECT_EQ(outcome.folderError, 0);
    EXPECT_LT(world.clockMs, 2000);
}

// A watch that runs for weeks keeps only its newest lines, whatever it has said.
TEST(Watch, KeepsTheNewestLinesOnlyHoweverLongItRuns) {
    FakeWorld world;
    world.inStep("1TIL0000.BMP");
    const int saves = 2000;  // three lines each
    for (int k = 1; k <= saves; ++k) world.at(1000 * k + 10, [&] { world.save("1TIL0000.BMP"); });
    world.endMs = 1000 * (saves + 1);
    const Lines lines = world.run();
    EXPECT_EQ(world.syncedAt["1TIL0000.BMP"].size(), static_cast<std::size_t>(saves));
    ASSERT_EQ(lines.size(), kWatchLinesKept);
    EXPECT_EQ(lines.back(), "Both versions are up to date.");
    EXPECT_EQ(lines[lines.size() - 3], "-- " + clockText(12 * 3600 + saves));
}

// Runs the real watch with `waker`, listing the folder every `pollMs`, over a
// pair it converts at once, and then over a save of the twin that it must
// convert back.
void syncsASave(const test::TestFolder& folder, FolderWaker& waker, std::int64_t pollMs) {
    std::atomic<bool> stop{false};
    WatchOptions options{.convert = {}, .settleMs = 50, .pollMs = pollMs};
    options.convert.folder = folder.path();
    options.convert.stop = &stop;
    // The lines the watch prints, waited on by this thread as the watch adds them.
    test::Watched<Lines> lines;
    ResultLog log;
    log.onLine = [&](const std::string& line) {
        lines.change([&](Lines& held) { held.push_back(line); });
    };
    const auto printed = [&](const std::string& line) {
        return lines.waitUntil([&](const Lines& held) {
            return std::find(held.begin(), held.end(), line) != held.end();
        });
    };
    const auto shown = [&] {
        std::string text;
        for (const std::string& line : lines.value()) text += line + "\n";
        return text;
    };
    // A save the watch thread makes itself as its next wait begins, when it
    // holds no file open: on Windows a rename over a file the watch has open
    // for a moment as it polls is refused, and nothing tells when it lets go.
    test::Watched<bool> saveAsked;
    test::Watched<bool> saved;
    std::error_code refused;
    const auto save = [&] {
        std::filesystem::rename(folder.pathOf("G1TIL0002.BMP.new"), folder.pathOf("G1TIL0002.BMP"),
                                refused);
    };
    WatchHooks hooks = realWatchHooks(waker, &stop);
    hooks.waitUntil = [&, wait = hooks.waitUntil](std::int64_t deadlineMs) {
        if (saveAsked.value() && !saved.value()) {
            save();
            saved.set(true);
        }
        return wait(deadlineMs);
    };
    std::thread watching([&] { watchFolder(options, log, hooks); });

    // Each conversion is awaited by its line, which comes once the file is
    // written and dated. Looking at the file instead would hold it open now
    // and then, and Windows cannot replace a file that is open.
    EXPECT_TRUE(printed("(en) 1TIL0002.BMP")) << shown();
    // Saved whole, bytes and date at once, by a rename over the file. Written
    // in place, it would show today's date until its own was set; a poll in
    // between rightly syncs that state, and the own date, older by then than
    // the twin's, then loses. Where this thread's rename is refused, the
    // watch's thread makes it (above).
    folder.write("G1TIL0002.BMP.new", folder.read("G1TIL0002.BMP"), 1750000000);
    save();
    if (refused) {
        saveAsked.set(true);
        EXPECT_TRUE(saved.waitFor(true));
    }
    EXPECT_FALSE(refused) << refused.message();
    EXPECT_TRUE(printed("(de) 1TIL0002.BMP")) << shown();
    stop = true;
    watching.join();
    EXPECT_EQ(folder.modified("1TIL0002.BMP"), 1750000000);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "(de) 1TIL0002.BMP"), 1);
}

test::Bytes smallNormal() {
    return test::normalBmp(8, 16, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x + y) % 16);
    });
}

// The real clock, folder and pass, with no change notices: polling alone must
// find a save, as on a network drive.
TEST(Watch, FindsASaveByPollingAlone) {
    test::TestFolder folder;
    folder.write("1TIL0002.BMP", smallNormal());
    // A folder that does not exist gives a waker that notices nothing.
    FolderWaker waker(folder.pathOf("no such folder"));
    ASSERT_FALSE(waker.notices());
    syncsASave(folder, waker, 100);
}

// Where the host names the changed files, the name alone brings the save:
// the folder is listed once, at the start.
TEST(Watch, SyncsASaveTheHostNamesWithNoPoll) {
    test::TestFolder folder;
    folder.write("1TIL0002.BMP", smallNormal());
    FolderWaker waker(folder.path());
    ASSERT_TRUE(waker.namesChanges());
    syncsASave(folder, waker, 3600 * 1000);
}

// A waker, moved while its host is told to watch, names a file saved in its
// folder (inotify, and ReadDirectoryChangesW into a buffer that must stay put).
TEST(FolderWaker, NamesAFileSavedInItsFolder) {
    test::TestFolder folder;
    FolderWaker first(folder.path());
    FolderWaker waker(std::move(first));
    ASSERT_TRUE(waker.namesChanges());
    folder.write("G1TIL0003.BMP", smallNormal());
    std::set<std::string> named;
    bool unnamed = false;
    // Each wait ends with the host's notices, or after a second without one.
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitDeadline;
    while (!named.contains("G1TIL0003.BMP") && std::chrono::steady_clock::now() < deadline) {
        const FolderNotices notices = waker.wait(1000, nullptr);
        named.insert(notices.names.begin(), notices.names.end());
        unnamed = unnamed || notices.unnamed;
    }
    EXPECT_TRUE(named.contains("G1TIL0003.BMP"))
        << "unnamed changes: " << unnamed << ", names: " << named.size();
}

TEST(SchemeNames, AreRecognisedInEitherVersionAndAnyCase) {
    for (const char* name : {"1TIL0000.BMP", "G1TIL0000.BMP", "6TIL0003.BMP", "g2til0001.bmp",
                             "3MBM0000.BMP", "G4SPR9999.BMP", "5mbm0042.Bmp"})
        EXPECT_TRUE(isSchemeName(name)) << name;
    for (const char* name :
         {"", "G", "0TIL0000.BMP", "7TIL0000.BMP", "1TIL0004.BMP", "1TIL0000.BMP~", "1TIL00000.BMP",
          "1MBM000.BMP", "1MBM00000.BMP", "1MBM00a0.BMP", "1SPR0000.PNG", "GG1TIL0000.BMP",
          "x1TIL0000.BMP", ".1TIL0000.BMP.tmp", "1TIL.BMP"})
        EXPECT_FALSE(isSchemeName(name)) << name;
}

TEST(ClockText, GivesTheTimeOfDay) {
    EXPECT_EQ(clockText(0), "00:00:00");
    EXPECT_EQ(clockText(14 * 3600 + 2 * 60 + 31), "14:02:31");
    EXPECT_EQ(clockText(86399), "23:59:59");
    EXPECT_EQ(clockText(86400 * 20000 + 61), "00:01:01");
    EXPECT_EQ(clockText(-1), "23:59:59");
}

}  // namespace
}  // namespace seamwell
