// What only Windows does: dates through the Win32 calls, shown in a time zone
// that CTest sets (TZ=SWT-5:30, a fixed +5:30 offset with no daylight saving),
// files held open by another program, the read-only and hidden attributes,
// names found whatever their case, folders with names beyond ASCII, and the
// leftovers of ended processes.
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include "convert/frame.h"
#include "pair_state.h"
#include "platform/binary_file.h"
#include "platform/file_state.h"
#include "platform/file_times.h"
#include "platform/replacement.h"
#include "stale_pair.h"
#include "sync/sync_pass.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::TestFolder;

constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;
using test::kNewDate;
using test::kOldDate;

std::wstring wide(const std::string& path) {
    return std::filesystem::u8path(path).wstring();
}

// A handle on `path` as an editor holds it: `access` as asked, others may only read.
class HeldOpen {
public:
    HeldOpen(const std::string& path, DWORD access)
        : handle_(CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (isOpen()) CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

struct Times {
    FILETIME creation{};
    FILETIME access{};
    FILETIME lastWrite{};
};

std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                     time.dwLowDateTime);
}

FILETIME fileTimeOf(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    return {static_cast<DWORD>(bits & 0xFFFFFFFF), static_cast<DWORD>(bits >> 32)};
}

bool setTimes(const std::string& path, const Times& times) {
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = SetFileTime(file, &times.creation, &times.access, &times.lastWrite);
    CloseHandle(file);
    return set;
}

Times timesOf(const std::string& path) {
    Times times;
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return times;
    GetFileTime(file, &times.creation, &times.access, &times.lastWrite);
    CloseHandle(file);
    return times;
}

constexpr FileTimestamp kSecond = kNanosecondsPerSecond;

// Dates are nanoseconds since 1970 UTC, kept to the file system's 100 ns: a
// date below that step is cut to it, whatever the zone.
TEST(WindowsFileTimes, DatesAreUtcNanosecondsKeptToOneHundredNanoseconds) {
    TestFolder folder;
    folder.write("a", {1});
    const std::string a = folder.pathOf("a");
    ASSERT_TRUE(setFileTimestamp(a, kNewDate * kSecond + 123456789));
    EXPECT_EQ(fileState(a).modifiedNs, kNewDate * kSecond + 123456700);
    EXPECT_EQ(ticksOf(timesOf(a).lastWrite), kTicksTo1970 + kNewDate * kTicksPerSecond + 1234567);
    EXPECT_EQ(dateResolution(a), 100);
    EXPECT_TRUE(sameAtResolution(kNewDate * kSecond + 123456789, kNewDate * kSecond + 123456700,
                                 dateResolution(a)));
    EXPECT_FALSE(sameAtResolution(kNewDate * kSecond + 100, kNewDate * kSecond + 99, 100));
    // Before 1970 the step is cut toward the past, as on the other systems.
    ASSERT_TRUE(setFileTimestamp(a, -kSecond - 1));
    EXPECT_EQ(fileState(a).modifiedNs, -kSecond - 100);
}

// The access time stays. (So does the creation time on Windows; a Linux file
// system under Wine has none that could be set, so it is not looked at here.)
TEST(WindowsFileTimes, CopiedDateReadsBackEqualAndLeavesTheAccessTime) {
    TestFolder folder;
    folder.write("a", {1}, 1234567890);
    folder.write("b", {2});
    const Times before{.creation = fileTimeOf(kTicksTo1970 + 1000 * kTicksPerSecond + 1),
                       .access = fileTimeOf(kTicksTo1970 + 2000 * kTicksPerSecond + 3),
                       .lastWrite = fileTimeOf(kTicksTo1970 + 3000 * kTicksPerSecond + 5)};
    ASSERT_TRUE(setTimes(folder.pathOf("b"), before));
    Times source = timesOf(folder.pathOf("a"));
    source.lastWrite = fileTimeOf(kTicksTo1970 + 1234567890 * kTicksPerSecond + 4321);
    ASSERT_TRUE(setTimes(folder.pathOf("a"), source));

    ASSERT_TRUE(setFileTimestamp(folder.pathOf("b"), fileState(folder.pathOf("a")).modifiedNs));
    // Read before anything else opens the file: Wine dates an access of its
    // own when the file's state is read.
    const Times after = timesOf(folder.pathOf("b"));
    EXPECT_EQ(ticksOf(after.lastWrite), kTicksTo1970 + 1234567890 * kTicksPerSecond + 4321);
    EXPECT_EQ(ticksOf(after.access), ticksOf(before.access));
    EXPECT_EQ(fileState(folder.pathOf("b")).modifiedNs, fileState(folder.pathOf("a")).modifiedNs);
}

