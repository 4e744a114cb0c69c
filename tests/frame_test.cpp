#include "convert/frame.h"
#include "platform/folder_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "pair_state.h"
#include "platform/file_state.h"
#include "stale_pair.h"
#include "sync/pair_lines.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::FakeSystemCalls;
using test::TestFolder;

constexpr auto kTiles16 = GraphicsKind::UnmaskedTiles16;
using test::kNewDate;
using test::kOldDate;

std::uint8_t stripes(std::int32_t x, std::int32_t) {
    return static_cast<std::uint8_t>(x % 16);
}

ConvertOptions in(const TestFolder& folder) {
    ConvertOptions options;
    options.folder = folder.path();
    return options;
}

using test::StalePair;

struct RefusalCase {
    const char* name;
    std::size_t offset;  // where the header is broken
    Bytes bytes;         // what is written there
    std::size_t truncateTo = 0;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class RefusedSource : public ::testing::TestWithParam<RefusalCase> {};

// A source that cannot be what its name claims is refused; neither file is
// touched. The line names the file once: the reason calls it "it".
TEST_P(RefusedSource, IsReportedAndTouchesNothing) {
    StalePair pair;
    Bytes broken = pair.written.source;
    for (std::size_t i = 0; i < GetParam().bytes.size(); ++i)
        broken[GetParam().offset + i] = GetParam().bytes[i];
    if (GetParam().truncateTo > 0) broken.resize(GetParam().truncateTo);
    pair.write(broken, pair.written.destination);

    const ConversionResult result = pair.convert();
    EXPECT_EQ(resultLine(Direction::Engrout, "1TIL0000.BMP", result),
              std::string("(en) 1TIL0000.BMP failed: ") + GetParam().reason);
    pair.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    HeaderRules, RefusedSource,
    ::testing::Values(
        RefusalCase{"Png", 0, {0x89, 'P', 'N', 'G'}, 0, "it is not a BMP file"},
        RefusalCase{"UnknownInfoHeader", 14, {20, 0, 0, 0}, 0, "it has an unsupported BMP header"},
        // A 124-byte header would put the palette where these pixels begin.
        RefusalCase{"V5InfoHeaderOverPixels",
                    14,
                    {124, 0, 0, 0},
                    0,
                    "it is damaged: its pixel data offset points into its headers or "
                    "past its end; save it again from the paint program"},
        RefusalCase{"SixteenBit",
                    28,
                    {16, 0},
                    0,
                    "it has 16 bits a pixel, which Seamwell does not read; save it with "
                    "4, 8 or 24 bits a pixel"},
        RefusalCase{"TwoBit",
                    28,
                    {2, 0},
                    0,
                    "it has 2 bits a pixel, which Seamwell does not read; save it with "
                    "4, 8 or 24 bits a pixel"},
        // A 4-bit file marked 8-bit: its 256-entry palette would run into the pixels.
        RefusalCase{"EightBitAsNormal",
                    28,
                    {8, 0},
                    0,
                    "it is damaged: its pixel data offset points into its headers or "
                    "past its end; save it again from the paint program"},
        RefusalCase{"Rle8InANormalFile", 30, {1, 0, 0, 0}, 0, "it is compressed"},
        RefusalCase{"BitFields", 30, {3, 0, 0, 0}, 0, "it is compressed"},
        RefusalCase{"NegativeWidth", 18, {0xC0, 0xFF, 0xFF, 0xFF}, 0, "it has a negative width"},
        // A negative height means rows from the top; this one has no positive counterpart.
        RefusalCase{"LeastHeight",
                    22,
                    {0x00, 0x00, 0x00, 0x80},
                    0,
                    "it has a height of -2147483648, which no picture can have; save it again "
                    "from the paint program"},
        // 2^31-1 square: the grouted file would need far more than 4 GiB.
        RefusalCase{"Huge",
                    18,
                    {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F},
                    0,
                    "G1TIL0000.BMP would be too large for a BMP file"},
        // Too short to hold the info header: its fields read as 0.
        RefusalCase{"ShorterThanHeader",
                    0,
                    {},
                    20,
                    "it is shorter than its header says (cut short when it was saved or "
                    "copied); save it again or restore it from a copy"},
        RefusalCase{"Empty", 0, {}, 1, "it is not a BMP file"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Frame, GroutedSourceOfADepthSeamwellDoesNotReadIsRefused) {
    TestFolder folder;
    Bytes grouted = test::normalBmp(64, 32, stripes);
    grouted[kBitsPerPixelField] = 16;
    folder.write("G1TIL0000.BMP", grouted);
    const ConversionResult result =
        convertNamedPair(kTiles16, Direction::Degrout, "1TIL0000.BMP", "G1TIL0000.BMP", in(folder));
    EXPECT_EQ(describeError(result.error),
              "G1TIL0000.BMP has 16 bits a pixel, which Seamwell does not read; save it with 4, 8 "
              "or 24 bits a pixel");
    EXPECT_FALSE(folder.exists("1TIL0000.BMP"));
}

TEST(Frame, LargestWidthFieldsAreRefusedWhenTheDestinationHeaderCannotHoldThem) {
    // Under 4 GiB of data, but 17 * (2^31 / 16) does not fit a signed width.
    TestFolder folder;
    Bytes normal = test::normalBmp(16, 16, stripes);
    demo::putLong(normal, 18, INT32_MAX);
    demo::putLong(normal, 22, 0);
    folder.write("1TIL0000.BMP", normal);
    EXPECT_EQ(
        convertNamedPair(kTiles16, Direction::Engrout, "1TIL0000.BMP", "G1TIL0000.BMP", in(folder))
            .error.fault,
        ConversionFault::TooLarge);
}

TEST(Frame, SuccessfulConversionReplacesTheDestinationWithTheSourceDate) {
    StalePair pair;
    ASSERT_TRUE(pair.convert().ok());
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP").size(), 1078u + 34 * 68);
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

#ifndef _WIN32  // permission bits, owners and symbolic links; Windows has its own tests
struct KeptMode {
    const char* name;
    mode_t mode;
};
std::ostream& operator<<(std::ostream& out, const KeptMode& m) {
    return out << m.name;
}

class ReplacedDestination : public ::testing::TestWithParam<KeptMode> {};

// The new file takes the old one's permission bits, the special ones included,
// when an ordinary user converts.
TEST_P(ReplacedDestination, KeepsItsPermissionBits) {
    StalePair pair;
    const std::string reason = test::runUnprivileged(pair.folder.path(), [&] {
        // Set by the owner: handing a file to another user clears its set-user-id bit.
        ::chmod(pair.folder.pathOf("G1TIL0000.BMP").c_str(), GetParam().mode);
        return describeError(pair.convert().error);
    });
    EXPECT_EQ(reason, "");
    struct stat info {};
    ::stat(pair.folder.pathOf("G1TIL0000.BMP").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedDestination,
                         ::testing::Values(KeptMode{"OwnerOnly", 0600}, KeptMode{"GroupRead", 0640},
                                           KeptMode{"Executable", 0751},
                                           KeptMode{"SetGroupId", 02664},
                                           KeptMode{"SetUserId", 04755}, KeptMode{"Sticky", 01644}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Frame, DestinationConvertedByRootKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    StalePair pair;
    const std::string destination = pair.folder.pathOf("G1TIL0000.BMP");
    ASSERT_EQ(::chown(destination.c_str(), 65534, 65534), 0);
    ::chmod(destination.c_str(), 02644);
    ASSERT_TRUE(pair.convert().ok());
    struct stat info {};
    ::stat(destination.c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 02644u);
}

TEST(Frame, SymbolicLinkDestinationHasItsTargetReplaced) {
    StalePair pair;
    ::mkdir(pair.folder.pathOf("art").c_str(), 0755);
    ::rename(pair.folder.pathOf("G1TIL0000.BMP").c_str(),
             pair.folder.pathOf("art/real.bmp").c_str());
    ASSERT_EQ(::symlink("art/real.bmp", pair.folder.pathOf("G1TIL0000.BMP").c_str()), 0);
    ASSERT_TRUE(pair.convert().ok());
    struct stat link {};
    ::lstat(pair.folder.pathOf("G1TIL0000.BMP").c_str(), &link);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(pair.folder.read("art/real.bmp").size(), 1078u + 34 * 68);
    EXPECT_EQ(pair.folder.modified("art/real.bmp"), kNewDate);
    EXPECT_EQ(pair.folder.names(),
              (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP", "art"}));
}

// A name seen to be no link as the pair was compared is not walked again: a
// link put in its place since, even the user's own to the very file
// compared, is met as a change and not followed.
TEST(Frame, LinkPutInAFilesPlaceAfterTheComparisonIsNotFollowed) {
    for (const bool onSource : {true, false}) {
        SCOPED_TRACE(onSource ? "source" : "destination");
        StalePair pair;
        const std::string normal = test::normalNameOf(pair.c.kind);
        const PairPaths paths = pairPaths(pair.folder.path(), normal, "G" + normal);
        const ComparedPair compared = pairStatesNow(paths);
        const std::string name = onSource ? pair.source : pair.destination;
        const Bytes before = pair.folder.read(name);
        ::mkdir(pair.folder.pathOf("art").c_str(), 0755);
        ASSERT_EQ(
            ::rename(pair.folder.pathOf(name).c_str(), pair.folder.pathOf("art/real.bmp").c_str()),
            0);
        ASSERT_EQ(::symlink("art/real.bmp", pair.folder.pathOf(name).c_str()), 0);
        const ConversionResult result = convertPair(pair.c.kind, pair.c.direction, paths, compared,
                                                    ConvertOptions{.folder = pair.folder.path()});
        EXPECT_EQ(result.error.fault, ConversionFault::ChangedDuringSync);
        EXPECT_EQ(pair.folder.read("art/real.bmp"), before);
        struct stat link {};
        ASSERT_EQ(::lstat(pair.folder.pathOf(name).c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
}

TEST(Frame, LinkChainWithAnAbsolutePathHasItsLastTargetReplaced) {
    StalePair pair;
    ::mkdir(pair.folder.pathOf("art").c_str(), 0755);
    ::rename(pair.folder.pathOf("G1TIL0000.BMP").c_str(),
             pair.folder.pathOf("art/real.bmp").c_str());
    ASSERT_EQ(::symlink(pair.folder.pathOf("art/real.bmp").c_str(),
                        pair.folder.pathOf("art/link.bmp").c_str()),
              0);
    ASSERT_EQ(::symlink("art/link.bmp", pair.folder.pathOf("G1TIL0000.BMP").c_str()), 0);
    ASSERT_TRUE(pair.convert().ok());
    struct stat link {};
    ::lstat(pair.folder.pathOf("art/link.bmp").c_str(), &link);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(pair.folder.read("art/real.bmp").size(), 1078u + 34 * 68);
    EXPECT_EQ(pair.folder.modified("art/real.bmp"), kNewDate);
}

// A link whose target is missing: the target is not made up.
TEST(Frame, DanglingLinkDestinationIsReportedAndLeftAlone) {
    StalePair pair;
    ::unlink(pair.folder.pathOf("G1TIL0000.BMP").c_str());
    ASSERT_EQ(::symlink("gone/real.bmp", pair.folder.pathOf("G1TIL0000.BMP").c_str()), 0);
    EXPECT_EQ(describeError(pair.convert().error),
              "cannot write G1TIL0000.BMP (No such file or directory)");
    struct stat link {};
    EXPECT_EQ(::lstat(pair.folder.pathOf("G1TIL0000.BMP").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

// The new file is written beside the link's target, so that folder must be
// writable too; the target stays as it was when it is not.
TEST(Frame, LinkIntoAFolderTheUserMayNotWriteIsReported) {
    StalePair pair;
    ::mkdir(pair.folder.pathOf("art").c_str(), 0755);
    ::rename(pair.folder.pathOf("G1TIL0000.BMP").c_str(),
             pair.folder.pathOf("art/real.bmp").c_str());
    ASSERT_EQ(::symlink("art/real.bmp", pair.folder.pathOf("G1TIL0000.BMP").c_str()), 0);
    // The target is the user's and writable: only its folder is read-only.
    if (::geteuid() == 0) ::lchown(pair.folder.pathOf("art/real.bmp").c_str(), 65534, 65534);
    ::chmod(pair.folder.pathOf("art").c_str(), 0555);
    const std::string reason = test::runUnprivileged(
        pair.folder.path(), [&] { return describeError(pair.convert().error); });
    ::chmod(pair.folder.pathOf("art").c_str(), 0755);
    // The folder that refuses the new file is the link target's.
    EXPECT_EQ(reason, "cannot write in folder " + absoluteFolder(pair.folder.pathOf("art")) +
                          " (Permission denied)");
    EXPECT_EQ(pair.folder.read("art/real.bmp"), pair.written.destination);
    EXPECT_EQ(pair.folder.modified("art/real.bmp"), kOldDate);
    EXPECT_EQ(test::namesIn(pair.folder.pathOf("art")), (std::vector<std::string>{"real.bmp"}));
}

#endif

TEST(Frame, MissingSourceIsReported) {
    TestFolder folder;
    const ConversionResult result =
        convertNamedPair(kTiles16, Direction::Engrout, "1TIL0000.BMP", "G1TIL0000.BMP", in(folder));
    EXPECT_EQ(describeError(result.error), "cannot read 1TIL0000.BMP (No such file or directory)");
    EXPECT_TRUE(folder.names().empty());
}

#ifndef _WIN32  // permission bits and file-size limits
TEST(Frame, UnreadableSourceIsReportedAndTouchesNothing) {
    StalePair pair;
    ::chmod(pair.folder.pathOf("1TIL0000.BMP").c_str(), 0200);
    const std::string reason = test::runUnprivileged(
        pair.folder.path(), [&] { return describeError(pair.convert().error); });
    EXPECT_EQ(reason, "cannot read 1TIL0000.BMP (Permission denied)");
    ::chmod(pair.folder.pathOf("1TIL0000.BMP").c_str(), 0644);
    pair.expectUntouched();
}

TEST(Frame, ReadOnlyDestinationIsNotReplaced) {
    StalePair pair;
    ::chmod(pair.folder.pathOf("G1TIL0000.BMP").c_str(), 0444);
    const std::string reason = test::runUnprivileged(
        pair.folder.path(), [&] { return describeError(pair.convert().error); });
    EXPECT_EQ(reason,
              "cannot write G1TIL0000.BMP (Permission denied); clear its read-only flag or "
              "permission, then sync again");
    pair.expectUntouched();
}

TEST(Frame, ReadOnlyFolderIsReported) {
    StalePair pair;
    ::chmod(pair.folder.path().c_str(), 0555);
    const std::string reason = test::runUnprivileged(
        pair.folder.path(), [&] { return describeError(pair.convert().error); });
    ::chmod(pair.folder.path().c_str(), 0755);
    EXPECT_EQ(reason, "cannot write in folder " + pair.folder.path() + " (Permission denied)");
    pair.expectUntouched();
}

// A folder without the room for the new file: refused before a byte is
// written, with what it needs and what is free.
TEST(Frame, FolderWithoutRoomIsRefusedBeforeWriting) {
    StalePair pair;
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().freeSpace = [](const char*) { return 5000LL; };
        result = pair.convert();
    }
    EXPECT_EQ(describeError(result.error),
              "not enough free space for G1TIL0000.BMP in folder " + pair.folder.path() +
                  ": the conversion writes 8192 bytes, 5000 bytes are free");
    pair.expectUntouched();
}

TEST(Frame, WriteThatFailsMidwayLeavesTheOldDestination) {
    // The file-size limit stops the temporary file after 2000 bytes, as a full disk would.
    StalePair pair;
    const std::string reason = test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return describeError(pair.convert().error);
    });
    EXPECT_EQ(reason, "error writing G1TIL0000.BMP (File too large)");
    pair.expectUntouched();
}

#endif

int failWithEperm(int, const char*, const struct timespec*, int) {
    errno = EPERM;
    return -1;
}
int failRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}
int failFsync(int) {
    errno = EIO;
    return -1;
}
ssize_t failPread(int, void*, size_t, off_t) {
    errno = EIO;
    return -1;
}

struct InjectedFault {
    const char* name;
    void (*inject)(SystemCalls&);
    const char* reason;
};
std::ostream& operator<<(std::ostream& out, const InjectedFault& f) {
    return out << f.name;
}

class FailingStep : public ::testing::TestWithParam<InjectedFault> {};

TEST_P(FailingStep, LeavesBothFilesAsTheyWereAndNoTemporaryFile) {
    StalePair pair;
    ConversionResult result;
    {
        FakeSystemCalls fake;
        GetParam().inject(fake.calls());
        result = pair.convert();
    }
    EXPECT_EQ(describeError(result.error), GetParam().reason);
    pair.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingStep,
    ::testing::Values(
        InjectedFault{"Date", [](SystemCalls& c) { c.utimensat = failWithEperm; },
                      "cannot set the date of G1TIL0000.BMP (Operation not permitted)"},
        InjectedFault{"Rename",
                      [](SystemCalls& c) {
                          c.rename = failRename;
                          c.renameExchange = failRename;
                      },
                      "cannot replace G1TIL0000.BMP (Invalid cross-device link)"},
        InjectedFault{"Fsync", [](SystemCalls& c) { c.fsync = failFsync; },
                      "error writing G1TIL0000.BMP (Input/output error)"},
        InjectedFault{"Read", [](SystemCalls& c) { c.pread = failPread; },
                      "error reading 1TIL0000.BMP (Input/output error)"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Saves by an editor while a pair is converted. Each is made through the
// system-call seam at the moment that matters; none may be lost.

constexpr char kChangedSource[] =
    "1TIL0000.BMP changed during the sync; it will be synced on the next pass";
constexpr char kChangedDestination[] =
    "G1TIL0000.BMP changed during the sync; it will be synced on the next pass";

// What the seam's hooks act on.
struct Editor {
    std::string path;
    Bytes bytes;
    int atCall = 0;  // the call of the hooked kind to act on, counted from 1
    int calls = 0;
    void (*save)(const Editor&) = nullptr;
};
Editor editor;

// Writes over the file's bytes without truncating it or changing its size,
// as an editor saving in place does; the system dates it now.
void saveInPlace(const Editor& e) {
    const SystemCalls calls = realSystemCalls();
    const int fd = calls.open(e.path.c_str(), O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(calls.pwrite(fd, e.bytes.data(), e.bytes.size(), 0),
              static_cast<ssize_t>(e.bytes.size()));
    calls.close(fd);
}

// Writes a new file and renames it over the old one, as most editors save.
void saveByRename(const Editor& e) {
    const std::string temporary = e.path + "~";
    ASSERT_TRUE(demo::writeFile(temporary, e.bytes));
    ASSERT_EQ(realSystemCalls().rename(temporary.c_str(), e.path.c_str()), 0);
}

#ifndef _WIN32
ssize_t preadThenSave(int fd, void* buffer, size_t count, off_t offset) {
    if (++editor.calls == editor.atCall) editor.save(editor);
    return realSystemCalls().pread(fd, buffer, count, offset);
}
#endif

// Stamping the new file is the conversion's last step before the checks and
// the rename.
int stampThenSave(int dirfd, const char* path, const struct timespec times[2], int flags) {
    const int result = realSystemCalls().utimensat(dirfd, path, times, flags);
    if (++editor.calls == editor.atCall) editor.save(editor);
    return result;
}

#ifndef _WIN32
// The source's bytes with other pixels, the same size.
Bytes editedNormal(const Bytes& normal) {
    Bytes edited = normal;
    for (std::size_t i = 118; i < edited.size(); ++i)
        edited[i] = static_cast<std::uint8_t>(~edited[i]);
    return edited;
}

#endif

struct SaveCase {
    const char* name;
    void (*save)(const Editor&);
    int atCall;
};
std::ostream& operator<<(std::ostream& out, const SaveCase& c) {
    return out << c.name;
}

#ifndef _WIN32  // Windows keeps others from writing a file the pass reads
class SourceSavedWhileRead : public ::testing::TestWithParam<SaveCase> {};

// The source is saved again within the second of its previous save, after
// its first bytes were read: its copy would mix both versions. Nothing is
// committed, and the next pass converts the new version.
TEST_P(SourceSavedWhileRead, IsNotCommitted) {
    StalePair pair;
    const std::string source = pair.folder.pathOf("1TIL0000.BMP");
    // The previous save a moment ago, within this second.
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), nullptr, 0), 0);
    const FileState saved = fileState(source);
    editor = Editor{.path = source,
                    .bytes = editedNormal(pair.written.source),
                    .atCall = GetParam().atCall,
                    .calls = 0,
                    .save = GetParam().save};
    ConvertOptions options = in(pair.folder);
    options.bufferSize = 64;  // many reads
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().pread = preadThenSave;
        result = convertNamedPair(kTiles16, Direction::Engrout, "1TIL0000.BMP", "G1TIL0000.BMP",
                                  options);
    }
    ASSERT_GE(editor.calls, editor.atCall);
    EXPECT_EQ(describeError(result.error), kChangedSource);
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), pair.written.destination);
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kOldDate);
    EXPECT_EQ(pair.folder.read("1TIL0000.BMP"), editor.bytes);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
    EXPECT_NE(fileState(source).modifiedNs, saved.modifiedNs);

    ASSERT_TRUE(pair.convert().ok());
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"),
              test::convertBytes(kTiles16, Direction::Engrout, editor.bytes));
}

INSTANTIATE_TEST_SUITE_P(Saves, SourceSavedWhileRead,
                         ::testing::Values(SaveCase{"InPlaceAfterTheHeader", saveInPlace, 3},
                                           SaveCase{"InPlaceNearTheEnd", saveInPlace, 18},
                                           SaveCase{"ByRename", saveByRename, 6}),
                         [](const auto& row) { return std::string(row.param.name); });

#endif

#ifndef _WIN32
// A source cut short while it is read and put back with its old date, as a
// copy from a master with `cp -p` does: either a read meets the cut (and
// would take the missing bytes for zeros), or every read falls before or
// after it and only the change time tells. Neither is committed.
struct CutCase {
    const char* name;
    bool readWhileCut;
};
std::ostream& operator<<(std::ostream& out, const CutCase& c) {
    return out << c.name;
}

struct Cut {
    std::string path;
    Bytes bytes;
    std::int64_t modifiedNs = 0;
    bool readWhileCut = false;
    int calls = 0;
};
Cut cut;

void restore(const Cut& c) {
    ASSERT_TRUE(demo::writeFile(c.path, c.bytes));
    const struct timespec times[2] = {
        {.tv_sec = 0, .tv_nsec = UTIME_OMIT},
        {.tv_sec = c.modifiedNs / 1000000000, .tv_nsec = c.modifiedNs % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, c.path.c_str(), times, 0), 0);
}

// On the third read (the first of the pixels), the file is emptied.
ssize_t preadWhileCut(int fd, void* buffer, size_t count, off_t offset) {
    if (++cut.calls != 3) return realSystemCalls().pread(fd, buffer, count, offset);
    EXPECT_EQ(::truncate(cut.path.c_str(), 0), 0);
    if (!cut.readWhileCut) restore(cut);
    const ssize_t got = realSystemCalls().pread(fd, buffer, count, offset);
    if (cut.readWhileCut) restore(cut);
    return got;
}

class SourceCutAndRestored : public ::testing::TestWithParam<CutCase> {};

TEST_P(SourceCutAndRestored, IsNotCommitted) {
    StalePair pair;
    const std::string source = pair.folder.pathOf("1TIL0000.BMP");
    cut = Cut{.path = source,
              .bytes = pair.written.source,
              .modifiedNs = fileState(source).modifiedNs,
              .readWhileCut = GetParam().readWhileCut,
              .calls = 0};
    ConvertOptions options = in(pair.folder);
    options.bufferSize = 64;  // many reads
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().pread = preadWhileCut;
        result = convertNamedPair(kTiles16, Direction::Engrout, "1TIL0000.BMP", "G1TIL0000.BMP",
                                  options);
    }
    ASSERT_GE(cut.calls, 3);
    EXPECT_EQ(describeError(result.error), kChangedSource);
    pair.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cuts, SourceCutAndRestored,
                         ::testing::Values(CutCase{"MetByARead", true},
                                           CutCase{"BetweenReads", false}),
                         [](const auto& row) { return std::string(row.param.name); });
#endif

class DestinationSavedBeforeTheRename : public ::testing::TestWithParam<SaveCase> {};

// The older file is saved after the pass compared the pair, right before the
// finished copy would take its place: the save stays, the copy is dropped,
// and the next pass sees the saved file as the newer one.
TEST_P(DestinationSavedBeforeTheRename, KeepsTheSave) {
    StalePair pair;
    const bool created = GetParam().atCall == 0;
    if (created) realSystemCalls().unlink(pair.folder.pathOf("G1TIL0000.BMP").c_str());
    editor = Editor{.path = pair.folder.pathOf("G1TIL0000.BMP"),
                    .bytes = test::groutedBmp(17, 17, stripes, 0x00A0E0, 0),
                    .atCall = 1,
                    .calls = 0,
                    .save = GetParam().save};
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().utimensat = stampThenSave;
        result = pair.convert();
    }
    EXPECT_EQ(describeError(result.error), kChangedDestination);
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), editor.bytes);
    EXPECT_EQ(pair.folder.read("1TIL0000.BMP"), pair.written.source);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
    EXPECT_GT(fileState(pair.folder.pathOf("G1TIL0000.BMP")).modifiedNs,
              fileState(pair.folder.pathOf("1TIL0000.BMP")).modifiedNs);
}

INSTANTIATE_TEST_SUITE_P(Saves, DestinationSavedBeforeTheRename,
                         ::testing::Values(SaveCase{"InPlace", saveInPlace, 1},
                                           SaveCase{"ByRename", saveByRename, 1},
                                           SaveCase{"WhereThereWasNone", saveByRename, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// An abandoned replacement removes only its own new file: another file found
// under the temporary name (a save that a swap back took out with it) is
// kept where the old file was to be kept, or else beside the destination.
TEST(Frame, AnAbandonedReplacementRemovesOnlyItsOwnNewFile) {
    for (const bool keeping : {true, false}) {
        TestFolder folder;
        folder.write("G1TIL0000.BMP", {'o', 'l', 'd'});
        Replacement r;
        ASSERT_TRUE(beginReplacement(folder.pathOf("G1TIL0000.BMP"), 64, r).ok());
        if (keeping) r.keepOldAs = folder.pathOf("kept");
        r.file.writeByte('n');
        ASSERT_TRUE(r.file.close());
        const std::string temporary = r.temporaryPath;
        folder.write("save", {'s'});
        ASSERT_EQ(realSystemCalls().rename(folder.pathOf("save").c_str(), temporary.c_str()), 0);
        abandonReplacement(r);
        // ".seamwell-HOST-PID-N.tmp" gives "G1TIL0000.BMP.saved-seamwell-HOST-PID-N".
        const std::string base = temporary.substr(temporary.find_last_of("/\\") + 1);
        const std::string kept = folder.pathOf(
            keeping ? "kept" : "G1TIL0000.BMP.saved-" + base.substr(1, base.size() - 5));
        EXPECT_EQ(r.savedAside, kept) << keeping;
        EXPECT_EQ(test::fileBytes(kept), (Bytes{'s'})) << keeping;
        EXPECT_EQ(folder.read("G1TIL0000.BMP"), (Bytes{'o', 'l', 'd'})) << keeping;
    }
}

#ifndef _WIN32  // swaps, TZ and whole-second stamps are the POSIX side's
// A save by rename in the instant between the last check and the swap that
// puts the copy in place: the old file the swap takes out is not the one
// compared, so the swap is undone.
int saveThenExchange(const char* from, const char* to) {
    if (++editor.calls == editor.atCall) editor.save(editor);
    return realSystemCalls().renameExchange(from, to);
}

TEST(Frame, SaveJustBeforeTheSwapIsSwappedBack) {
    StalePair pair;
    editor = Editor{.path = pair.folder.pathOf("G1TIL0000.BMP"),
                    .bytes = test::groutedBmp(17, 17, stripes, 0x00A0E0, 0),
                    .atCall = 1,
                    .calls = 0,
                    .save = saveByRename};
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().renameExchange = saveThenExchange;
        result = pair.convert();
    }
    EXPECT_EQ(describeError(result.error), kChangedDestination);
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), editor.bytes);
    EXPECT_EQ(pair.folder.read("1TIL0000.BMP"), pair.written.source);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

// Saves around the swap that puts the copy in place: one by rename just
// before it, and a later one (`laterSave`) between the swap and its swap back.
Bytes secondSave;
void (*laterSave)(const Editor&) = nullptr;
int savesAroundTheSwap(const char* from, const char* to) {
    if (editor.calls == 1) laterSave(editor);
    return saveThenExchange(from, to);
}

// Sets up those saves over the pair's grouted file.
void saveAroundTheSwap(const StalePair& pair, void (*later)(const Editor&)) {
    editor = Editor{.path = pair.folder.pathOf("G1TIL0000.BMP"),
                    .bytes = test::groutedBmp(17, 17, stripes, 0x00A0E0, 0),
                    .atCall = 1,
                    .calls = 0,
                    .save = saveByRename};
    secondSave = test::groutedBmp(17, 17, stripes, 0x00E0A0, 0);
    laterSave = later;
}

// A second save by rename that lands between the swap and its swap back
// goes out with the swap back, under the temporary name: it is a save, not
// the new file, and is kept where the old file was to be kept, or left there.
void saveSecondByRename(const Editor& e) {
    saveByRename({.path = e.path, .bytes = secondSave});
}

TEST(Frame, ASaveBetweenTheSwapAndItsSwapBackIsKept) {
    for (const bool keeping : {true, false}) {
        StalePair pair;
        saveAroundTheSwap(pair, saveSecondByRename);
        ConvertOptions options;
        if (keeping) {
            std::filesystem::create_directory(pair.folder.pathOf("kept"));
            options.keepOldIn = pair.folder.pathOf("kept");
            options.keptInName = "kept";
            options.keptStamp = ".v1";
        }
        ConversionResult result;
        {
            FakeSystemCalls fake;
            fake.calls().renameExchange = savesAroundTheSwap;
            result = pair.convert(options);
        }
        EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), editor.bytes) << keeping;
        std::vector<std::string> names = pair.folder.names();
        ASSERT_EQ(names.size(), 3u) << keeping;
        const std::string savedAs = keeping ? "kept/G1TIL0000.v1.BMP" : names[2];
        EXPECT_EQ(describeError(result.error), std::string(kChangedDestination) +
                                                   "; a save of G1TIL0000.BMP made meanwhile is "
                                                   "kept as " +
                                                   savedAs);
        EXPECT_EQ(pair.folder.read(savedAs), secondSave) << keeping;
        if (keeping) {
            EXPECT_EQ(pair.folder.names(),
                      (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP", "kept"}));
        } else {
            EXPECT_TRUE(savedAs.starts_with("G1TIL0000.BMP.saved-seamwell-")) << savedAs;
            EXPECT_FALSE(test::isTemporaryName(savedAs)) << savedAs;
        }
    }
}

// Saves that land between the swap and its swap back in the new file's own
// place: written into the new file itself, or by rename twice, the first
// removing the new file and the second getting its number (as ext4 gives a
// freed number to the next new file). Either goes out with the swap back
// and is a save, not the new file: it is kept.
void saveIntoTheNewFile(const Editor& e) {
    saveInPlace({.path = e.path, .bytes = secondSave});
    secondSave = test::fileBytes(e.path);
}
void saveTwiceByRename(const Editor& e) {
    saveByRename({.path = e.path, .bytes = test::groutedBmp(17, 17, stripes, 0x00E0E0, 0)});
    saveByRename({.path = e.path, .bytes = secondSave});
}

TEST(Frame, ASaveInTheNewFilesPlaceBeforeTheSwapBackIsKept) {
    for (const auto save : {saveIntoTheNewFile, saveTwiceByRename}) {
        StalePair pair;
        saveAroundTheSwap(pair, save);
        SCOPED_TRACE(save == saveIntoTheNewFile ? "into the new file" : "twice by rename");
        ConversionResult result;
        {
            FakeSystemCalls fake;
            fake.calls().renameExchange = savesAroundTheSwap;
            result = pair.convert();
        }
        EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), editor.bytes);
        const std::vector<std::string> names = pair.folder.names();
        ASSERT_EQ(names.size(), 3u) << describeError(result.error);
        EXPECT_EQ(pair.folder.read(names[2]), secondSave);
        EXPECT_TRUE(names[2].starts_with("G1TIL0000.BMP.saved-seamwell-")) << names[2];
    }
}

// Where the file system cannot swap two files, a plain rename replaces the
// destination after the check.
int cannotExchange(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

TEST(Frame, FileSystemWithoutSwapsGetsAPlainRename) {
    StalePair pair;
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().renameExchange = cannotExchange;
        result = pair.convert();
    }
    ASSERT_TRUE(result.ok()) << describeError(result.error);
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"),
              test::convertBytes(kTiles16, Direction::Engrout, pair.written.source));
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

// The time zone (daylight saving, a user changing it) switches between the
// source's date being read and the copy being stamped: the copy still gets
// exactly its source's date, to the nanosecond.
int stampAfterZoneSwitch(int dirfd, const char* path, const struct timespec times[2], int flags) {
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    return ::utimensat(dirfd, path, times, flags);
}

TEST(Frame, CopyGetsExactlyTheSourcesDateAcrossATimeZoneSwitch) {
    StalePair pair;
    const std::string source = pair.folder.pathOf("1TIL0000.BMP");
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                {.tv_sec = kNewDate, .tv_nsec = 700000001}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const char* old = std::getenv("TZ");
    const std::string oldZone = old != nullptr ? old : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().utimensat = stampAfterZoneSwitch;
        result = pair.convert();
    }
    if (old != nullptr)
        ::setenv("TZ", oldZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(result.ok()) << describeError(result.error);
    EXPECT_EQ(fileState(pair.folder.pathOf("G1TIL0000.BMP")).modifiedNs,
              fileState(source).modifiedNs);
}

// A file system that keeps whole seconds but is not known as one: the copy
// would read back older than its source at every pass and be converted again
// for ever, so it is not committed and the line says why.
int stampWholeSeconds(int dirfd, const char* path, const struct timespec times[2], int flags) {
    struct timespec truncated[2] = {times[0], times[1]};
    truncated[1].tv_nsec = 0;
    return ::utimensat(dirfd, path, truncated, flags);
}

TEST(Frame, CopyThatCannotCarryItsSourcesDateIsNotCommitted) {
    StalePair pair;
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                {.tv_sec = kNewDate, .tv_nsec = 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pair.folder.pathOf("1TIL0000.BMP").c_str(), times, 0), 0);
    ConversionResult result;
    {
        FakeSystemCalls fake;
        fake.calls().utimensat = stampWholeSeconds;
        result = pair.convert();
    }
    EXPECT_EQ(describeError(result.error), "cannot set the date of G1TIL0000.BMP");
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP"), pair.written.destination);
    EXPECT_EQ(pair.folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
}

#endif

TEST(Frame, DryRunChecksTheSourceAndWritesNothing) {
    StalePair pair;
    ConvertOptions options = in(pair.folder);
    options.dryRun = true;
    EXPECT_TRUE(
        convertNamedPair(kTiles16, Direction::Engrout, "1TIL0000.BMP", "G1TIL0000.BMP", options)
            .ok());
    pair.expectUntouched();
}

}  // namespace
}  // namespace seamwell
