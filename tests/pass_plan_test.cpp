// The plan as a plain value: each pair of a snapshot, made here without a
// disk, with what the pass remembers of it, gets its direction, its failure
// or nothing to do.
#include "sync/pass_plan.h"

#include <gtest/gtest.h>
#include <unordered_set>

#include <cerrno>

#include "sync/pair_lines.h"

namespace seamwell {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDate = 1'700'000'000 * kSecond;

FileState file(std::int64_t modifiedNs, std::uint64_t inode, std::int64_t size = 100) {
    return {.exists = true,
            .regular = true,
            .device = 1,
            .inode = inode,
            .size = size,
            .modifiedNs = modifiedNs,
            .changedNs = modifiedNs,
            .error = 0};
}

FoundPair found(FileState normal, FileState grouted) {
    FoundPair pair;
    pair.files.normal = "1TIL0000.BMP";
    pair.files.grouted = "G1TIL0000.BMP";
    pair.paths = pairPaths("", pair.files.normal, pair.files.grouted);
    pair.states = {.normal = normal, .grouted = grouted};
    return pair;
}

// The pair as the last pass left it, in the memory.
PairMemory remembering(const FileState& normal, const FileState& grouted) {
    PairMemory memory;
    remember(memory, "1TIL0000.BMP", normal);
    remember(memory, "G1TIL0000.BMP", grouted);
    return memory;
}

// The state as the memory takes it in the tick of its date (kUnsureChange).
FileState unsure(FileState state) {
    state.changedNs = kUnsureChange;
    return state;
}

// The pair with what comparing its content told, and which files a watch was
// told of.
FoundPair compared(FoundPair pair, TwinsContent twins, bool normalNoticed = false,
                   bool groutedNoticed = false) {
    pair.twins = twins;
    pair.normalNoticed = normalNoticed;
    pair.groutedNoticed = groutedNoticed;
    return pair;
}

struct PlanCase {
    const char* name;
    FoundPair pair;
    PairMemory memory;
    bool dryRun;
    PlanAction action;
    Direction direction;
    bool bothEdited;
    bool replacing;
};
std::ostream& operator<<(std::ostream& out, const PlanCase& c) {
    return out << c.name;
}

const FileState kNormal = file(kDate + 5, 1);
const FileState kGrouted = file(kDate + 5, 2);

const PlanCase kCases[] = {
    {"NormalNewer",
     found(file(kDate + kSecond, 1), kGrouted),
     {},
     false,
     PlanAction::Convert,
     Direction::Engrout,
     false,
     true},
    {"GroutedNewer",
     found(kNormal, file(kDate + kSecond, 2)),
     {},
     false,
     PlanAction::Convert,
     Direction::Degrout,
     false,
     true},
    {"TwinMissing",
     found(kNormal, FileState{}),
     {},
     false,
     PlanAction::Convert,
     Direction::Engrout,
     false,
     false},
    {"InStep",
     found(kNormal, kGrouted),
     {},
     false,
     PlanAction::Nothing,
     Direction::Engrout,
     false,
     false},
    // Whole-second dates that the pass has no memory of: remembered as they are,
    // except in a dry run, which writes nothing.
    {"InStepWholeSecondsUnknown",
     found(file(kDate, 1), file(kDate, 2)),
     {},
     false,
     PlanAction::Remember,
     Direction::Engrout,
     false,
     false},
    {"InStepWholeSecondsDryRun",
     found(file(kDate, 1), file(kDate, 2)),
     {},
     true,
     PlanAction::Nothing,
     Direction::Engrout,
     false,
     false},
    // A save within the second of the last pass keeps the stamped date.
    {"SavedUnderTheSameDate", found(file(kDate, 1), file(kDate, 3, 120)),
     remembering(file(kDate, 1), file(kDate, 2)), false, PlanAction::Convert, Direction::Degrout,
     false, true},
    // Both remembered in the tick of their dates: either may have been saved
    // again since, unseen by its date, size, identity and change time. The
    // content tells: in step, the file that alone may have been saved, or
    // the one a watch was told of; else the failure says it.
    {"RememberedInTheTickOfItsDates", found(file(kDate, 1), file(kDate, 2)),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false, PlanAction::Compare,
     Direction::Engrout, false, false},
    {"RememberedInTheTickContentInStep",
     compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Match),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false, PlanAction::Remember,
     Direction::Engrout, false, false},
    {"RememberedInTheTickContentInStepDryRun",
     compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Match),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), true, PlanAction::Nothing,
     Direction::Engrout, false, false},
    {"RememberedInTheTickOnlyTheGroutedUnsure",
     compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Differ),
     remembering(file(kDate, 1), unsure(file(kDate, 2))), false, PlanAction::Convert,
     Direction::Degrout, false, true},
    {"RememberedInTheTickBothUnsureDiffer",
     compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Differ),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false, PlanAction::Fail,
     Direction::Engrout, false, false},
    {"RememberedInTheTickWatchToldOfTheNormal",
     compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Differ, true, false),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false, PlanAction::Convert,
     Direction::Engrout, false, true},
    // A save of another size under the same date is told without the content.
    {"RememberedInTheTickSavedAtAnotherSize", found(file(kDate, 1, 90), file(kDate, 2)),
     remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false, PlanAction::Convert,
     Direction::Engrout, false, true},
    {"EditedOnBothSides", found(file(kDate + 2 * kSecond, 3, 90), file(kDate + kSecond, 4, 80)),
     remembering(file(kDate, 1), file(kDate, 2)), false, PlanAction::Convert, Direction::Engrout,
     true, true},
};

