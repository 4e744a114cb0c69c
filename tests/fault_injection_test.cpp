// Faults injected into conversions of every kind in both directions: each
// system call of a conversion failing in turn, a full disk and a file-size
// limit cutting the new file short at many points. Whatever fails, the source
// keeps its bytes and date, the old destination is either untouched or wholly
// replaced, no temporary file is left behind, and the result line names the
// file and the cause.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "convert/frame.h"
#include "kind_fixture.h"
#include "pair_state.h"
#include "platform/file_state.h"
#include "platform/replacement.h"
#include "stale_pair.h"
#include "sync/pair_lines.h"
#include "sync/pair_names.h"
#include "sync/sync_pass.h"
#include "sync/versions.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::KindDirection;
using test::Outcome;

using test::StalePair;

// What a successful conversion of `counts` gives, from a run with nothing injected.
Bytes convertedBytes(const KindDirection& c, Counts counts) {
    StalePair pair(c);
    pair.write(counts, false);
    if (!pair.convert().ok()) return {};
    return pair.folder.read(pair.destination);
}

std::vector<KindDirection> kindsUnderTest() {
    return test::convertibleKinds();
}

std::string rowName(const ::testing::TestParamInfo<KindDirection>& row) {
    return test::caseName(row.param);
}

// ---------------------------------------------------------------------------
// The system-call seam: counts every call, and strikes the Nth call of one
// kind with a failure, an interruption or a short transfer.

// Every call of the seam, once: its enumerator, its name in messages and its
// entry of SystemCalls, which `injected<Enumerator>` below replaces. The
// call enum, the list of calls, their names and the installing of the
// injecting seam are all made from it.
#define SEAMWELL_SEAM_CALLS(CALL)                              \
    CALL(Open, "open", open)                                   \
    CALL(Close, "close", close)                                \
    CALL(Stat, "stat", stat)                                   \
    CALL(Lstat, "lstat", lstat)                                \
    CALL(Fstat, "fstat", fstat)                                \
    CALL(Access, "access", access)                             \
    CALL(Realpath, "realpath", realpath)                       \
    CALL(ListFolder, "list-folder", listFolder)                \
    CALL(Pread, "pread", pread)                                \
    CALL(Pwrite, "pwrite", pwrite)                             \
    CALL(Fchown, "fchown", fchown)                             \
    CALL(Fchmod, "fchmod", fchmod)                             \
    CALL(Fsync, "fsync", fsync)                                \
    CALL(Utimensat, "utimensat", utimensat)                    \
    CALL(Rename, "rename", rename)                             \
    CALL(RenameNoReplace, "rename-noreplace", renameNoReplace) \
    CALL(RenameExchange, "rename-exchange", renameExchange)    \
    CALL(Unlink, "unlink", unlink)                             \
    CALL(Link, "link", link)                                   \
    CALL(SyncFileSystem, "sync-file-system", syncFileSystem)   \
    CALL(MakeFolder, "make-folder", makeFolder)                \
    CALL(OpenLease, "open-lease", openLease)                   \
    CALL(LeaseOn, "lease-on", leaseOn)                         \
    CALL(LeaseBroken, "lease-broken", leaseBroken)             \
    CALL(Kill, "kill", kill)                                   \
    CALL(Readlink, "readlink", readlink)                       \
    CALL(FreeSpace, "free-space", freeSpace)

#define SEAMWELL_CALL_ENUMERATOR(enumerator, name, entry) enumerator,
#define SEAMWELL_CALL_OF(enumerator, name, entry) Call::enumerator,
#define SEAMWELL_CALL_NAME(enumerator, name, entry) name,
enum class Call { SEAMWELL_SEAM_CALLS(SEAMWELL_CALL_ENUMERATOR) };
constexpr std::array kCalls{SEAMWELL_SEAM_CALLS(SEAMWELL_CALL_OF)};
constexpr std::array kCallNames{SEAMWELL_SEAM_CALLS(SEAMWELL_CALL_NAME)};
// The list covers the seam: an entry added to SystemCalls and not here fails
// the build instead of going unstruck.
static_assert(sizeof(SystemCalls) == kCalls.size() * sizeof(void (*)()));

enum class Strike {
    Fail,       // the call fails with the row's errno
    Interrupt,  // the call is interrupted before it moves a byte (EINTR)
    Short,      // the call moves only part of the bytes asked for
};

