#include "sync/sync_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <set>
#include <utility>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "platform/file_state.h"
#include "platform/file_times.h"
#include "platform/system_calls.h"
#include "sync/pair_lines.h"
#include "sync/pair_memory.h"
#include "sync/pair_names.h"
#include "sync/watch.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::TestFolder;
#ifndef _WIN32
using test::TimeZone;
#endif
using Lines = std::vector<std::string>;

// The summary of a pass that found no file of the scheme.
const std::string kNoGraphics =
    "The folder holds no graphics to sync (no file named like 1TIL0000.BMP or G1TIL0000.BMP).";

// A checkerboard of 4x4 squares in palette indices 0 and 9: pixel (5, 0) gives (1 + 0) % 2 * 9 =
// 9, pixel (5, 4) gives (1 + 1) % 2 * 9 = 0.
std::uint8_t checks(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) * 9);
}

// Two 16x16 tiles side by side.
Bytes sheet16() {
    return test::normalBmp(32, 16, checks);
}
// Two 8x8 tiles, one above the other.
Bytes column8() {
    return test::normalBmp(8, 16, checks);
}

Lines runPass(const TestFolder& folder, bool dryRun = false) {
    ResultLog log;
    PassOptions options;
    options.folder = folder.path();
    options.dryRun = dryRun;
    syncPass(log, options);
    return log.lines;
}

TEST(PairNames, AreBuiltAsTheGameExpects) {
    EXPECT_EQ(setDigit(1), '1');
    EXPECT_EQ(setDigit(6), '6');
    EXPECT_EQ(tileSheetName('1', GraphicsKind::UnmaskedTiles16), "1TIL0000.BMP");
    EXPECT_EQ(tileSheetName('4', GraphicsKind::MaskedTiles8), "4TIL0003.BMP");
    EXPECT_EQ(numberedName('1', GraphicsKind::MaskedBitmap, 7), "1MBM0007.BMP");
    EXPECT_EQ(numberedName('2', GraphicsKind::SpriteSheet, 42), "2SPR0042.BMP");
    EXPECT_EQ(numberedName('3', GraphicsKind::SpriteSheet, 9999), "3SPR9999.BMP");
    EXPECT_EQ(groutedName("1MBM0007.BMP"), "G1MBM0007.BMP");
    // Tile sheets have one fixed number for each kind, so the index 5 has no effect here, while
    // for sprite sheets on the next line it becomes the number.
    EXPECT_EQ(normalName('2', GraphicsKind::MaskedTiles16, 5), "2TIL0001.BMP");
    EXPECT_EQ(normalName('2', GraphicsKind::SpriteSheet, 5), "2SPR0005.BMP");
}

TEST(CompareDates, OrdersThePairBySignedTimestamps) {
    TestFolder folder;
    EXPECT_EQ(compareDates(folder.pathOf("a"), folder.pathOf("b")), DateVerdict::NeitherExists);
    folder.write("a", {1}, 1000);
    EXPECT_EQ(compareDates(folder.pathOf("a"), folder.pathOf("b")), DateVerdict::NormalNewer);
    // With the arguments swapped the verdict turns round: a file that stands alone counts as the
    // newer one on either side.
    EXPECT_EQ(compareDates(folder.pathOf("b"), folder.pathOf("a")), DateVerdict::GroutedNewer);
    folder.write("b", {2}, 1000);
    EXPECT_EQ(compareDates(folder.pathOf("a"), folder.pathOf("b")), DateVerdict::Same);
    folder.write("b", {2}, 1001);
    EXPECT_EQ(compareDates(folder.pathOf("a"), folder.pathOf("b")), DateVerdict::GroutedNewer);
    // The 99 ns do not reach the next multiple of 100, so both dates fall into the same tick.
    ASSERT_TRUE(setFileTimestamp(folder.pathOf("b"), 1000 * kNanosecondsPerSecond + 99));
    EXPECT_EQ(compareDates(folder.pathOf("a"), folder.pathOf("b")), DateVerdict::Same)
        << "within one tick of 100 ns";
}

// One comparison: the two dates, the step in which the file system keeps dates, and the verdict
// expected for them.
struct DateRow {
    const char* name;
    FileTimestamp normal;
    FileTimestamp grouted;
    FileTimestamp step;  // the file systems' own
    DateVerdict verdict;
};

// Lets googletest print a row by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const DateRow& row) {
    return out << row.name;
}

class ExistingDates : public ::testing::TestWithParam<DateRow> {};

TEST_P(ExistingDates, AreInStepWithinOneWindowsTickOrFileSystemStep) {
    const DateRow& row = GetParam();
    EXPECT_EQ(compareExistingDates(row.normal, row.grouted, row.step), row.verdict);
}

// A date 2023-11-14 22:13:20.123456789 UTC and what other systems make of it.
constexpr FileTimestamp kDate = 1700000000 * kNanosecondsPerSecond + 123456789;
constexpr FileTimestamp kTick = kSharedDateStep;
// Integer division drops the part below one tick, and the multiplication restores the scale.
constexpr FileTimestamp kTickOfDate = kDate / kTick * kTick;  // ...123456700

