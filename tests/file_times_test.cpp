/*
 * Checks, on real files in a temporary folder, that dates are written, read back, compared and
 * shown as text without losing a nanosecond. Dates are signed nanosecond counts from 1970, so many
 * cases sit at or below zero, where rounding towards zero would give a wrong answer. Most file
 * tests follow one path: write a file, set its date, then read it back through fileState or stat.
 * One test routes utimensat through a recorder to see the arguments passed. The comparison rules
 * are checked on plain numbers in tables, with no file involved.
 */
#include "platform/file_times.h"

#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_state.h"
#include "platform/system_calls.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::TestFolder;

using test::TimeZone;

struct ZoneCase {
    const char* zone;
};

// The instantiated suite is named Zones/FileTimes, so the plain TEST cases can share the name
// FileTimes without a fixture clash.
class FileTimes : public ::testing::TestWithParam<ZoneCase> {};

// Whole seconds, sub-seconds, the epoch itself, local midnight of 1970 and
// dates before 1970 are all dates like any other: each copies exactly, in any
// time zone, and leaves the access time alone.
TEST_P(FileTimes, CopiedDateReadsBackExactlyAndLeavesAccessTime) {
    TimeZone zone(GetParam().zone);
    TestFolder folder;
    // -19800 s is midnight of 1 January 1970 in Kolkata, 5.5 hours ahead of UTC. -1500000000 ns is
    // -1.5 s, which a timespec must hold as -2 s plus 500000000 ns, since its nanosecond part
    // cannot be negative. 4102444800 s does not fit a signed 32-bit count.
    for (FileTimestamp date :
         {FileTimestamp{1700000000123456789}, FileTimestamp{0},
          FileTimestamp{-19800} * kNanosecondsPerSecond, FileTimestamp{-1500000000},
          FileTimestamp{-86400000000001}, FileTimestamp{4102444800} * kNanosecondsPerSecond}) {
        SCOPED_TRACE(date);
        folder.write("b", {2}, 1700000000);
        // Taken after the write, so that only the date change and the read-back can come between
        // the two access times.
        struct stat before {};
        ::stat(folder.pathOf("b").c_str(), &before);
        ASSERT_TRUE(setFileTimestamp(folder.pathOf("b"), date));
        EXPECT_EQ(fileState(folder.pathOf("b")).modifiedNs, date);
        struct stat after {};
        ::stat(folder.pathOf("b").c_str(), &after);
        EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
        EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, FileTimes,
                         ::testing::Values(ZoneCase{"UTC"}, ZoneCase{"Asia/Kolkata"}),
                         [](const auto& row) {
                             std::string name = row.param.zone;
                             // Test names may hold only letters, digits and underscores, so
                             // Asia/Kolkata becomes Asia_Kolkata. The cast keeps isalnum defined
                             // for negative char values.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(FileTimes, MissingFileCannotBeStamped) {
    TestFolder folder;
    EXPECT_FALSE(setFileTimestamp(folder.pathOf("missing"), 1000));
    // The cause of the failure is passed in errno, so no call that might change it belongs between
    // the two checks.
    EXPECT_EQ(errno, ENOENT);
}

// Dates match when they fall into the same step counted from 1970, however close they are: 1 ns
// apart across an even second differs at two seconds, while 0.7 s apart within a step matches.
// Division must round down, because -1 / 1000000000 truncates to 0 and would merge the last
// instant of 1969 with the epoch.
TEST(FileTimes, SameAtResolutionComparesWithinOneStep) {
    constexpr FileTimestamp kTwoSeconds = 2 * kNanosecondsPerSecond;
    struct Row {
        FileTimestamp a, b, resolution;
        bool same;
    } rows[] = {
        {1700000000700000000, 1700000000000000000, 1, false},  // a save 0.7 s later
        {1700000000700000000, 1700000000000000000, kTwoSeconds, true},
        {1700000002000000000, 1700000001999999999, kTwoSeconds,
         false},                                // steps begin at even seconds
        {-1, 0, kNanosecondsPerSecond, false},  // the last instant before 1970 is its own second
        {-1, -kNanosecondsPerSecond, kNanosecondsPerSecond, true},
        {123456789, 123456700, 100, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sameAtResolution(row.a, row.b, row.resolution), row.same)
            << row.a << " " << row.b << " at " << row.resolution;
}

// Both times are given, the access time as it was just before: drivers that
// ignore UTIME_OMIT (exFAT and FAT through FUSE) would store the time of the
// call as the date.
struct timespec givenAccess {};
// Reads times[0] unchecked, so the caller must pass an array, not null. The call is still
// forwarded, so the file really receives its date.
int recordTimes(int dirfd, const char* path, const struct timespec times[2], int flags) {
    givenAccess = times[0];
    return realSystemCalls().utimensat(dirfd, path, times, flags);
}

TEST(FileTimes, DateIsSetWithTheAccessTimeReadJustBefore) {
    TestFolder folder;
    folder.write("b", {2}, 1700000000);
    struct stat before {};
    ASSERT_EQ(::stat(folder.pathOf("b").c_str(), &before), 0);
    {
        test::FakeSystemCalls fake;
        fake.calls().utimensat = recordTimes;
        ASSERT_TRUE(setFileTimestamp(folder.pathOf("b"), 1600000000123456789));
    }
    // An untouched, zeroed givenAccess would pass this check too; the comparisons with the file's
    // own access time are what show that the recorder was reached.
    EXPECT_NE(givenAccess.tv_nsec, UTIME_OMIT);
    EXPECT_EQ(givenAccess.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(givenAccess.tv_nsec, before.st_atim.tv_nsec);
    EXPECT_EQ(fileState(folder.pathOf("b")).modifiedNs, 1600000000123456789);
}

// A date as a file system of a coarser step keeps it: dropped below the
// step or rounded up to it, never anything else.
TEST(FileTimes, KeptAtResolutionIsAWholeStepLessThanOneStepAway) {
    constexpr FileTimestamp kSecond = kNanosecondsPerSecond;
    struct Row {
        FileTimestamp stored, wanted, resolution;
        bool kept;
    } rows[] = {
        {1700000000 * kSecond, 1700000000 * kSecond + 5, 1, false},
        {1700000000 * kSecond, 1700000000 * kSecond + 999999999, kSecond, true},  // dropped
        {1700000002 * kSecond, 1700000001 * kSecond, 2 * kSecond, true},  // rounded up (FAT)
        {1700000000 * kSecond, 1700000001 * kSecond + 5, 2 * kSecond, true},
        {1700000002 * kSecond, 1700000000 * kSecond, 2 * kSecond, false},  // a step away
        {1700000003 * kSecond, 1700000002 * kSecond, 2 * kSecond, false},  // no whole step
        {1700009999 * kSecond, 1700000000 * kSecond, kSecond, false},      // the time of the call
        {123456700, 123456789, 100, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(keptAtResolution(row.stored, row.wanted, row.resolution), row.kept)
            << row.stored << " for " << row.wanted << " at " << row.resolution;
}

// The result is in nanoseconds and depends on the file system that holds the test folder, so a
// coarser one there fails this test.
TEST(FileTimes, OrdinaryFileSystemsKeepNanoseconds) {
    TestFolder folder;
    EXPECT_EQ(dateResolution(folder.path()), 1);
}

TEST(FileTimes, LocalDateTextIsTheWallClock) {
    {
        TimeZone zone("UTC");
        EXPECT_EQ(localDateText(FileTimestamp{4102444800} * kNanosecondsPerSecond),
                  "2100-01-01 00:00:00");
        // One nanosecond before 1970 belongs to the second -1; truncating to 0 would show midnight
        // of 1970 instead.
        EXPECT_EQ(localDateText(-1), "1969-12-31 23:59:59");
    }
    TimeZone zone("Asia/Kolkata");
    EXPECT_EQ(localDateText(0), "1970-01-01 05:30:00");
}

TEST(FileState, TellsKindIdentityAndTheDateToTheNanosecond) {
    TestFolder folder;
    EXPECT_EQ(fileState(folder.path() + "/MISSING"), FileState{});
    folder.write("A.BMP", {1, 2, 3});
    const std::string path = folder.path() + "/A.BMP";
    // The first entry is the access time, left as it is, and the second the modification time:
    // 1000 s and 700 ns make 1000000000700.
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                {.tv_sec = 1000, .tv_nsec = 700}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileState a = fileState(path);
    EXPECT_TRUE(a.exists && a.regular);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.modifiedNs, 1000000000700);
    // The relative target resolves against the link's own folder, and the link must report the
    // state of the file it points to, inode included.
    ASSERT_EQ(::symlink("A.BMP", (folder.path() + "/LINK").c_str()), 0);
    EXPECT_EQ(fileState(folder.path() + "/LINK"), a);
    // A plain open for reading would block on this FIFO, as nothing ever writes to it.
    ASSERT_EQ(::mkfifo((folder.path() + "/FIFO").c_str(), 0600), 0);
    const FileState fifo = fileState(folder.path() + "/FIFO");
    EXPECT_TRUE(fifo.exists);
    EXPECT_FALSE(fifo.regular);
    EXPECT_NE(fifo.inode, a.inode);
}

}  // namespace
}  // namespace seamwell