// The file a struck call was about.
enum class Target { Source, Destination, Temporary, Folder, Process };

struct Injector {
    std::array<int, kCalls.size()> calls{};
    Call target = Call::Pread;
    int at = 0;  // the call to strike, counted from 1; 0 strikes none
    Strike strike = Strike::Fail;
    bool struck = false;
    Target struckTarget = Target::Folder;
    std::string sourceName;
    std::string destinationName;
    std::uint64_t sourceInode = 0;
    std::uint64_t destinationInode = 0;  // 0 where there is no old destination
};
Injector injector;

Target targetOfPath(const char* path) {
    std::string name = path;
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name == injector.sourceName) return Target::Source;
    if (name == injector.destinationName) return Target::Destination;
    if (test::isTemporaryName(name)) return Target::Temporary;
    return Target::Folder;
}

// Asked of the system itself, not through the seam, whose calls are counted.
#ifdef _WIN32
Target targetOfDescriptor(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Target::Folder;
    const std::uint64_t inode =
        static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    if (inode == injector.destinationInode) return Target::Destination;
    return inode == injector.sourceInode ? Target::Source : Target::Temporary;
}
#else
Target targetOfDescriptor(int fd) {
    struct stat info {};
    ::fstat(fd, &info);
    if (S_ISDIR(info.st_mode)) return Target::Folder;
    if (info.st_ino == injector.destinationInode) return Target::Destination;
    return info.st_ino == injector.sourceInode ? Target::Source : Target::Temporary;
}
#endif

// The calls a struck or counted call passes on to.
const SystemCalls real = realSystemCalls();

// Whether this call is the one to strike; counts it either way.
template <typename Of>
bool strikes(Call call, Of of) {
    const int count = ++injector.calls[static_cast<std::size_t>(call)];
    if (call != injector.target || count != injector.at) return false;
    injector.struck = true;
    injector.struckTarget = of();
    return true;
}
bool strikesDescriptor(Call call, int fd) {
    return strikes(call, [fd] { return targetOfDescriptor(fd); });
}
bool strikesPath(Call call, const char* path) {
    return strikes(call, [path] { return targetOfPath(path); });
}

int failWith(int cause) {
    errno = cause;
    return -1;
}

int injectedOpen(const char* path, int flags, mode_t mode) {
    if (strikesPath(Call::Open, path)) return failWith(EIO);
    return real.open(path, flags, mode);
}

int injectedClose(int fd) {
    if (strikesDescriptor(Call::Close, fd)) {
        real.close(fd);  // a failed close still frees the descriptor
        return failWith(EIO);
    }
    return real.close(fd);
}

int injectedStat(const char* path, FileInfo* info) {
    if (strikesPath(Call::Stat, path)) return failWith(EIO);
    return real.stat(path, info);
}

int injectedLstat(const char* path, FileInfo* info) {
    if (strikesPath(Call::Lstat, path)) return failWith(EIO);
    return real.lstat(path, info);
}

int injectedFstat(int fd, FileInfo* info) {
    if (strikesDescriptor(Call::Fstat, fd)) return failWith(EIO);
    return real.fstat(fd, info);
}

int injectedAccess(const char* path, int mode) {
    if (strikesPath(Call::Access, path)) return failWith(EIO);
    return real.access(path, mode);
}

int injectedRealpath(const char* path, std::string* resolved) {
    if (strikesPath(Call::Realpath, path)) return failWith(EIO);
    return real.realpath(path, resolved);
}

int injectedListFolder(const char* path, std::vector<std::string>* names) {
    if (strikesPath(Call::ListFolder, path)) return failWith(EIO);
    return real.listFolder(path, names);
}

ssize_t injectedPread(int fd, void* buffer, size_t count, off_t offset) {
    if (strikesDescriptor(Call::Pread, fd)) {
        if (injector.strike == Strike::Short)
            return real.pread(fd, buffer, (count + 1) / 2, offset);
        return failWith(injector.strike == Strike::Interrupt ? EINTR : EIO);
    }
    return real.pread(fd, buffer, count, offset);
}

ssize_t injectedPwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (strikesDescriptor(Call::Pwrite, fd)) {
        if (injector.strike == Strike::Short)
            return real.pwrite(fd, buffer, (count + 1) / 2, offset);
        return failWith(injector.strike == Strike::Interrupt ? EINTR : ENOSPC);
    }
    return real.pwrite(fd, buffer, count, offset);
}