// The rows on either side of 1970 tell rounding down from rounding toward zero. -kDate ends in
// 123456789 and goes down to the tick ending in 123456800, which is -(kTickOfDate + kTick);
// rounding toward zero would stop at 123456700 and miss it. Likewise -1 falls to -100 while 0
// stays, so these two differ although only one nanosecond lies between them. The "next tick" row
// shows the same for later dates: one nanosecond apart, but in different ticks.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExistingDates,
    ::testing::Values(
        DateRow{"equal", kDate, kDate, 1, DateVerdict::Same},
        // Synced by the Windows build on a disk that keeps nanoseconds: the
        // twin got the source's date cut to its tick, whichever file is the source.
        DateRow{"grouted stamped by Windows", kDate, kTickOfDate, 1, DateVerdict::Same},
        DateRow{"normal stamped by Windows", kTickOfDate, kDate, 1, DateVerdict::Same},
        DateRow{"last nanosecond of the tick", kTickOfDate + kTick - 1, kTickOfDate, 1,
                DateVerdict::Same},
        // The next tick is a later date on Windows too: never in step.
        DateRow{"next tick", kTickOfDate + kTick, kTickOfDate + kTick - 1, 1,
                DateVerdict::NormalNewer},
        DateRow{"an edit a millisecond later", kDate, kDate + 1000000, 1,
                DateVerdict::GroutedNewer},
        // Ticks count from 1601: before 1970 a date is cut down to the tick below.
        DateRow{"before 1970", -kDate, -(kTickOfDate + kTick), 1, DateVerdict::Same},
        DateRow{"across 1970", -1, 0, 1, DateVerdict::GroutedNewer},
        DateRow{"FAT's two seconds", kDate, kDate + kNanosecondsPerSecond,
                2 * kNanosecondsPerSecond, DateVerdict::Same},
        DateRow{"FAT's next step", kDate, kDate + 2 * kNanosecondsPerSecond,
                2 * kNanosecondsPerSecond, DateVerdict::GroutedNewer}));

TEST(SyncPass, PairStampedByWindowsOnANanosecondDiskIsInStep) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16());
    // The first pass makes a real twin; only the two dates are then replaced by hand.
    ASSERT_EQ(runPass(folder).back(), "Both versions are up to date.");
    // The twin's date as the Windows build sets it from a date it read in ticks.
    ASSERT_TRUE(setFileTimestamp(folder.pathOf("1TIL0000.BMP"), kDate));
    ASSERT_TRUE(setFileTimestamp(folder.pathOf("G1TIL0000.BMP"), kTickOfDate));
    const FileTimestamp resolution = dateResolution(folder.path());
    // On a disk with coarser dates the stamps would be rounded when stored, and the pair would no
    // longer show the difference this test is about.
    if (resolution != 1) GTEST_SKIP() << "the test folder keeps dates in steps of " << resolution;
    // A dry run lists each pair it would convert, so the summary standing alone means the pair was
    // found in step.
    EXPECT_EQ(runPass(folder, true), Lines{"Both versions are up to date."});
}

TEST(SyncPass, EmptyFolderSaysItHoldsNoGraphicsAndTheDryRunToo) {
    TestFolder folder;
    EXPECT_EQ(runPass(folder), Lines{kNoGraphics});
    // A file whose name does not fit the scheme leaves the folder as good as empty.
    folder.write("readme.txt", {1});
    EXPECT_EQ(runPass(folder, true), Lines{kNoGraphics});
}

TEST(SyncPass, MissingTwinIsCreatedWithTheSameDateAndSecondPassDoesNothing) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16(), 1500000000);
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1TIL0000.BMP", "Both versions are up to date."}));
    // The twin carries its source's date and not the time it was written. That is what keeps the
    // second pass idle: equal dates leave neither side newer.
    EXPECT_EQ(folder.modified("G1TIL0000.BMP"), 1500000000);
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
}

// What the pass remembers of a pair it converted, and records for an undo,
// is each file as the pass left it: the new destination, not the one it
// compared, whether it created the file or replaced it, alone or in a batch.
TEST(SyncPass, RemembersEveryConvertedFileAsThePassLeftIt) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16(), 1500000000);
    folder.write("2TIL0002.BMP", column8(), 1500000000);
    folder.write("G2TIL0002.BMP", Bytes{'o', 'l', 'd'}, 1400000000);
    for (int index = 0; index < 3; ++index)
        folder.write(numberedName('3', GraphicsKind::SpriteSheet, index), column8(), 1500000000);
    ASSERT_EQ(runPass(folder).size(), 6u);
    const PairMemory memory = readPairMemory(folder.path());
    for (const std::string& name : folder.names()) {
        SCOPED_TRACE(name);
        const auto remembered = memory.files.find(name);
        ASSERT_NE(remembered, memory.files.end());
        EXPECT_EQ(remembered->second, rememberedStateOf(fileState(folder.pathOf(name))));
    }
    const PassRecord record = readPassRecord(folder.path());
    ASSERT_EQ(record.changes.size(), 5u);
    for (const PassChange& change : record.changes)
        EXPECT_EQ(change.written, rememberedStateOf(fileState(folder.pathOf(change.name))))
            << change.name;
}

TEST(SyncPass, NewerGroutedFileIsDegroutedAndTheLineNamesTheNormalFile) {
    TestFolder folder;
    folder.write("2TIL0002.BMP", column8(), 1500000000);
    ResultLog log;
    ConvertOptions options;
    options.folder = folder.path();
    // A direct conversion makes a valid twin with the source's date, so moving that date by one
    // second is all that makes the grouted file the source.
    ASSERT_TRUE(
        engrout(GraphicsKind::UnmaskedTiles8, "2TIL0002.BMP", "G2TIL0002.BMP", log, options));
    demo::setModified(folder.pathOf("G2TIL0002.BMP"), 1500000001);  // edited one second later
    EXPECT_EQ(runPass(folder), (Lines{"(de) 2TIL0002.BMP", "Both versions are up to date."}));
    EXPECT_EQ(folder.modified("2TIL0002.BMP"), 1500000001);
    // The sheet survives the way there and back byte for byte.
    EXPECT_EQ(folder.read("2TIL0002.BMP"), column8());
}