// Messages show local dates through the Win32 zone calls (TZ=SWT-5:30 here).
TEST(WindowsFileTimes, LocalDateTextFollowsTheZone) {
    EXPECT_EQ(localDateText(0), "1970-01-01 05:30:00");
    EXPECT_EQ(localDateText(4102444800 * kSecond - 1), "2100-01-01 05:29:59");
    EXPECT_EQ(localDateText(-kSecond), "1970-01-01 05:29:59");
}

TEST(WindowsFileTimes, NowIsTheSystemClockAndAMissingFileCannotBeStamped) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const FileTimestamp system = (ticksOf(now) - kTicksTo1970) * 100;
    EXPECT_LT(std::abs(currentTimestamp() - system), 5 * kSecond);
    TestFolder folder;
    EXPECT_FALSE(fileState(folder.pathOf("missing")).exists);
    errno = 0;
    EXPECT_FALSE(setFileTimestamp(folder.pathOf("missing"), 1000));
    EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsFileState, TellsKindIdentityAndTheDateToOneHundredNanoseconds) {
    TestFolder folder;
    EXPECT_EQ(fileState(folder.pathOf("MISSING")), FileState{});
    folder.write("A.BMP", {1, 2, 3});
    folder.write("B.BMP", {4});
    Times times = timesOf(folder.pathOf("A.BMP"));
    times.lastWrite = fileTimeOf(kTicksTo1970 + 1000 * kTicksPerSecond + 7);
    ASSERT_TRUE(setTimes(folder.pathOf("A.BMP"), times));
    const FileState a = fileState(folder.pathOf("A.BMP"));
    EXPECT_TRUE(a.exists && a.regular);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.modifiedNs, 1000000000700);
    EXPECT_NE(fileState(folder.pathOf("B.BMP")).inode, a.inode);
    const FileState self = fileState(folder.path());
    EXPECT_TRUE(self.exists);
    EXPECT_FALSE(self.regular);
}

// Written again with the same bytes and given its old date back, a file still
// shows the change in its change time, which no program sets back.
TEST(WindowsFileState, FileRestoredWithItsOldDateIsSeenAsChanged) {
    TestFolder folder;
    folder.write("A.BMP", {1, 2, 3}, kOldDate);
    const FileState before = fileState(folder.pathOf("A.BMP"));
    FileState after = before;
    // The change time moves on at the system clock's step: write until it does.
    for (int attempt = 0; attempt < 1000 && after.changedNs == before.changedNs; ++attempt) {
        folder.write("A.BMP", {1, 2, 3}, kOldDate);
        after = fileState(folder.pathOf("A.BMP"));
    }
    EXPECT_EQ(after.modifiedNs, before.modifiedNs);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_NE(after.changedNs, before.changedNs);
    EXPECT_FALSE(sameFileUnchanged(after, before));
}

using test::StalePair;

// The stale pair's grouted twin once converted: 68x34 pixels.
constexpr std::size_t kGroutedTwinSize = 1078 + 68 * 34;

// An editor that keeps the file open must never cost the user their save: the
// pair fails with a line that says why, and the next pass tries again.
TEST(WindowsFiles, DestinationOpenInAnotherProgramIsReportedAndKept) {
    StalePair pair;
    {
        HeldOpen editor(pair.folder.pathOf("G1TIL0000.BMP"), GENERIC_READ | GENERIC_WRITE);
        ASSERT_TRUE(editor.isOpen());
        // The old destination is read for its palette first: that read is refused.
        EXPECT_EQ(pair.line(pair.convert()),
                  "(en) 1TIL0000.BMP failed: cannot read G1TIL0000.BMP (the file is open in "
                  "another program)");
        pair.expectUntouched();
    }
    EXPECT_EQ(pair.line(pair.convert()), "(en) 1TIL0000.BMP");
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
}

