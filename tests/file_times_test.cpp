#include "platform/file_times.h"

#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_state.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::TestFolder;

// Sets TZ for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (hadOld_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

struct ZoneCase {
    const char* zone;
    std::int64_t offsetSeconds;
};

class FileTimes : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(FileTimes, TimestampIsLocalWallClockSeconds) {
    TimeZone zone(GetParam().zone);
    TestFolder folder;
    folder.write("a", {1}, 1700000000);
    EXPECT_EQ(currentUtcOffsetSeconds(), GetParam().offsetSeconds);
    EXPECT_EQ(getFileTimestamp(folder.pathOf("a")), 1700000000 + GetParam().offsetSeconds);
}

TEST_P(FileTimes, CopiedDateReadsBackEqualAndLeavesAccessTime) {
    TimeZone zone(GetParam().zone);
    TestFolder folder;
    folder.write("a", {1}, 1234567890);
    folder.write("b", {2}, 1700000000);
    struct stat before {};
    ::stat(folder.pathOf("b").c_str(), &before);

    ASSERT_TRUE(setFileTimestamp(folder.pathOf("b"), getFileTimestamp(folder.pathOf("a"))));
    EXPECT_EQ(getFileTimestamp(folder.pathOf("b")), getFileTimestamp(folder.pathOf("a")));
    EXPECT_EQ(folder.modified("b"), 1234567890);
    struct stat after {};
    ::stat(folder.pathOf("b").c_str(), &after);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, FileTimes,
                         ::testing::Values(ZoneCase{"UTC", 0}, ZoneCase{"Asia/Kolkata", 19800}),
                         [](const auto& row) {
                             std::string name = row.param.zone;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(FileTimes, MissingFileReadsZeroAndCannotBeStamped) {
    TestFolder folder;
    EXPECT_EQ(getFileTimestamp(folder.pathOf("missing")), 0);
    EXPECT_FALSE(setFileTimestamp(folder.pathOf("missing"), 1000));
}

TEST(FileTimes, LocalMidnightOfNineteenSeventyReadsAsNoFile) {
    TimeZone zone("UTC");
    TestFolder folder;
    folder.write("a", {1}, 0);
    EXPECT_EQ(getFileTimestamp(folder.pathOf("a")), 0);
}

TEST(FileTimes, SubSecondsAreDroppedSoOneSecondLaterComparesGreater) {
    TestFolder folder;
    folder.write("a", {1}, 1700000000);
    folder.write("b", {1}, 1700000001);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 999999999}};
    ::utimensat(AT_FDCWD, folder.pathOf("c").c_str(), times, 0);
    folder.write("c", {1}, 1700000000);
    ::utimensat(AT_FDCWD, folder.pathOf("c").c_str(), times, 0);
    EXPECT_EQ(getFileTimestamp(folder.pathOf("a")), getFileTimestamp(folder.pathOf("c")));
    EXPECT_EQ(getFileTimestamp(folder.pathOf("b")), getFileTimestamp(folder.pathOf("a")) + 1);
}

TEST(FileState, TellsKindIdentityAndTheDateToTheNanosecond) {
    TestFolder folder;
    EXPECT_EQ(fileState(folder.path() + "/MISSING"), FileState{});
    folder.write("A.BMP", {1, 2, 3});
    const std::string path = folder.path() + "/A.BMP";
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                {.tv_sec = 1000, .tv_nsec = 700}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileState a = fileState(path);
    EXPECT_TRUE(a.exists && a.regular);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.modifiedNs, 1000000000700);
    ASSERT_EQ(::symlink("A.BMP", (folder.path() + "/LINK").c_str()), 0);
    EXPECT_EQ(fileState(folder.path() + "/LINK"), a);
    ASSERT_EQ(::mkfifo((folder.path() + "/FIFO").c_str(), 0600), 0);
    const FileState fifo = fileState(folder.path() + "/FIFO");
    EXPECT_TRUE(fifo.exists);
    EXPECT_FALSE(fifo.regular);
    EXPECT_NE(fifo.inode, a.inode);
}

}  // namespace
}  // namespace seamwell