TEST(SyncPass, VisitsEverySetInOrderWhateverIsMissing) {
    TestFolder folder;
    // Grouted, each 8x8 tile of the column takes one more row: 2 * (8 + 1) = 18. With no normal
    // file beside it, this one must be degrouted.
    folder.write("G5TIL0002.BMP", test::groutedBmp(8, 18, checks, 0xE0A000, 0));
    folder.write("3TIL0000.BMP", sheet16());
    folder.write("1TIL0002.BMP", column8());
    folder.write("3TIL0002.BMP", column8());
    // The files were written out of order; the lines come set by set and, within a set, by the
    // number of the sheet.
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1TIL0002.BMP", "(en) 3TIL0000.BMP", "(en) 3TIL0002.BMP",
                                      "(de) 5TIL0002.BMP", "Both versions are up to date."}));
}

TEST(SyncPass, EqualDatesConvertNothingWhateverTheContents) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16(), 1500000000);
    // Three bytes are no BMP, so any attempt to convert this twin would give a failure line. The
    // dates alone keep the pass from reading it.
    folder.write("G1TIL0000.BMP", {1, 2, 3}, 1500000000);
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
    EXPECT_EQ(folder.read("G1TIL0000.BMP"), (Bytes{1, 2, 3}));
}

TEST(SyncPass, StopRequestEndsThePassAfterThePairInProgress) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16());
    folder.write("2TIL0000.BMP", sheet16());
    std::atomic<bool> stop{false};
    ResultLog log;
    log.onLine = [&](const std::string&) { stop = true; };
    PassOptions options;
    options.folder = folder.path();
    options.stop = &stop;
    const PassSummary summary = syncPass(log, options);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(log.lines, (Lines{"(en) 1TIL0000.BMP"}));
    EXPECT_TRUE(folder.exists("G1TIL0000.BMP"));
    EXPECT_FALSE(folder.exists("G2TIL0000.BMP"));
    // The next pass picks up where the stopped one ended.
    EXPECT_EQ(runPass(folder), (Lines{"(en) 2TIL0000.BMP", "Both versions are up to date."}));
}

// The pass converts its pairs in batches (of 1, 2, 4 ... pairs): a stop
// request that comes while a batch is written lets the pair in progress
// finish and leaves the batch's other pairs alone. One worker, so that which
// pairs have begun is certain.
std::atomic<bool>* stopOnSecondNewFile = nullptr;
// Kept at file scope because the call table holds plain functions, which cannot capture a test's
// variables.
int newFilesInFolder = 0;
int openStoppingAtSecondNewFile(const char* path, int flags, mode_t mode) {
    const std::string name = path;
    // The increment stands last, so it counts only calls that create a file with a temporary name
    // outside the working folder. The second such call raises the stop flag and still opens its
    // file, which leaves that pair in the middle of its work.
    if ((flags & O_CREAT) != 0 && name.find(".seamwell-") != std::string::npos &&
        name.find("/.seamwell/") == std::string::npos && ++newFilesInFolder == 2)
        stopOnSecondNewFile->store(true);
    // Goes to the real call directly; through the table it would reach this function again.
    return realSystemCalls().open(path, flags, mode);
}

TEST(SyncPass, StopRequestDuringABatchFinishesThePairsBegunAndLeavesTheRest) {
    TestFolder folder;
    for (const char* name : {"1TIL0000.BMP", "2TIL0000.BMP", "3TIL0000.BMP", "4TIL0000.BMP"})
        folder.write(name, sheet16());
    std::atomic<bool> stop{false};
    stopOnSecondNewFile = &stop;
    newFilesInFolder = 0;
    test::FakeSystemCalls fake;
    fake.calls().open = openStoppingAtSecondNewFile;
    ResultLog log;
    PassOptions options;
    options.folder = folder.path();
    options.stop = &stop;
    options.workers = 1;
    const PassSummary summary = syncPass(log, options);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(log.lines, (Lines{"(en) 1TIL0000.BMP", "(en) 2TIL0000.BMP"}));
    EXPECT_TRUE(folder.exists("G2TIL0000.BMP"));
    EXPECT_FALSE(folder.exists("G3TIL0000.BMP"));
    EXPECT_EQ(folder.names().size(), 6u) << "no temporary file is left";
}

// Pairs converted side by side give their lines in the order of the pairs,
// failures among them, exactly as one pair after another would.
TEST(SyncPass, PairsSideBySideGiveTheirLinesInTheOrderOfThePairs) {
    Lines expected;
    TestFolder folder;
    for (int index = 0; index < 40; ++index) {
        const std::string name = numberedName('1', GraphicsKind::SpriteSheet, index);
        const bool broken = index % 3 == 1;
        folder.write(name, broken ? Bytes{'P', 'K', 3, 4} : column8());
        expected.push_back("(en) " + name + (broken ? " failed: it is not a BMP file" : ""));
    }
    expected.push_back("13 files could not be synced.");
    for (const unsigned workers : {8u, 1u}) {
        TestFolder copy;
        for (const std::string& name : folder.names()) copy.write(name, folder.read(name));
        ResultLog log;
        PassOptions options;
        options.folder = copy.path();
        options.workers = workers;
        const PassSummary summary = syncPass(log, options);
        EXPECT_EQ(log.lines, expected) << workers << " workers";
        EXPECT_EQ(summary.converted, 27) << workers << " workers";
    }
}

