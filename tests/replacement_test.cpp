// Replacing a file as a whole: temporary names and what a pass does with the
// leftovers of killed ones, files that are not regular files in either place
// of a pair, and a destination with other hard links.
#include "platform/replacement.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/frame.h"
#include "sync/pair_lines.h"
#include "sync/sync_pass.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::FakeSystemCalls;
using test::TestFolder;

std::uint8_t stripes(std::int32_t x, std::int32_t) {
    return static_cast<std::uint8_t>(x % 16);
}

std::string nameOnly(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST(TemporaryName, LiesBesideThePathAndShowsHostAndProcess) {
    const std::string first = temporaryNameBeside("art/G1TIL0000.BMP");
    const std::string second = temporaryNameBeside("art/G1TIL0000.BMP");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with("art/.seamwell-")) << first;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_NE(first.find(host), std::string::npos) << first;
    EXPECT_NE(first.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << first;
    EXPECT_TRUE(isTemporaryName(nameOnly(first)));
    for (const char* other : {"G1TIL0000.BMP", ".seamwell-1-2.tmp", ".seamwell-host-x-2.tmp",
                              "seamwell-host-1-2.tmp", ".seamwell-host-1-2.bmp"})
        EXPECT_FALSE(isTemporaryName(other)) << other;
}

// A process that has ended, reaped: its number is free.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// `temporaryNameBeside`'s name for `folder` with another process number.
std::string temporaryOf(const TestFolder& folder, pid_t process) {
    std::string name = nameOnly(temporaryNameBeside(folder.pathOf("x")));
    const std::string own = "-" + std::to_string(::getpid()) + "-";
    name.replace(name.rfind(own), own.size(), "-" + std::to_string(process) + "-");
    return name;
}

// Only leftovers of processes of this host that no longer run are removed:
// a live pass's file, this process's own and those of other machines stay
// (a pass on another machine may be writing it right now).
TEST(LeftoverTemporaries, OfEndedProcessesOnThisHostAreRemovedByThePass) {
    TestFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        char byte;
        ::close(ready[1]);
        (void)::read(ready[0], &byte, 1);  // runs until the test closes the pipe
        ::_exit(0);
    }
    ::close(ready[0]);
    const pid_t ended = endedProcess();
    const std::string dead = temporaryOf(folder, ended);
    const std::string running = temporaryOf(folder, live);
    const std::string mine = temporaryOf(folder, ::getpid());
    const std::string elsewhere = ".seamwell-another-host-" + std::to_string(ended) + "-0.tmp";
    for (const std::string& name : {dead, running, mine, elsewhere}) folder.write(name, {1, 2});

    ResultLog log;
    PassOptions options;
    options.folder = folder.path();
    syncPass(log, options);
    EXPECT_EQ(log.lines.size(), 1u) << "only the summary";
    EXPECT_FALSE(folder.exists(dead));
    EXPECT_TRUE(folder.exists(running));
    EXPECT_TRUE(folder.exists(mine));
    EXPECT_TRUE(folder.exists(elsewhere));
    ::close(ready[1]);
    ::waitpid(live, nullptr, 0);
    EXPECT_EQ(removeLeftoverTemporaries(folder.path()), 1);  // the pass that ran has ended
    EXPECT_FALSE(folder.exists(running));
}

// ---------------------------------------------------------------------------
// Files that are not regular files, in either place of a pair, directly or
// through a link: a failure line, nothing replaced, nothing waited for.

enum class Place { Source, Destination };

struct SpecialCase {
    const char* name;
    Place place;
    // Puts the special file at `path`; returns false to skip, with `why`.
    bool (*make)(const std::string& path, std::string& why);
    bool (*stillThere)(const std::string& path);  // the special file is what it was
};
std::ostream& operator<<(std::ostream& out, const SpecialCase& c) {
    return out << c.name;
}

bool isFifo(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}
bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}
bool nullIsANullDevice(const std::string&) {
    struct stat info {};
    return ::stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == makedev(1, 3);
}

bool makeFifo(const std::string& path, std::string&) {
    return ::mkfifo(path.c_str(), 0644) == 0;
}
bool makeLinkedFifo(const std::string& path, std::string&) {
    return ::mkfifo((path + ".fifo").c_str(), 0644) == 0 &&
           ::symlink((path + ".fifo").c_str(), path.c_str()) == 0;
}
bool linkToDevNull(const std::string& path, std::string&) {
    return ::symlink("/dev/null", path.c_str()) == 0;
}
bool linkToDevZero(const std::string& path, std::string&) {
    return ::symlink("/dev/zero", path.c_str()) == 0;
}
bool makeDeviceNode(const std::string& path, std::string& why) {
    if (::geteuid() != 0) {
        why = "making a device node needs root";
        return false;
    }
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // a null device
}