int injectedFchown(int fd, uid_t owner, gid_t group) {
    if (strikesDescriptor(Call::Fchown, fd)) return failWith(EPERM);
    return real.fchown(fd, owner, group);
}

int injectedFchmod(int fd, mode_t mode) {
    if (strikesDescriptor(Call::Fchmod, fd)) return failWith(EIO);
    return real.fchmod(fd, mode);
}

// Durability is not what this suite looks at: a passed-through fsync returns
// at once, so that thousands of conversions stay quick.
int injectedFsync(int fd) {
    if (strikesDescriptor(Call::Fsync, fd)) return failWith(EIO);
    return 0;
}

int injectedUtimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
    if (strikesPath(Call::Utimensat, path)) return failWith(EPERM);
    return real.utimensat(dirfd, path, times, flags);
}

int injectedRename(const char* from, const char* to) {
    if (strikesPath(Call::Rename, to)) return failWith(EIO);
    return real.rename(from, to);
}

int injectedRenameNoReplace(const char* from, const char* to) {
    if (strikesPath(Call::RenameNoReplace, to)) return failWith(EIO);
    return real.renameNoReplace(from, to);
}

int injectedRenameExchange(const char* from, const char* to) {
    if (strikesPath(Call::RenameExchange, to)) return failWith(EIO);
    return real.renameExchange(from, to);
}

int injectedUnlink(const char* path) {
    if (strikesPath(Call::Unlink, path)) return failWith(EIO);
    return real.unlink(path);
}

int injectedLink(const char* from, const char* to) {
    if (strikesPath(Call::Link, to)) return failWith(EIO);
    return real.link(from, to);
}

// Durability is not looked at here either (see injectedFsync).
int injectedSyncFileSystem(const char* path) {
    if (strikesPath(Call::SyncFileSystem, path)) return failWith(EIO);
    return 0;
}

int injectedMakeFolder(const char* path) {
    if (strikesPath(Call::MakeFolder, path)) return failWith(EIO);
    return real.makeFolder(path);
}

int injectedOpenLease(const char* path) {
    if (strikesPath(Call::OpenLease, path)) return failWith(EIO);
    return real.openLease(path);
}

int injectedLeaseOn(int fd) {
    if (strikesDescriptor(Call::LeaseOn, fd)) return failWith(EIO);
    return real.leaseOn(fd);
}

int injectedLeaseBroken(int lease) {
    if (strikesDescriptor(Call::LeaseBroken, lease)) return failWith(EIO);
    return real.leaseBroken(lease);
}

int injectedKill(long process, int signal) {
    if (strikes(Call::Kill, [] { return Target::Process; })) return failWith(EIO);
    return real.kill(process, signal);
}

int injectedReadlink(const char* path, std::string* target) {
    if (strikesPath(Call::Readlink, path)) return failWith(EIO);
    return real.readlink(path, target);
}

long long injectedFreeSpace(const char* path) {
    if (strikesPath(Call::FreeSpace, path)) return failWith(EIO);
    return real.freeSpace(path);
}

// Installs the injecting seam for its lifetime, armed to strike nothing.
class InjectedCalls {
public:
    explicit InjectedCalls(const StalePair& pair) {
        injector = Injector{};
        injector.sourceName = pair.source;
        injector.destinationName = pair.destination;
        injector.sourceInode = fileState(pair.folder.pathOf(pair.source)).inode;
        injector.destinationInode = fileState(pair.folder.pathOf(pair.destination)).inode;
        SystemCalls& calls = fake_.calls();
#define SEAMWELL_INSTALL_CALL(enumerator, name, entry) calls.entry = injected##enumerator;
        SEAMWELL_SEAM_CALLS(SEAMWELL_INSTALL_CALL)
    }
    void arm(Call target, int at, Strike strike) {
        injector.calls = {};
        injector.target = target;
        injector.at = at;
        injector.strike = strike;
    }

private:
    test::FakeSystemCalls fake_;
};

// Faults injected over the whole run of the suite, reported at its end.
struct InjectionTally {
    std::array<long, kCalls.size()> failures{};
    long interruptions = 0;
    long shortTransfers = 0;
    long conversions = 0;
};
InjectionTally tally;

std::vector<Strike> strikesFor(Call call) {
    if (call == Call::Pread || call == Call::Pwrite)
        return {Strike::Fail, Strike::Interrupt, Strike::Short};
    return {Strike::Fail};
}