TEST(SyncPass, FailedPairsGetOneLineEachAndTheSummaryCountsThem) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", {'P', 'K', 3, 4});
    folder.write("2TIL0000.BMP", sheet16());
    Bytes sixteenBit = sheet16();
    // Byte 28 is the low byte of the header's bit depth, so the file stays a BMP but claims 16
    // bits a pixel.
    sixteenBit[28] = 16;  // a depth Seamwell does not read
    folder.write("G3TIL0002.BMP", sixteenBit);
    // The line is headed by the normal file's name although only the grouted one exists, so the
    // reason must name the grouted file in full; "it" would point to the wrong one.
    const std::string refused =
        "(de) 3TIL0002.BMP failed: G3TIL0002.BMP has 16 bits a pixel, which Seamwell does not "
        "read; save it with 4, 8 or 24 bits a pixel";
    EXPECT_EQ(runPass(folder),
              (Lines{"(en) 1TIL0000.BMP failed: it is not a BMP file", "(en) 2TIL0000.BMP", refused,
                     "2 files could not be synced."}));
    // The failures stay failures at the next pass; what worked stays done.
    EXPECT_EQ(runPass(folder).back(), "2 files could not be synced.");
    // A good file in place of the broken one turns its failure into a conversion at the next pass,
    // while the other pair goes on failing. The summary then uses the singular.
    folder.write("1TIL0000.BMP", sheet16());
    EXPECT_EQ(runPass(folder),
              (Lines{"(en) 1TIL0000.BMP", refused, "1 file could not be synced."}));
}

// A file whose state cannot be read (a failing disk, a folder that may not
// be searched) is no missing file: the pair is a failure naming it, never
// skipped as up to date nor converted the other way round.
struct StateErrorCase {
    // One unreadable file: which one it is, the errno the state call reports, whether an older
    // twin exists, and the exact line the pass must give.
    const char* name;
    const char* unreadable;  // the file whose state the system will not give
    int cause;
    bool withTwin;
    const char* line;
};
std::ostream& operator<<(std::ostream& out, const StateErrorCase& c) {
    return out << c.name;
}

StateErrorCase stateError;
int statFailingFor(const char* path, FileInfo* info) {
    if (std::string(path).ends_with(std::string("/") + stateError.unreadable)) {
        errno = stateError.cause;
        return -1;
    }
    return realSystemCalls().stat(path, info);
}
// The pass looks at a name itself first, to see that it is no link.
int lstatFailingFor(const char* path, FileInfo* info) {
    if (std::string(path).ends_with(std::string("/") + stateError.unreadable)) {
        errno = stateError.cause;
        return -1;
    }
    return realSystemCalls().lstat(path, info);
}

class UnreadableState : public ::testing::TestWithParam<StateErrorCase> {};

TEST_P(UnreadableState, IsAFailureNamingTheFile) {
    TestFolder folder;
    const Bytes normal = sheet16();
    folder.write("1TIL0000.BMP", normal, 1700000000);
    if (GetParam().withTwin) folder.write("G1TIL0000.BMP", {'B', 'M', 1}, 1600000000);
    stateError = GetParam();
    Lines lines;
    {
        test::FakeSystemCalls fake;
        fake.calls().stat = statFailingFor;
        fake.calls().lstat = lstatFailingFor;
        lines = runPass(folder);
    }
    EXPECT_EQ(lines, (Lines{GetParam().line, "1 file could not be synced."}));
    EXPECT_EQ(folder.read("1TIL0000.BMP"), normal);
    EXPECT_EQ(folder.modified("1TIL0000.BMP"), 1700000000);
    if (GetParam().withTwin) {
        EXPECT_EQ(folder.read("G1TIL0000.BMP"), (Bytes{'B', 'M', 1}));
    }
    EXPECT_EQ(folder.names().size(), GetParam().withTwin ? 2u : 1u);
}