class SpecialFile : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFile, IsReportedAndLeftAsItIs) {
    const SpecialCase& c = GetParam();
    TestFolder folder;
    const std::string special = c.place == Place::Source ? "1TIL0000.BMP" : "G1TIL0000.BMP";
    // The other file of the pair is a real one, of its own format.
    if (c.place == Place::Source)
        folder.write("G1TIL0000.BMP", test::groutedBmp(17, 17, stripes, 0xE0A000, 0));
    else
        folder.write("1TIL0000.BMP", test::normalBmp(64, 32, stripes));
    std::string why;
    if (!c.make(folder.pathOf(special), why)) {
        if (!why.empty()) GTEST_SKIP() << why;
        FAIL() << "cannot make " << c.name << ": " << std::strerror(errno);
    }
    ::alarm(20);  // a FIFO opened for reading would wait for a writer for ever
    ConvertOptions options;
    options.folder = folder.path();
    const ConversionResult result =
        convertNamedPair(GraphicsKind::UnmaskedTiles16, Direction::Engrout, "1TIL0000.BMP",
                         "G1TIL0000.BMP", options);
    ::alarm(0);
    EXPECT_EQ(resultLine(Direction::Engrout, "1TIL0000.BMP", result),
              "(en) 1TIL0000.BMP failed: " + (special == "1TIL0000.BMP" ? "it" : special) +
                  " is not a regular file (a FIFO, device or folder)");
    EXPECT_TRUE(c.stillThere(folder.pathOf(special)));
    for (const std::string& name : folder.names()) EXPECT_FALSE(isTemporaryName(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Places, SpecialFile,
    ::testing::Values(
        SpecialCase{"FifoSource", Place::Source, makeFifo, isFifo},
        SpecialCase{"LinkedFifoSource", Place::Source, makeLinkedFifo, isFifo},
        SpecialCase{"SourceLinkedToDevZero", Place::Source, linkToDevZero, isCharacterDevice},
        SpecialCase{"DeviceNodeSource", Place::Source, makeDeviceNode, isCharacterDevice},
        SpecialCase{"FifoDestination", Place::Destination, makeFifo, isFifo},
        SpecialCase{"LinkedFifoDestination", Place::Destination, makeLinkedFifo, isFifo},
        // As root, a rename over the link's target would replace /dev/null itself.
        SpecialCase{"DestinationLinkedToDevNull", Place::Destination, linkToDevNull,
                    nullIsANullDevice},
        SpecialCase{"DeviceNodeDestination", Place::Destination, makeDeviceNode,
                    isCharacterDevice}),
    [](const auto& row) { return std::string(row.param.name); });

// A destination with another hard link: the new file takes the destination's
// name only, which is what the game reads; the other link keeps the old
// version, and the line says so. Writing into the shared file instead would
// leave a half-written file in both names after a crash or a full disk.
// A batch holds its destinations open for their leases only up to a bound,
// so that many replacements waiting at once do not run out of descriptors;
// those past it are opened again at their commits. Each one let go makes
// room for another.
TEST(Replacement, DestinationsHeldForTheirLeasesAreBounded) {
    TestFolder folder;
    folder.write("G1TIL0000.BMP", {'B', 'M'}, 1600000000);
    std::vector<Replacement> waiting(300);
    std::size_t held = 0;
    for (Replacement& r : waiting) {
        holdDestination(r, BinaryFile::openForRead(folder.pathOf("G1TIL0000.BMP"), 16));
        if (r.destination.isOpen()) ++held;
    }
    EXPECT_TRUE(holdsDestinations());
    EXPECT_GE(held, 16u);
    EXPECT_LT(held, waiting.size());
    Replacement* kept = nullptr;
    for (Replacement& r : waiting)
        if (r.destination.isOpen()) kept = &r;
    ASSERT_NE(kept, nullptr);
    abandonReplacement(*kept);
    EXPECT_FALSE(kept->destination.isOpen());
    Replacement next;
    holdDestination(next, BinaryFile::openForRead(folder.pathOf("G1TIL0000.BMP"), 16));
    EXPECT_TRUE(next.destination.isOpen());
    abandonReplacement(next);
    for (Replacement& r : waiting) abandonReplacement(r);
}

TEST(Replacement, HardLinkedDestinationIsReplacedAndTheSplitIsReported) {
    TestFolder folder;
    const Bytes normal = test::normalBmp(64, 32, stripes);
    const Bytes old = test::groutedBmp(17, 17, stripes, 0xE0A000, 0);
    folder.write("1TIL0000.BMP", normal, 1700000000);
    folder.write("G1TIL0000.BMP", old, 1600000000);
    ASSERT_EQ(::link(folder.pathOf("G1TIL0000.BMP").c_str(), folder.pathOf("backup.bmp").c_str()),
              0);
    ResultLog log;
    ConvertOptions options;
    options.folder = folder.path();
    EXPECT_TRUE(
        engrout(GraphicsKind::UnmaskedTiles16, "1TIL0000.BMP", "G1TIL0000.BMP", log, options));
    EXPECT_EQ(log.lines, std::vector<std::string>{"(en) 1TIL0000.BMP (the destination's other "
                                                  "hard links keep the old version)"});
    EXPECT_EQ(folder.read("G1TIL0000.BMP"),
              test::convertBytes(GraphicsKind::UnmaskedTiles16, Direction::Engrout, normal));
    EXPECT_EQ(folder.read("backup.bmp"), old);
}

// An editor that opens the older file to save it in place, by a name it
// looked up just before the new file was swapped in, writes into whichever
// file it opened. Here it is held up until the swap (as the swap itself can
// hold it up in the kernel): it must not write into the old file after that
// file was let go. It waits on the lease the replacement holds, is seen
// waiting, the swap is undone, and its save lands under the name.
struct WaitingWriter {
    std::string path;
    Bytes bytes;
    pid_t child = -1;
    int go = -1;  // the end of a pipe that sets the child off
    bool started = false;
};
WaitingWriter waitingWriter;

// Starts the editor while the new file is dated, before the replacement takes
// its lease (a child forked later would share the lease): it waits for the go.
int stampAndStartWriter(int dirfd, const char* path, const struct timespec times[2], int flags) {
    if (waitingWriter.child == -1) {
        int pipe[2];
        if (::pipe(pipe) != 0) return -1;
        waitingWriter.child = ::fork();
        if (waitingWriter.child == 0) {
            ::close(pipe[1]);
            char go = 0;
            if (::read(pipe[0], &go, 1) != 1) ::_exit(2);
            const int fd = ::open(waitingWriter.path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) ::_exit(1);
            const auto size = static_cast<ssize_t>(waitingWriter.bytes.size());
            ::_exit(::write(fd, waitingWriter.bytes.data(), waitingWriter.bytes.size()) == size
                        ? 0
                        : 1);
        }
        ::close(pipe[0]);
        waitingWriter.go = pipe[1];
    }
    return realSystemCalls().utimensat(dirfd, path, times, flags);
}

// Whether a lease on the file at `path` is being broken: a program opening it
// waits for the holder to let go, and the kernel lists the lease as BREAKING.
bool leaseBreaking(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" LEASE ") != std::string::npos &&
            line.find(" BREAKING ") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Sets the editor off right before the swap, waits (up to a minute) until it
// waits on the lease in its open, then swaps; the swap back goes straight
// through.
int setWriterOffThenExchange(const char* from, const char* to) {
    if (!waitingWriter.started) {
        waitingWriter.started = true;
        const char go = 1;
        if (::write(waitingWriter.go, &go, 1) != 1) return -1;
        ::close(waitingWriter.go);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!leaseBreaking(waitingWriter.path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!leaseBreaking(waitingWriter.path)) ADD_FAILURE() << "the editor never opened the file";
    }
    return realSystemCalls().renameExchange(from, to);
}

TEST(Replacement, WriterWaitingOnTheOldFileDuringTheSwapKeepsItsSave) {
    TestFolder folder;
    const Bytes normal = test::normalBmp(64, 32, stripes);
    folder.write("1TIL0000.BMP", normal, 1700000000);
    folder.write("G1TIL0000.BMP", test::groutedBmp(17, 17, stripes, 0xE0A000, 0), 1600000000);
    waitingWriter = {.path = folder.pathOf("G1TIL0000.BMP"),
                     .bytes = test::groutedBmp(17, 17, stripes, 0x00A0E0, 0)};
    ResultLog log;
    ConvertOptions options;
    options.folder = folder.path();
    {
        FakeSystemCalls fake;
        fake.calls().utimensat = stampAndStartWriter;
        fake.calls().renameExchange = setWriterOffThenExchange;
        engrout(GraphicsKind::UnmaskedTiles16, "1TIL0000.BMP", "G1TIL0000.BMP", log, options);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(waitingWriter.child, &status, 0), waitingWriter.child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"(en) 1TIL0000.BMP failed: G1TIL0000.BMP changed during the "
                                       "sync; it will be synced on the next pass"});
    EXPECT_EQ(folder.read("G1TIL0000.BMP"), waitingWriter.bytes);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

// The kernel makes the holder of a new lease the owner of its file, to be
// told of a waiting writer by SIGIO, which ends a process by default; an
// editor may open the file before the holder can say otherwise. Here the
// owner is put back as the kernel sets it, and a writer comes.
TEST(Replacement, WriterComingAsTheLeaseIsTakenDoesNotEndThePass) {
    TestFolder folder;
    folder.write("G1TIL0000.BMP", test::groutedBmp(17, 17, stripes, 0xE0A000, 0), 1600000000);
    const std::string path = folder.pathOf("G1TIL0000.BMP");
    EXPECT_EXIT(
        {
            const int lease = realSystemCalls().openLease(path.c_str());
            if (lease < 0 || ::fcntl(lease, F_SETOWN, ::getpid()) != 0) ::_exit(2);
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ::_exit(writer < 0 && errno == EWOULDBLOCK && realSystemCalls().leaseBroken(lease) == 1
                        ? 0
                        : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// A destination that a program has open to write at the moment of the swap
// may be in the middle of a save: it is not replaced.
TEST(Replacement, DestinationOpenToWriteIsNotReplaced) {
    TestFolder folder;
    folder.write("1TIL0000.BMP", test::normalBmp(64, 32, stripes), 1700000000);
    const Bytes old = test::groutedBmp(17, 17, stripes, 0xE0A000, 0);
    folder.write("G1TIL0000.BMP", old, 1600000000);
    const int editor = ::open(folder.pathOf("G1TIL0000.BMP").c_str(), O_WRONLY);
    ASSERT_GE(editor, 0);
    ResultLog log;
    ConvertOptions options;
    options.folder = folder.path();
    EXPECT_FALSE(
        engrout(GraphicsKind::UnmaskedTiles16, "1TIL0000.BMP", "G1TIL0000.BMP", log, options));
    ::close(editor);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"(en) 1TIL0000.BMP failed: G1TIL0000.BMP changed during the "
                                       "sync; it will be synced on the next pass"});
    EXPECT_EQ(folder.read("G1TIL0000.BMP"), old);
    // Once the program has closed it, the pass goes ahead.
    log = {};
    EXPECT_TRUE(
        engrout(GraphicsKind::UnmaskedTiles16, "1TIL0000.BMP", "G1TIL0000.BMP", log, options));
}

// The old file's mode refused by a file system that keeps none (FAT through
// FUSE answers ENOSYS, others EPERM or ENOTSUP) fails no replacement where
// the new file has that mode already, as every file there does; any other
// refusal, or another mode, still fails it and leaves the old file.
int fchmodRefusal = 0;
int refuseMode(int, mode_t) {
    errno = fchmodRefusal;
    return -1;
}

TEST(Replacement, ModeRefusedWhereTheNewFileHasItAlreadyFailsNothing) {
    struct Row {
        int refusal;
        mode_t oldMode;  // the new file is made 0600
        bool replaced;
    } rows[] = {
        {ENOSYS, 0600, true},  {EPERM, 0600, true}, {ENOTSUP, 0600, true},
        {ENOSYS, 0644, false}, {EIO, 0600, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(std::strerror(row.refusal)) + " " + std::to_string(row.oldMode));
        TestFolder folder;
        const Bytes normal = test::normalBmp(64, 32, stripes);
        const Bytes old = test::groutedBmp(17, 17, stripes, 0xE0A000, 0);
        folder.write("1TIL0000.BMP", normal, 1700000000);
        folder.write("G1TIL0000.BMP", old, 1600000000);
        ASSERT_EQ(::chmod(folder.pathOf("G1TIL0000.BMP").c_str(), row.oldMode), 0);
        ResultLog log;
        ConvertOptions options;
        options.folder = folder.path();
        bool converted = false;
        {
            FakeSystemCalls fake;
            fchmodRefusal = row.refusal;
            fake.calls().fchmod = refuseMode;
            converted = engrout(GraphicsKind::UnmaskedTiles16, "1TIL0000.BMP", "G1TIL0000.BMP", log,
                                options);
        }
        EXPECT_EQ(converted, row.replaced);
        EXPECT_EQ(folder.read("G1TIL0000.BMP") == old, !row.replaced);
        const auto names = folder.names();
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& name) { return isTemporaryName(name); }),
                  0);
    }
}

}  // namespace
}  // namespace seamwell