// The line a conversion must give when the struck call failed, or "" when
// that failure does not matter to it (the folder's fsync after the rename, an
// owner the system refuses, closing the source once it is read).
std::string expectedLine(const StalePair& pair, Call call) {
    const Target target = injector.struckTarget;
    const std::string cannotRead =
        pair.failedLine("cannot read " + pair.named(pair.source) + " (Input/output error)");
    const std::string cannotWrite =
        pair.failedLine("cannot write " + pair.named(pair.destination) + " (Input/output error)");
    const std::string errorWriting =
        pair.failedLine("error writing " + pair.named(pair.destination) + " (Input/output error)");
    const std::string dateNotSet = pair.failedLine(
        "cannot set the date of " + pair.named(pair.destination) + " (Input/output error)");
    // The old destination is opened, read and closed only for its palette.
    const std::string cannotReadTwin =
        pair.failedLine("cannot read " + pair.named(pair.destination) + " (Input/output error)");
    switch (call) {
        case Call::Open:
            if (target == Target::Folder) return "";
            if (target == Target::Destination) return cannotReadTwin;
            return target == Target::Source ? cannotRead : cannotWrite;
        case Call::Close:  // the new file; not the source once read, the lease or a folder
            return target == Target::Temporary ? errorWriting : "";
        case Call::Stat:
            if (target == Target::Source) return cannotRead;
            return target == Target::Temporary ? dateNotSet : cannotWrite;
        case Call::Fstat:
            if (target == Target::Destination) return cannotReadTwin;
            return target == Target::Source ? cannotRead : cannotWrite;
        case Call::Lstat:  // a file's links, or the old file once swapped out
            if (target == Target::Source) return cannotRead;
            if (target == Target::Temporary)
                return pair.failedLine("cannot replace " + pair.named(pair.destination) +
                                       " (Input/output error)");
            return cannotWrite;
        case Call::Access:
        case Call::Realpath:  // where a link at the destination leads
        case Call::Readlink:
        case Call::Fchmod:
            return cannotWrite;
        case Call::Fchown:
            return "";
        case Call::Pread:
            if (target == Target::Source)
                return pair.failedLine("error reading " + pair.named(pair.source) +
                                       " (Input/output error)");
            if (target == Target::Destination)
                return pair.failedLine("error reading " + pair.named(pair.destination) +
                                       " (Input/output error)");
            return errorWriting;
        case Call::Pwrite:
            return pair.failedLine("error writing " + pair.named(pair.destination) +
                                   " (No space left on device)");
        case Call::Fsync:
            return target == Target::Folder ? "" : errorWriting;
        case Call::Utimensat:
            return pair.failedLine("cannot set the date of " + pair.named(pair.destination) +
                                   " (Operation not permitted)");
        case Call::Rename:
        case Call::RenameNoReplace:
        case Call::RenameExchange:
            return pair.failedLine("cannot replace " + pair.named(pair.destination) +
                                   " (Input/output error)");
        case Call::Unlink:
            return "";              // the old file, swapped out: the next pass removes it
        case Call::Link:            // the old file is kept by a rename instead
        case Call::SyncFileSystem:  // each new file is flushed on its own instead
            return "";
        case Call::MakeFolder:  // a conversion makes no folder
        case Call::ListFolder:  // looking for leftovers: the next pass looks again
        case Call::OpenLease:   // the lease is a help, the checks of the file decide
        case Call::LeaseOn:
        case Call::LeaseBroken:
        case Call::Kill:
        case Call::FreeSpace:  // where the system does not tell, the writes find out
            return "";
    }
    return "?";
}

class EveryCall : public ::testing::TestWithParam<KindDirection> {
protected:
    static void TearDownTestSuite() {
        std::ostringstream out;
        out << "faults injected in " << tally.conversions << " conversions:";
        for (std::size_t i = 0; i < kCalls.size(); ++i)
            out << " " << kCallNames[i] << " " << tally.failures[i];
        out << "; interrupted calls " << tally.interruptions << ", short transfers "
            << tally.shortTransfers;
        std::cout << out.str() << "\n";
    }
};