// The direction in a line follows the file that could not be read: for the grouted twin it is
// "(de)", although the normal file carries the later date. The reason says "it" for the file
// already named in the line and spells out the twin. The function at the end turns the row's name
// into the test's name, which is why these names hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Causes, UnreadableState,
    ::testing::Values(
        StateErrorCase{"SourceInputOutputErrorNoTwin", "1TIL0000.BMP", EIO, false,
                       "(en) 1TIL0000.BMP failed: cannot read the state of it (Input/output "
                       "error)"},
        StateErrorCase{"SourcePermissionDeniedWithTwin", "1TIL0000.BMP", EACCES, true,
                       "(en) 1TIL0000.BMP failed: cannot read the state of it (Permission "
                       "denied)"},
        StateErrorCase{"TwinInputOutputError", "G1TIL0000.BMP", EIO, true,
                       "(de) 1TIL0000.BMP failed: cannot read the state of G1TIL0000.BMP "
                       "(Input/output error)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SyncPass, DryRunNamesWhatWouldChangeAndTouchesNothing) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16(), 1500000000);
    // Two bytes are too few for a header. The dry run still reports this failure, so it must look
    // into the source and not only at the dates.
    folder.write("G2TIL0002.BMP", {'B', 'M'}, 1500000000);
    EXPECT_EQ(runPass(folder, true),
              (Lines{"(en) 1TIL0000.BMP",
                     "(de) 2TIL0002.BMP failed: G2TIL0002.BMP has an unsupported BMP header",
                     "1 file would be converted."}));
    // Neither twin was written, not even for the pair that would convert.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G2TIL0002.BMP"}));
    folder.write("3TIL0000.BMP", sheet16());
    EXPECT_EQ(runPass(folder, true).back(), "2 files would be converted.");
}

// What a line shows of a name: no byte of it can end the line, clear the
// screen, or turn the text round; UTF-8 stays as it is.
TEST(PrintableText, EscapesWhatCouldForgeALine) {
    const std::pair<std::string, std::string> rows[] = {
        {"1TIL0000.BMP", "1TIL0000.BMP"},
        {"/home/kai/Grafik \xC3\xA4\xE2\x82\xAC", "/home/kai/Grafik \xC3\xA4\xE2\x82\xAC"},
        {"a\nBoth versions are up to date.", "a\\x0ABoth versions are up to date."},
        {"a\rb\tc", "a\\x0Db\\x09c"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x1B[2Jclear", "\\x1B[2Jclear"},
        {"del\x7F", "del\\x7F"},
        {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"next line \xC2\x85", "next line \\u{0085}"},
        {"line sep \xE2\x80\xA8", "line sep \\u{2028}"},
        {"turned \xE2\x80\xAEPMB.exe", "turned \\u{202E}PMB.exe"},
    };
    for (const auto& [text, shown] : rows) EXPECT_EQ(printableText(text), shown) << text;
}

TEST(PrintableText, IsWhatTheLogHolds) {
    ResultLog log;
    std::string seen;
    log.onLine = [&](const std::string& line) { seen = line; };
    appendLine(log, "cannot write in folder /a\nb");
    // The stored line and the one handed to the sink are both escaped, so neither reader sees the
    // raw line break.
    EXPECT_EQ(log.lines, (Lines{"cannot write in folder /a\\x0Ab"}));
    EXPECT_EQ(seen, "cannot write in folder /a\\x0Ab");
}

TEST(SyncPass, SummaryLineWording) {
    EXPECT_EQ(summaryLine({0, 0}, false), "Both versions are up to date.");
    // The first number counts conversions and the second failures. A real pass does not mention
    // its conversions here, as each already has a line of its own, but a single failure takes over
    // the summary.
    EXPECT_EQ(summaryLine({5, 0}, false), "Both versions are up to date.");
    EXPECT_EQ(summaryLine({5, 1}, false), "1 file could not be synced.");
    EXPECT_EQ(summaryLine({0, 3}, false), "3 files could not be synced.");
    EXPECT_EQ(summaryLine({0, 0}, true), "Both versions are up to date.");
    EXPECT_EQ(summaryLine({1, 0}, true), "1 file would be converted.");
    // A dry run counts only what would be converted, so two failures still give "0 files"; zero
    // takes the plural.
    EXPECT_EQ(summaryLine({0, 2}, true), "0 files would be converted.");
    EXPECT_EQ(summaryLine({.foundNone = true}, false), kNoGraphics);
    EXPECT_EQ(convertedLine({1, 0}), "1 file converted.");
    EXPECT_EQ(convertedLine({0, 2}), "0 files converted.");
}

// A small whole sample of every kind, in the kind table's order.
struct KindSample {
    // A size at which a normal file of this kind converts; normalSample paints it with the
    // checkerboard.
    GraphicsKind kind;
    std::int32_t width;
    std::int32_t height;
};
// The rows must keep the order of the enum: other tests pick one by the kind's number, and index 5
// has to be the sprite sheet.
constexpr KindSample kSamples[] = {
    {GraphicsKind::UnmaskedTiles16, 32, 16}, {GraphicsKind::MaskedTiles16, 64, 16},
    {GraphicsKind::UnmaskedTiles8, 8, 16},   {GraphicsKind::MaskedTiles8, 16, 16},
    {GraphicsKind::MaskedBitmap, 16, 4},     {GraphicsKind::SpriteSheet, 48, 4},
};

Bytes normalSample(const KindSample& sample) {
    return test::normalBmp(sample.width, sample.height, checks);
}
// The grouted form comes from a real conversion in a folder of its own, so later comparisons hold
// the pass against a single conversion and not against stored bytes.
Bytes groutedSample(const KindSample& sample) {
    return test::convertBytes(sample.kind, Direction::Engrout, normalSample(sample));
}
std::string firstName(char digit, GraphicsKind kind) {
    return normalName(digit, kind, 0);
}

TEST(SyncPass, TellsItsProgressFromThePlansTotalToTheEnd) {
    TestFolder folder;
    for (const KindSample& sample : kSamples) {
        folder.write(firstName('1', sample.kind), normalSample(sample), 1500000000);
        folder.write(groutedName(firstName('2', sample.kind)), groutedSample(sample), 1500000000);
    }
    folder.write("3TIL0000.BMP", {'n', 'o', 't'});
    ResultLog log;
    std::vector<std::pair<int, int>> told;
    log.onProgress = [&told](int done, int total) { told.emplace_back(done, total); };
    PassOptions options;
    options.folder = folder.path();
    options.workers = 1;
    const PassSummary summary = syncPass(log, options);
    const int total = summary.converted + summary.failed;
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), std::make_pair(0, total)) << "the plan's total, before any file";
    EXPECT_EQ(told.back(), std::make_pair(total, total));
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].first, told[i - 1].first) << "never backwards";
        EXPECT_EQ(told[i].second, total);
    }
}

// The time left is told only once the files done can tell it.
TEST(SyncPass, ProgressTextTellsTheTimeLeftOnceItCan) {
    struct Row {
        int done, total;
        std::int64_t elapsedMs;
        const char* text;
    };
    for (const Row& row :
         {Row{0, 300, 5000, "0 of 300 files"}, Row{12, 300, 900, "12 of 300 files"},
          Row{100, 300, 20000, "100 of 300 files, about 40 s left"},
          Row{10, 300, 10000, "10 of 300 files, about 5 min left"},
          Row{1, 1, 60000, "1 of 1 file"}})
        EXPECT_EQ(progressText(row.done, row.total, row.elapsedMs), row.text);
}