class PlanRule : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanRule, GivesEachPairItsStep) {
    const PlanCase& c = GetParam();
    const PassSnapshot snapshot{.pairs = {c.pair}};
    const PassPlan plan = planPass(snapshot, c.memory, c.dryRun);
    ASSERT_EQ(plan.steps.size(), 1u);
    const PlannedStep& step = plan.steps[0];
    EXPECT_EQ(step.pair, &snapshot.pairs[0]);
    EXPECT_EQ(step.action, c.action);
    if (c.action != PlanAction::Convert) return;
    EXPECT_EQ(step.direction, c.direction);
    EXPECT_EQ(step.bothEdited, c.bothEdited);
    EXPECT_EQ(step.replacing, c.replacing);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanRule, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A failure where the dates cannot tell which file was saved says so.
TEST(Plan, BothFilesSavedInTheTickOfTheLastPassAndDifferentSayItInTheLine) {
    const PassSnapshot snapshot{
        .pairs = {compared(found(file(kDate, 1), file(kDate, 2)), TwinsContent::Differ)}};
    const PassPlan plan =
        planPass(snapshot, remembering(unsure(file(kDate, 1)), unsure(file(kDate, 2))), false);
    EXPECT_EQ(plan.steps[0].line, unsureSaveLine(snapshot.pairs[0].files));
}

// The memory takes a file whose date lies in the tick of now, or the tick
// before, as unsure; any older date as it is.
TEST(Plan, StateToRememberIsUnsureInTheTickOfItsDate) {
    struct Row {
        std::int64_t date, now, tick;
        bool unsure;
    } rows[] = {
        {kDate, kDate + kSecond / 2, kSecond, true},
        {kDate, kDate + kSecond + kSecond / 2, kSecond, true},  // the tick before
        {kDate, kDate + 2 * kSecond, kSecond, false},
        {kDate, kDate + 3 * kSecond, 2 * kSecond, true},  // FAT's two seconds
        {kDate, kDate + 4 * kSecond, 2 * kSecond, false},
        {kDate + 5, kDate + 5 + kSecond / 1000, 1, false},  // nanoseconds
    };
    for (const Row& row : rows) {
        const FileState state = file(row.date, 1);
        EXPECT_EQ(stateToRemember(state, row.now, row.tick).changedNs == kUnsureChange, row.unsure)
            << row.date << " at " << row.now << " in steps of " << row.tick;
    }
}

// A pair that cannot be decided fails with its line, and the plan goes on.
TEST(Plan, AStateThatCannotBeReadOrANameClashFailsWithItsLine) {
    FoundPair unreadable = found(kNormal, kGrouted);
    unreadable.states.grouted = FileState{.error = EACCES};
    FoundPair clash = found(kNormal, kGrouted);
    clash.files.clash = "1til0000.bmp";
    clash.files.clashWith = "1TIL0000.BMP";
    clash.files.clashOnNormal = true;
    const PassSnapshot snapshot{
        .pairs = {unreadable, clash, found(file(kDate + kSecond, 1), kGrouted)}};
    const PassPlan plan = planPass(snapshot, {}, false);
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].action, PlanAction::Fail);
    EXPECT_EQ(plan.steps[0].line.rfind("(de) 1TIL0000.BMP failed: ", 0), 0u) << plan.steps[0].line;
    EXPECT_EQ(plan.steps[1].action, PlanAction::Fail);
    EXPECT_EQ(plan.steps[1].line, nameClashLine(clash.files));
    EXPECT_EQ(plan.steps[2].action, PlanAction::Convert);
}

// The memory is asked only for a pair to convert or one of whole-second dates.
TEST(Plan, NeedsTheMemoryOnlyWhereADateCouldHideAnEdit) {
    EXPECT_FALSE(planNeedsMemory({.pairs = {found(kNormal, kGrouted)}}));
    EXPECT_TRUE(planNeedsMemory({.pairs = {found(file(kDate, 1), file(kDate, 2))}}));
    EXPECT_TRUE(planNeedsMemory({.pairs = {found(file(kDate + kSecond, 1), kGrouted)}}));
}

// Of the pairs, how many ask the memory, and how many are out of step by
// their dates: a pair of whole-second dates in step asks, and is in step.
TEST(Plan, CountsThePairsThatAskTheMemoryAndThoseOutOfStep) {
    const PassSnapshot snapshot{.pairs = {found(kNormal, kGrouted),
                                          found(file(kDate, 1), file(kDate, 2)),
                                          found(file(kDate + kSecond, 1), kGrouted)}};
    EXPECT_EQ(pairsNeedingMemory(snapshot), 2u);
    EXPECT_EQ(pairsOutOfStep(snapshot), 1u);
    const std::unordered_set<std::string> names = namesNeedingMemory(snapshot);
    EXPECT_TRUE(names.contains(snapshot.pairs[1].files.normal));
    EXPECT_TRUE(names.contains(snapshot.pairs[1].files.grouted));
    EXPECT_EQ(namesNeedingMemory({.pairs = {found(kNormal, kGrouted)}}).size(), 0u);
}

}  // namespace
}  // namespace seamwell