// Each system call of a conversion is struck in turn, for every call the
// conversion makes, with a small buffer (many calls) and the usual one. A
// failed call fails the conversion and leaves everything as it was; an
// interrupted or short call is taken up again and changes nothing.
TEST_P(EveryCall, FailingInTurnLosesNothingAndIsNamed) {
    const KindDirection c = GetParam();
    const Counts counts = test::sampleCounts(c.kind);
    const Bytes converted = convertedBytes(c, counts);
    ASSERT_FALSE(converted.empty());

    for (std::size_t bufferSize : {std::size_t{61}, BinaryFile::kDefaultBufferSize}) {
        for (bool withOldDestination : {true, false}) {
            // A run with nothing struck tells how many calls of each kind there are.
            std::array<int, kCalls.size()> callCounts{};
            {
                StalePair pair(c);
                pair.write(counts, withOldDestination);
                InjectedCalls seam(pair);
                ASSERT_TRUE(pair.convert({.bufferSize = bufferSize}).ok());
                callCounts = injector.calls;
            }
            for (Call call : kCalls) {
                const auto index = static_cast<std::size_t>(call);
                for (int at = 1; at <= callCounts[index]; ++at) {
                    for (Strike strike : strikesFor(call)) {
                        SCOPED_TRACE(
                            ::testing::Message()
                            << kCallNames[index] << " call " << at << " of " << callCounts[index]
                            << ", strike " << static_cast<int>(strike) << ", buffer " << bufferSize
                            << (withOldDestination ? ", old destination" : ", no destination"));
                        StalePair pair(c);
                        pair.write(counts, withOldDestination);
                        const test::PairSnapshot& before = pair.written;
                        ConversionResult result;
                        {
                            InjectedCalls seam(pair);
                            seam.arm(call, at, strike);
                            result = pair.convert({.bufferSize = bufferSize});
                        }
                        ASSERT_TRUE(injector.struck) << "the call was never made";
                        ++tally.conversions;
                        if (strike == Strike::Fail) {
                            ++tally.failures[index];
                            const std::string expected = expectedLine(pair, call);
                            EXPECT_EQ(pair.line(result),
                                      expected.empty() ? pair.line(ConversionResult{}) : expected);
                            // A failed removal of the swapped-out old file
                            // leaves it under its temporary name.
                            int leftOver = 0;
                            EXPECT_EQ(
                                test::brokenInvariant(
                                    before, expected.empty() ? Outcome::Converted : Outcome::Failed,
                                    converted, call == Call::Unlink ? &leftOver : nullptr),
                                "");
                            EXPECT_LE(leftOver, 1);
                        } else {
                            ++(strike == Strike::Interrupt ? tally.interruptions
                                                           : tally.shortTransfers);
                            EXPECT_TRUE(result.ok()) << describeError(result.error);
                            EXPECT_EQ(test::brokenInvariant(before, Outcome::Converted, converted),
                                      "");
                        }
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryCall, ::testing::ValuesIn(kindsUnderTest()), rowName);

// The kept versions in a pair's folder, by their bytes.
std::vector<Bytes> keptVersions(const StalePair& pair) {
    std::vector<Bytes> kept;
    const std::string versions = pair.folder.pathOf(kVersionsFolderName);
    for (const std::string& name : test::namesIn(versions))
        kept.push_back(test::fileBytes(versions + "/" + name));
    return kept;
}

// `name` of a pair in the set `digit` instead of its own.
std::string inSet(std::string name, char digit) {
    *std::find_if(name.begin(), name.end(), [](char c) { return c >= '1' && c <= '6'; }) = digit;
    return name;
}

// A whole pass with one call struck in turn, over a pair whose destination
// it replaces, alone and as the first of three pairs of different sets (one
// batch of one pair, then one of two): the versions folder, the old file's
// move there, the memory and the record of the pass go through the seam too.
// Whatever fails, each pair's old destination is in its place or kept as a
// version, and a pass after it leaves every pair converted with nothing of
// the program's own left over. One worker, so that the calls come in the same
// order in every pass.
TEST(EveryCallOfAPass, LeavesTheOldFileInPlaceOrKept) {
    const KindDirection c = kindsUnderTest().front();
    const Counts counts = test::sampleCounts(c.kind);
    const Bytes converted = convertedBytes(c, counts);
    auto pass = [](const StalePair& pair) {
        ResultLog log;
        syncPass(log, {.folder = pair.folder.path(), .workers = 1});
        return log.lines;
    };
    for (const std::vector<char>& sets :
         {std::vector<char>{'1'}, std::vector<char>{'1', '2', '3'}}) {
        SCOPED_TRACE(::testing::Message() << sets.size() << " pairs");
        auto write = [&](StalePair& pair) {
            pair.write(counts, true);
            for (std::size_t i = 1; i < sets.size(); ++i) {
                pair.folder.write(inSet(pair.source, sets[i]), pair.written.source, test::kNewDate);
                pair.folder.write(inSet(pair.destination, sets[i]), pair.written.destination,
                                  test::kOldDate);
            }
        };
        std::array<int, kCalls.size()> callCounts{};
        {
            StalePair pair(c);
            write(pair);
            InjectedCalls seam(pair);
            pass(pair);
            callCounts = injector.calls;
        }
        for (Call call : kCalls) {
            const auto index = static_cast<std::size_t>(call);
            for (int at = 1; at <= callCounts[index]; ++at) {
                SCOPED_TRACE(::testing::Message() << kCallNames[index] << " call " << at);
                StalePair pair(c);
                write(pair);
                const Bytes old = pair.written.destination;
                {
                    InjectedCalls seam(pair);
                    seam.arm(call, at, Strike::Fail);
                    pass(pair);
                }
                const std::vector<Bytes> kept = keptVersions(pair);
                const std::vector<std::string> names = pair.folder.names();
                const auto leftOver = std::count_if(names.begin(), names.end(), [&](auto& n) {
                    return test::isTemporaryName(n) &&
                           test::fileBytes(pair.folder.pathOf(n)) == old;
                });
                std::size_t replaced = 0;
                for (const char set : sets) {
                    const Bytes now =
                        test::fileBytes(pair.folder.pathOf(inSet(pair.destination, set)));
                    if (now != old) {
                        EXPECT_EQ(now, converted) << set;
                    }
                    replaced += now != old;
                    EXPECT_EQ(test::fileBytes(pair.folder.pathOf(inSet(pair.source, set))),
                              pair.written.source);
                }
                // Kept, or still under its temporary name for the next pass; or
                // both, where the temporary name could not go once the old file
                // had its kept name.
                const auto waiting = static_cast<std::size_t>(call == Call::Unlink ? 0 : leftOver);
                EXPECT_EQ(kept.size() + waiting, replaced);
                EXPECT_EQ(std::count(kept.begin(), kept.end(), old),
                          static_cast<std::ptrdiff_t>(kept.size()));
                pass(pair);
                for (const char set : sets)
                    EXPECT_EQ(test::fileBytes(pair.folder.pathOf(inSet(pair.destination, set))),
                              converted);
                EXPECT_EQ(pass(pair), (std::vector<std::string>{"Both versions are up to date."}));
                // A failed removal of a work file's old copy leaves it for a pass of
                // another process (this one's own temporaries are never taken).
                const std::vector<std::string> work =
                    test::namesIn(pair.folder.pathOf(kWorkFolderName));
                const auto left = std::count_if(work.begin(), work.end(), test::isTemporaryName);
                EXPECT_EQ(left, call == Call::Unlink ? left : 0);
                if (HasFailure()) return;
            }
        }
    }
}

// The source's open failing with EINVAL, as a system may for a name it
// cannot take: a read error in the system's words, not a file of another kind.
int invalidOpen(const char* path, int flags, mode_t mode) {
    if (targetOfPath(path) == Target::Source) return failWith(EINVAL);
    return real.open(path, flags, mode);
}

TEST(SourceOpen, FailingWithEinvalIsAReadError) {
    StalePair pair(kindsUnderTest().front());
    pair.write(test::sampleCounts(pair.c.kind), true);
    const test::PairSnapshot before = pair.snapshot();
    ConversionResult result;
    {
        InjectedCalls seam(pair);
        systemCalls().open = invalidOpen;
        result = pair.convert();
    }
    EXPECT_EQ(pair.line(result),
              pair.failedLine("cannot read " + pair.named(pair.source) + " (Invalid argument)"));
    EXPECT_EQ(test::brokenInvariant(before, Outcome::Failed, {}), "");
}

#ifndef _WIN32  // symbolic links and forked processes
// ---------------------------------------------------------------------------
// The calls only a destination that is a link into another folder makes:
// where the link leads, and the look for leftovers of ended processes there.

// A number no process has: that of a child that ended and was reaped.
long endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The name of a temporary file beside `path` left by the process `process`.
std::string leftoverBeside(const std::string& path, long process) {
    std::string name = temporaryNameBeside(path);
    name = name.substr(name.rfind('/') + 1);
    const std::string own = "-" + std::to_string(::getpid()) + "-";
    return name.replace(name.rfind(own), own.size(), "-" + std::to_string(process) + "-");
}

// The destination is a link into "art", which holds a leftover. Where the
// link leads cannot be told: the conversion fails and nothing changes. The
// look for leftovers fails: the conversion goes on and the leftover stays.
TEST(LinkedDestination, EachCallOfTheLinkAndTheLeftoversFailingInTurn) {
    const KindDirection c = kindsUnderTest().front();
    const Counts counts = test::sampleCounts(c.kind);
    const Bytes converted = convertedBytes(c, counts);
    const long ended = endedProcess();
    struct Setup {
        StalePair pair;
        test::TestFolder& folder = pair.folder;
        std::string leftover;
        explicit Setup(KindDirection kind) : pair(kind) {}
    };
    auto setUp = [&](Setup& s) {
        s.pair.write(counts, true);
        const std::string art = s.folder.pathOf("art");
        ::mkdir(art.c_str(), 0755);
        ::rename(s.folder.pathOf(s.pair.destination).c_str(), (art + "/real").c_str());
        ::symlink("art/real", s.folder.pathOf(s.pair.destination).c_str());
        s.leftover = "art/" + leftoverBeside(art + "/real", ended);
        s.folder.write(s.leftover, {1, 2});
    };
    std::array<int, kCalls.size()> callCounts{};
    {
        Setup s(c);
        setUp(s);
        InjectedCalls seam(s.pair);
        ASSERT_TRUE(s.pair.convert().ok());
        callCounts = injector.calls;
        EXPECT_FALSE(s.folder.exists(s.leftover));
    }
    for (Call call : {Call::Realpath, Call::Readlink, Call::ListFolder, Call::Kill}) {
        const auto index = static_cast<std::size_t>(call);
        ASSERT_GT(callCounts[index], 0) << kCallNames[index];
        for (int at = 1; at <= callCounts[index]; ++at) {
            SCOPED_TRACE(::testing::Message() << kCallNames[index] << " call " << at);
            Setup s(c);
            setUp(s);
            const Bytes old = s.folder.read("art/real");
            ConversionResult result;
            {
                InjectedCalls seam(s.pair);
                seam.arm(call, at, Strike::Fail);
                result = s.pair.convert();
            }
            EXPECT_TRUE(s.folder.exists(s.leftover));
            if (call == Call::Realpath || call == Call::Readlink) {
                EXPECT_EQ(s.pair.line(result),
                          s.pair.failedLine("cannot write " + s.pair.destination +
                                            " (Input/output error)"));
                EXPECT_EQ(s.folder.read("art/real"), old);
            } else {
                EXPECT_TRUE(result.ok()) << describeError(result.error);
                EXPECT_EQ(s.folder.read("art/real"), converted);
            }
        }
    }
}
#endif

#ifndef _WIN32  // a full disk on a tmpfs and a file-size limit, set up the Linux way
// ---------------------------------------------------------------------------
// A full disk and a file-size limit: the new file is cut short at many points.

// A conversion's result line and what it broke, as a child process reports them.
struct ChildReport {
    std::string line;
    std::string broken;
    std::string skipped;  // why the child could not set the case up
};

std::string encode(const ChildReport& report) {
    return report.skipped.empty() ? report.line + '\n' + report.broken : "SKIP " + report.skipped;
}

ChildReport decode(const std::string& text) {
    if (text.starts_with("SKIP ")) return {.line = "", .broken = "", .skipped = text.substr(5)};
    const auto newline = text.find('\n');
    if (newline == std::string::npos) return {.line = text, .broken = "no report", .skipped = ""};
    return {.line = text.substr(0, newline), .broken = text.substr(newline + 1), .skipped = ""};
}

// Converts the pair in the child and checks the invariant there.
ChildReport convertAndCheck(const StalePair& pair, const Bytes& converted) {
    const test::PairSnapshot before = pair.snapshot();
    const ConversionResult result = pair.convert();
    return {.line = pair.line(result),
            .broken = test::brokenInvariant(
                before, result.ok() ? Outcome::Converted : Outcome::Failed, converted),
            .skipped = ""};
}

constexpr std::int64_t kPage = 4096;

// In a child with a mount namespace of its own (so that the mount cannot
// outlive it), mounts a tmpfs on `folder`, writes the pair there, fills the
// disk up to `freeBytes` and converts.
std::string onSmallDisk(StalePair& pair, Counts counts, const Bytes& converted,
                        std::int64_t freeBytes) {
    return test::runInChild([&] {
        auto skip = [](const std::string& what) {
            return encode(
                {.line = "", .broken = "", .skipped = what + " (" + std::strerror(errno) + ")"});
        };
        if (::unshare(CLONE_NEWNS) != 0) return skip("cannot make a mount namespace");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return skip("cannot make the mounts private");
        const std::int64_t size = 64 * kPage + 4 * static_cast<std::int64_t>(converted.size());
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        if (::mount("tmpfs", pair.folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0)
            return skip("cannot mount a tmpfs");
        pair.write(counts, true);
        struct statvfs disk {};
        ::statvfs(pair.folder.path().c_str(), &disk);
        const auto available = static_cast<std::int64_t>(disk.f_bavail * disk.f_frsize);
        demo::writeFile(pair.folder.pathOf("filler"),
                        Bytes(static_cast<std::size_t>(available - freeBytes), 0));
        // The disk says it has room, as a share or a compressing file system
        // may where it has none: the write itself runs out.
        test::FakeSystemCalls fake;
        fake.calls().freeSpace = [](const char*) { return 1LL << 40; };
        return encode(convertAndCheck(pair, converted));
    });
}

// In a child whose files may not grow beyond `limit` bytes.
std::string underFileSizeLimit(StalePair& pair, Counts counts, const Bytes& converted,
                               std::int64_t limit) {
    pair.write(counts, true);
    return test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);  // let the write fail with EFBIG instead
        const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        return encode(convertAndCheck(pair, converted));
    });
}

// Counts of a sample whose destination spans a few pages.
Counts pagesOfSample(const KindDirection& c) {
    return test::countsForAtLeast(c, 3 * kPage);
}

class FullDisk : public ::testing::TestWithParam<KindDirection> {};

// The disk fills up a page at a time short of what the new file needs.
TEST_P(FullDisk, CutsTheNewFileShortAndLeavesTheOldOne) {
    const KindDirection c = GetParam();
    const Counts counts = pagesOfSample(c);
    const Bytes converted = convertedBytes(c, counts);
    ASSERT_GT(converted.size(), 2 * kPage);
    int cases = 0;
    for (std::int64_t freeBytes = 0; freeBytes < static_cast<std::int64_t>(converted.size());
         freeBytes += kPage) {
        SCOPED_TRACE(::testing::Message() << freeBytes << " bytes free");
        StalePair pair(c);
        const ChildReport report = decode(onSmallDisk(pair, counts, converted, freeBytes));
        if (!report.skipped.empty()) GTEST_SKIP() << "no small disk: " << report.skipped;
        EXPECT_EQ(report.line, pair.failedLine("error writing " + pair.named(pair.destination) +
                                               " (No space left on device)"));
        EXPECT_EQ(report.broken, "");
        ++cases;
        if (HasFailure()) return;
    }
    std::cout << test::caseName(c) << ": " << cases << " full disks\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullDisk, ::testing::ValuesIn(kindsUnderTest()), rowName);

class FileSizeLimit : public ::testing::TestWithParam<KindDirection> {};

// The limit stops the new file at every kind of place: before its first byte,
// inside the header and the palette, in the pixel data, one byte short.
TEST_P(FileSizeLimit, CutsTheNewFileShortAndLeavesTheOldOne) {
    const KindDirection c = GetParam();
    const Counts counts = pagesOfSample(c);
    const Bytes converted = convertedBytes(c, counts);
    const auto length = static_cast<std::int64_t>(converted.size());
    ASSERT_GT(length, 2 * kPage);
    for (std::int64_t limit :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{54}, std::int64_t{118}, std::int64_t{1078},
          kPage - 1, kPage, kPage + 1, length / 2, length - kPage, length - 1}) {
        SCOPED_TRACE(::testing::Message() << "limit " << limit);
        StalePair pair(c);
        const ChildReport report = decode(underFileSizeLimit(pair, counts, converted, limit));
        EXPECT_EQ(report.line, pair.failedLine("error writing " + pair.named(pair.destination) +
                                               " (File too large)"));
        EXPECT_EQ(report.broken, "");
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileSizeLimit, ::testing::ValuesIn(kindsUnderTest()), rowName);

#endif

}  // namespace
}  // namespace seamwell