TEST(SyncPass, FolderHoldingEveryKindIsSyncedAndSecondPassConvertsNothing) {
    TestFolder folder;
    bool normalNewer = true;
    for (const KindSample& sample : kSamples) {
        // Set 1 has only normal files, set 2 only grouted ones; in set 5 the
        // newer file alternates.
        folder.write(firstName('1', sample.kind), normalSample(sample), 1500000000);
        // The names come from the normal one in both cases; groutedName only puts the "G" in
        // front.
        folder.write(groutedName(firstName('2', sample.kind)), groutedSample(sample), 1500000000);
        folder.write(firstName('5', sample.kind), normalSample(sample),
                     normalNewer ? 1500000100 : 1500000000);
        folder.write(groutedName(firstName('5', sample.kind)), groutedSample(sample),
                     normalNewer ? 1500000000 : 1500000100);
        // Flipping after each kind gives set 5 the directions en, de, en, de, en, de in the order
        // of kSamples.
        normalNewer = !normalNewer;
    }
    // Each set gives its four tile sheets, then its bitmap, then its sprite sheet. Three sets of
    // six make 18 conversions before the summary.
    EXPECT_EQ(
        runPass(folder),
        (Lines{"(en) 1TIL0000.BMP", "(en) 1TIL0001.BMP", "(en) 1TIL0002.BMP", "(en) 1TIL0003.BMP",
               "(en) 1MBM0000.BMP", "(en) 1SPR0000.BMP", "(de) 2TIL0000.BMP", "(de) 2TIL0001.BMP",
               "(de) 2TIL0002.BMP", "(de) 2TIL0003.BMP", "(de) 2MBM0000.BMP", "(de) 2SPR0000.BMP",
               "(en) 5TIL0000.BMP", "(de) 5TIL0001.BMP", "(en) 5TIL0002.BMP", "(de) 5TIL0003.BMP",
               "(en) 5MBM0000.BMP", "(de) 5SPR0000.BMP", "Both versions are up to date."}));
    for (const KindSample& sample : kSamples) {
        SCOPED_TRACE(kindName(sample.kind));
        EXPECT_EQ(folder.read(groutedName(firstName('1', sample.kind))), groutedSample(sample));
        // The expected bytes are again made by a single conversion, this time in the other
        // direction.
        EXPECT_EQ(folder.read(firstName('2', sample.kind)),
                  test::convertBytes(sample.kind, Direction::Degrout, groutedSample(sample)));
        for (char digit : {'1', '2', '5'}) {
            const std::string normal = firstName(digit, sample.kind);
            // Both files of each pair must end with one date, whichever was the source; otherwise
            // the pass below would convert them again.
            EXPECT_EQ(folder.modified(normal), folder.modified(groutedName(normal))) << normal;
        }
    }
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
}

// The watch's pass over the pairs that changed: each named pair as a whole
// pass syncs it, a numbered one behind others of its run included, and the
// others left for a later pass.
TEST(SyncPass, PassOverSomePairsSyncsThoseAlone) {
    TestFolder folder;
    const KindSample& sprites = kSamples[5];
    for (std::int32_t index : {0, 1, 2})
        folder.write(normalName('1', sprites.kind, index), normalSample(sprites), 1500000000);
    // Lower case on disk, while the set below asks for it in capitals: the names must match
    // without regard to case. The line shows the name as it is on disk, and the twin follows it
    // with a small "g".
    folder.write("3til0000.bmp", sheet16(), 1500000000);
    folder.write("4TIL0000.BMP", sheet16(), 1500000000);
    // Sprite sheet 2 is wanted without 0 and 1, so the pass has to find it behind members of its
    // run that it may not convert. The last name has no file and must give no line.
    const std::set<std::string> only = {"1SPR0002.BMP", "3TIL0000.BMP", "6TIL0000.BMP"};
    ResultLog log;
    syncPass(log, {.folder = folder.path()}, &only);
    EXPECT_EQ(log.lines,
              (Lines{"(en) 1SPR0002.BMP", "(en) 3til0000.bmp", "Both versions are up to date."}));
    EXPECT_EQ(folder.modified("g3til0000.bmp"), 1500000000);
    EXPECT_FALSE(folder.exists("G1SPR0001.BMP"));
    const std::set<std::string> absent = {"6TIL0000.BMP"};
    ResultLog none;
    syncPass(none, {.folder = folder.path()}, &absent);
    // Asking only for a pair that does not exist counts as up to date; the message about a folder
    // without graphics belongs to a whole pass.
    EXPECT_EQ(none.lines, Lines{"Both versions are up to date."});
    // What the narrow pass left alone is still out of step, so a whole pass finds exactly those
    // three.
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1SPR0000.BMP", "(en) 1SPR0001.BMP", "(en) 4TIL0000.BMP",
                                      "Both versions are up to date."}));
}

// The watch hands a pass over the pairs that changed the names it knows:
// the pass lists nothing and looks at no other pair's files (its own work
// files aside). A name the list
// missed (a file made since) does not end a numbered run before a pair to sync.
TEST(SyncPass, PassOverSomePairsWithKnownNamesListsNothingAndLooksOnlyAtThem) {
    TestFolder folder;
    const KindSample& sprites = kSamples[5];
    for (std::int32_t index : {0, 1, 2})
        folder.write(normalName('1', sprites.kind, index), normalSample(sprites), 1500000000);
    for (int set = 2; set <= 6; ++set)
        folder.write(tileSheetName(setDigit(set), GraphicsKind::UnmaskedTiles16), sheet16(),
                     1500000000);
    const std::vector<std::string> known = {"1SPR0000.BMP", "1SPR0002.BMP", "2TIL0000.BMP",
                                            "3TIL0000.BMP", "4TIL0000.BMP", "5TIL0000.BMP",
                                            "6TIL0000.BMP"};  // 1SPR0001.BMP made since
    const std::set<std::string> only = {"1SPR0002.BMP"};
    static std::atomic<int> listings{0};  // of the graphics folder itself
    static std::string graphics;
    graphics = folder.path();
    static std::vector<std::string>* looked = nullptr;
    std::vector<std::string> lookedAt;
    looked = &lookedAt;
    test::FakeSystemCalls fake;
    static SystemCalls real;
    real = fake.calls();
    fake.calls().listFolder = [](const char* path, std::vector<std::string>* names) {
        if (path == graphics) ++listings;
        return real.listFolder(path, names);
    };
    fake.calls().stat = [](const char* path, FileInfo* info) {
        looked->push_back(std::filesystem::path(path).filename().string());
        return real.stat(path, info);
    };
    fake.calls().lstat = [](const char* path, FileInfo* info) {
        looked->push_back(std::filesystem::path(path).filename().string());
        return real.lstat(path, info);
    };
    ResultLog log;
    syncPass(log, {.folder = folder.path()}, &only, &known);
    EXPECT_EQ(log.lines, (Lines{"(en) 1SPR0002.BMP", "Both versions are up to date."}));
    EXPECT_EQ(listings.load(), 0);
    // Of the graphics, only the pair's files, and the one the list missed.
    for (const std::string& name : lookedAt) {
        if (!isSchemeName(name)) continue;
        EXPECT_TRUE(name.find("SPR0002") != std::string::npos || name == "1SPR0001.BMP") << name;
    }
    EXPECT_TRUE(folder.exists("G1SPR0002.BMP"));
    EXPECT_FALSE(folder.exists("G1SPR0001.BMP"));
}