TEST(WindowsFiles, SourceBeingWrittenByAnotherProgramIsReportedAndKept) {
    StalePair pair;
    HeldOpen editor(pair.folder.pathOf("1TIL0000.BMP"), GENERIC_WRITE);
    ASSERT_TRUE(editor.isOpen());
    EXPECT_EQ(pair.line(pair.convert()),
              "(en) 1TIL0000.BMP failed: cannot read it (the file is open in another "
              "program)");
    pair.expectUntouched();
}

TEST(WindowsFiles, ReadOnlyDestinationIsNotReplaced) {
    StalePair pair;
    const std::wstring grouted = wide(pair.folder.pathOf("G1TIL0000.BMP"));
    ASSERT_TRUE(SetFileAttributesW(grouted.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(pair.line(pair.convert()),
              "(en) 1TIL0000.BMP failed: cannot write G1TIL0000.BMP (Permission denied); clear its "
              "read-only flag or permission, then sync again");
    pair.expectUntouched();
    EXPECT_NE(GetFileAttributesW(grouted.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(WindowsFiles, HiddenDestinationIsReplacedAndStaysHidden) {
    StalePair pair;
    const std::wstring grouted = wide(pair.folder.pathOf("G1TIL0000.BMP"));
    ASSERT_TRUE(SetFileAttributesW(grouted.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(pair.line(pair.convert()), "(en) 1TIL0000.BMP");
    EXPECT_EQ(pair.folder.read("G1TIL0000.BMP").size(), kGroutedTwinSize);
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
    EXPECT_NE(GetFileAttributesW(grouted.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A symbolic link in a pair's name is not followed, in either role: whoever
// made it, it could lead the pass to read or overwrite a file elsewhere.
TEST(WindowsFiles, SymbolicLinkInAPairsNameIsNotFollowed) {
    StalePair pair;
    TestFolder elsewhere;
    const Bytes secret = pair.folder.read("G1TIL0000.BMP");
    elsewhere.write("secret.bmp", secret, kOldDate);
    const std::string link = pair.folder.pathOf("G1TIL0000.BMP");
    ASSERT_TRUE(DeleteFileW(wide(link).c_str()));
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(elsewhere.pathOf("secret.bmp")).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system makes no symbolic link here (error " << GetLastError() << ")";
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "this system does not tell its symbolic links as reparse points (Wine)";
    EXPECT_EQ(pair.line(pair.convert()),
              "(en) 1TIL0000.BMP failed: G1TIL0000.BMP is a symbolic link or junction, which is "
              "not followed; put the file itself in its place");
    EXPECT_EQ(elsewhere.read("secret.bmp"), secret);
    EXPECT_EQ(elsewhere.modified("secret.bmp"), kOldDate);
}

// The file system finds a name whatever its case, as Explorer and the game do.
TEST(WindowsFiles, NamesAreFoundWhateverTheirCase) {
    StalePair pair;
    ASSERT_TRUE(MoveFileW(wide(pair.folder.pathOf("1TIL0000.BMP")).c_str(),
                          wide(pair.folder.pathOf("1til0000.bmp")).c_str()));
    ASSERT_TRUE(MoveFileW(wide(pair.folder.pathOf("G1TIL0000.BMP")).c_str(),
                          wide(pair.folder.pathOf("g1til0000.bmp")).c_str()));
    ResultLog log;
    PassOptions options;
    options.folder = pair.folder.path();
    syncPass(log, options);
    EXPECT_EQ(joinedText(log), "(en) 1TIL0000.BMP\nBoth versions are up to date.");
    EXPECT_EQ(pair.folder.names().size(), 2u);
    EXPECT_EQ(pair.folder.read("g1til0000.bmp").size(), kGroutedTwinSize);
    EXPECT_EQ(pair.folder.modified("G1TIL0000.BMP"), kNewDate);
}

TEST(WindowsFiles, FolderNamedBeyondAsciiIsSynced) {
    TestFolder base;
    const std::string folder = base.pathOf("Grafik \xC3\xA4\xE6\x97\xA5\xE6\x9C\xAC");  // ä, 日本
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    const Bytes source = test::normalBmp(16, 16, [](std::int32_t, std::int32_t) { return 5; });
    BinaryFile file = BinaryFile::createForWrite(folder + "/1TIL0000.BMP");
    for (std::uint8_t byte : source) file.writeByte(byte);
    ASSERT_TRUE(file.close());
    ResultLog log;
    PassOptions options;
    options.folder = folder;
    syncPass(log, options);
    EXPECT_EQ(joinedText(log), "(en) 1TIL0000.BMP\nBoth versions are up to date.");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder + "/G1TIL0000.BMP")));
    EXPECT_EQ(fileState(folder + "/G1TIL0000.BMP").modifiedNs,
              fileState(folder + "/1TIL0000.BMP").modifiedNs);
}

// Positions beyond 32 bits reach the file: the seam's offsets are 64-bit and
// go whole into the OVERLAPPED record. The file is sparse where the file
// system allows it, so the gap takes no disk space.
TEST(WindowsFiles, PositionsBeyondFourGibibytesReachTheFile) {
    TestFolder folder;
    const std::string path = folder.pathOf("big");
    constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;
    {
        BinaryFile file = BinaryFile::createNew(path, 0666);
        ASSERT_TRUE(file.isOpen());
        DWORD ignored = 0;
        DeviceIoControl(reinterpret_cast<HANDLE>(_get_osfhandle(descriptorOf(file))),
                        FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        file.seek(kFar);
        file.writeLong(0x04030201);
        EXPECT_EQ(file.length(), kFar + 4);
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(fileState(path).size, kFar + 4);
    BinaryFile reader = BinaryFile::openForRead(path);
    EXPECT_EQ(reader.length(), kFar + 4);
    reader.seek(kFar - 1);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.readLong(), 0x04030201);
    EXPECT_EQ(reader.error(), 0);
}

// Windows refuses to re-create a hidden file; it is emptied in place instead.
// (Wine lets the re-creation through, so there this shows only the outcome.)
TEST(WindowsFiles, EmptyingAHiddenFileForWritingWorks) {
    TestFolder folder;
    folder.write("hidden", {1, 2, 3});
    const std::wstring path = wide(folder.pathOf("hidden"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("hidden"));
    ASSERT_TRUE(file.isOpen()) << file.error();
    file.writeByte(9);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.read("hidden"), Bytes{9});
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The number of a process that has ended: this test program, started to list
// no tests, waited for.
DWORD endedProcess() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=None";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A pass removes the temporary files that ended processes of this computer
// left; those of live processes (this one) and of other computers stay.
TEST(WindowsReplacement, LeftoversOfEndedProcessesAreRemovedAndOthersStay) {
    TestFolder folder;
    const std::string own = temporaryNameBeside(folder.pathOf("G1TIL0000.BMP"));
    const std::string ownName = own.substr(own.rfind('/') + 1);
    const std::string pid = "-" + std::to_string(GetCurrentProcessId()) + "-";
    ASSERT_NE(ownName.find(pid), std::string::npos) << ownName;
    ASSERT_TRUE(isTemporaryName(ownName));
    const DWORD ended = endedProcess();
    ASSERT_NE(ended, 0u);
    const std::string endedName = replaced(ownName, pid, "-" + std::to_string(ended) + "-");
    const std::string otherHost =
        ".seamwell-elsewhere-" + std::to_string(ended) + "-0.tmp";  // not this computer's
    for (const std::string& name : {ownName, endedName, otherHost}) folder.write(name, {1});
    EXPECT_EQ(removeLeftoverTemporaries(folder.path()), 1);
    EXPECT_FALSE(folder.exists(endedName));
    EXPECT_TRUE(folder.exists(ownName));
    EXPECT_TRUE(folder.exists(otherHost));
}

}  // namespace
}  // namespace seamwell