// A folder before and after one pass: the files put there, the lines expected and the names found
// at the end.
struct RunCase {
    const char* name;
    std::vector<std::string> present;  // a name beginning with "G" holds a grouted file
    Lines lines;
    std::vector<std::string> namesAfter;
};
// Shows a row by its name when a test fails.
std::ostream& operator<<(std::ostream& out, const RunCase& c) {
    return out << c.name;
}

class NumberedRun : public ::testing::TestWithParam<RunCase> {};

// Fills the folder from the row's list of names, runs one pass and compares its lines and the
// names it leaves. The files share one date, so a conversion happens only where a twin is missing.
TEST_P(NumberedRun, EndsAtTheFirstIndexWhereNeitherFileExists) {
    const RunCase& c = GetParam();
    TestFolder folder;
    for (const std::string& name : c.present) {
        const bool grouted = name[0] == 'G';
        // The lists hold only sprite sheets and bitmaps, so one look for "SPR" settles the kind.
        const GraphicsKind kind = name.find("SPR") != std::string::npos
                                      ? GraphicsKind::SpriteSheet
                                      : GraphicsKind::MaskedBitmap;
        const KindSample& sample = kSamples[static_cast<int>(kind)];  // rows sit at their kind
        folder.write(name, grouted ? groutedSample(sample) : normalSample(sample));
    }
    EXPECT_EQ(runPass(folder), c.lines);
    EXPECT_EQ(folder.names(), c.namesAfter);
}

// A run goes up from index 0 and stops at the first index with neither file. In the first row
// index 1 is empty, so bitmap 2 gets no twin. In the second, the grouted file alone keeps index 0
// present and the run goes on to 1. With nothing at index 0 the run is empty, whatever comes
// later.
INSTANTIATE_TEST_SUITE_P(
    SyncPass, NumberedRun,
    ::testing::Values(
        RunCase{"GapEndsTheRun",
                {"1MBM0000.BMP", "1MBM0002.BMP"},
                {"(en) 1MBM0000.BMP", "Both versions are up to date."},
                {"1MBM0000.BMP", "1MBM0002.BMP", "G1MBM0000.BMP"}},
        RunCase{"GroutedFileAloneContinuesTheRun",
                {"G1MBM0000.BMP", "1MBM0001.BMP"},
                {"(de) 1MBM0000.BMP", "(en) 1MBM0001.BMP", "Both versions are up to date."},
                {"1MBM0000.BMP", "1MBM0001.BMP", "G1MBM0000.BMP", "G1MBM0001.BMP"}},
        RunCase{"LoneGroutedSpriteSheetIsDegrouted",
                {"G3SPR0000.BMP"},
                {"(de) 3SPR0000.BMP", "Both versions are up to date."},
                {"3SPR0000.BMP", "G3SPR0000.BMP"}},
        // Files a run never reaches are not graphics the pass syncs.
        RunCase{"RunWithoutIndexZeroIsEmpty",
                {"4MBM0001.BMP", "G4SPR0001.BMP"},
                {kNoGraphics},
                {"4MBM0001.BMP", "G4SPR0001.BMP"}},
        // Per set: the bitmaps' run, then the sprites' run.
        RunCase{"BitmapsBeforeSpritesSetBySet",
                {"2SPR0000.BMP", "2MBM0001.BMP", "2MBM0000.BMP", "1SPR0000.BMP"},
                {"(en) 1SPR0000.BMP", "(en) 2MBM0000.BMP", "(en) 2MBM0001.BMP", "(en) 2SPR0000.BMP",
                 "Both versions are up to date."},
                {"1SPR0000.BMP", "2MBM0000.BMP", "2MBM0001.BMP", "2SPR0000.BMP", "G1SPR0000.BMP",
                 "G2MBM0000.BMP", "G2MBM0001.BMP", "G2SPR0000.BMP"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SyncPass, LinesReachTheSinkAsTheyAreAppended) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16());
    ResultLog log;
    Lines seen;
    log.onLine = [&](const std::string& line) { seen.push_back(line); };
    PassOptions options;
    options.folder = folder.path();
    syncPass(log, options);
    EXPECT_EQ(seen, log.lines);
    EXPECT_EQ(joinedText(log), "(en) 1TIL0000.BMP\nBoth versions are up to date.");
}

}  // namespace
}  // namespace seamwell

namespace seamwell {
namespace {

#ifndef _WIN32  // the file-size limit of ulimit -f
TEST(SyncPass, FileSizeLimitIsReportedInsteadOfKillingTheProgram) {
    // No SIGXFSZ handling here: the pass itself must keep the process alive.
    test::TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(256, 64, [](std::int32_t x, std::int32_t) {
                     return static_cast<std::uint8_t>(x % 16);
                 }));
    const std::string lines = test::runInChild([&] {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ResultLog log;
        PassOptions options;
        options.folder = folder.path();
        syncPass(log, options);
        return joinedText(log);
    });
    EXPECT_EQ(lines,
              "(en) 1TIL0000.BMP failed: error writing G1TIL0000.BMP (File too large)\n"
              "1 file could not be synced.");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"1TIL0000.BMP"});
}
#endif

// ---------------------------------------------------------------------------
// Dates: compared and copied to the nanosecond, with no time zone in the way.

constexpr FileTimestamp kSecond = kNanosecondsPerSecond;

// Sets a date to the nanosecond, where TestFolder::write takes whole seconds. Writing a file sets
// its date as well, so stamp it afterwards. A failed assertion here leaves only this helper; the
// test itself goes on.
void stamp(const TestFolder& folder, const std::string& name, FileTimestamp date) {
    ASSERT_TRUE(setFileTimestamp(folder.pathOf(name), date));
}
// Reads the full nanoseconds, unlike TestFolder::modified, which would hide a difference below one
// second.
FileTimestamp dateOf(const TestFolder& folder, const std::string& name) {
    return fileState(folder.pathOf(name)).modifiedNs;
}

// A twin stamped at 10:00:00.0 and its source saved again at 10:00:00.7.
TEST(SyncPass, SaveWithinTheSecondOfTheLastSyncIsSynced) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16());
    stamp(folder, "1TIL0000.BMP", 1500000000 * kSecond);
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1TIL0000.BMP", "Both versions are up to date."}));
    EXPECT_EQ(dateOf(folder, "G1TIL0000.BMP"), 1500000000 * kSecond);

    const Bytes edited = test::normalBmp(
        32, 16, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x % 3); });
    folder.write("1TIL0000.BMP", edited);
    // In whole seconds both files would still read 1500000000 and the edit would be missed; only
    // the 700000000 ns show that the source is newer.
    stamp(folder, "1TIL0000.BMP", 1500000000 * kSecond + 700000000);
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1TIL0000.BMP", "Both versions are up to date."}));
    EXPECT_EQ(dateOf(folder, "G1TIL0000.BMP"), 1500000000 * kSecond + 700000000);
    // The twin holds the edited picture, so the second conversion really read the new content.
    EXPECT_EQ(folder.read("G1TIL0000.BMP"),
              test::convertBytes(GraphicsKind::UnmaskedTiles16, Direction::Engrout, edited));
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
}

#ifndef _WIN32  // both read TZ; the Windows dates have their own tests
// A date ahead of the clock (an archive from elsewhere, a wrong clock) would
// win over every later edit of its twin: it is not converted, and the line
// says how to fix it. A minute's difference between clocks is tolerated.
TEST(SyncPass, SourceDatedInTheFutureIsNotConvertedUntilItsDateIsCorrected) {
    // The expected line prints a local date and time, so the zone has to be fixed before the pass
    // runs.
    TimeZone zone("UTC");
    TestFolder folder;
    folder.write("1TIL0000.BMP", sheet16());
    stamp(folder, "1TIL0000.BMP", 4102444800 * kSecond);  // 2100-01-01
    folder.write("G1TIL0000.BMP", {1, 2, 3}, 1500000000);
    folder.write("1TIL0002.BMP", column8());
    // Thirty seconds ahead stays within the tolerated minute, so this sheet converts in the same
    // pass that refuses the other.
    stamp(folder, "1TIL0002.BMP", currentTimestamp() + 30 * kSecond);
    EXPECT_EQ(runPass(folder),
              (Lines{"(en) 1TIL0000.BMP failed: it is dated 2100-01-01 00:00:00, in the "
                     "future; correct its date (saving or touching the file fixes it)",
                     "(en) 1TIL0002.BMP", "1 file could not be synced."}));
    // The refused pair keeps its old twin, bytes and date alike.
    EXPECT_EQ(folder.read("G1TIL0000.BMP"), (Bytes{1, 2, 3}));
    EXPECT_EQ(folder.modified("G1TIL0000.BMP"), 1500000000);

    // A null pointer for the times sets the file's date to the present, as touching it would. It
    // is then later than the twin's and no longer ahead of the clock.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.pathOf("1TIL0000.BMP").c_str(), nullptr, 0), 0);
    EXPECT_EQ(runPass(folder), (Lines{"(en) 1TIL0000.BMP", "Both versions are up to date."}));
}

// Under UTC, 1970-01-01 00:00:00 is both the epoch and local midnight: an
// in-step pair of that date does not end its run, a lone file of that date
// or from before 1970 is converted, and each copy carries the date exactly.
TEST(SyncPass, DatesAtAndBeforeTheEpochAreDatesLikeAnyOther) {
    TimeZone zone("UTC");
    TestFolder folder;
    const KindSample& masked = kSamples[static_cast<int>(GraphicsKind::MaskedBitmap)];
    folder.write("1MBM0000.BMP", normalSample(masked));
    folder.write("G1MBM0000.BMP", groutedSample(masked));
    // A date of 0 must not pass for a missing file: if it did, the run would end at index 0 and
    // bitmap 1 would never get its twin.
    stamp(folder, "1MBM0000.BMP", 0);
    stamp(folder, "G1MBM0000.BMP", 0);
    folder.write("1MBM0001.BMP", normalSample(masked));
    // 31536000 seconds are 365 days, so this is one nanosecond before 1969 begins. Being negative
    // and not a whole second, it also shows any rounding on the way to the twin.
    stamp(folder, "1MBM0001.BMP", -31536000 * kSecond - 1);  // late 1968
    folder.write("1TIL0000.BMP", sheet16());
    stamp(folder, "1TIL0000.BMP", 0);
    // The pair at index 0 gives no line because it is in step, while the bitmap behind it and the
    // lone sheet dated 0 are converted.
    EXPECT_EQ(runPass(folder),
              (Lines{"(en) 1TIL0000.BMP", "(en) 1MBM0001.BMP", "Both versions are up to date."}));
    EXPECT_EQ(dateOf(folder, "G1TIL0000.BMP"), 0);
    EXPECT_EQ(dateOf(folder, "G1MBM0001.BMP"), -31536000 * kSecond - 1);
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
}
#endif

}  // namespace
}  // namespace seamwell
