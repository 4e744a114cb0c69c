// The files a pass replaces are kept as versions, a pair edited on both sides
// is named, and an undo puts the last pass's files back.
#include <gtest/gtest.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

#include "kind_fixture.h"
#include "pair_state.h"
#include "platform/replacement.h"
#include "sync/pair_memory.h"
#include "sync/pair_names.h"
#include "sync/sync_pass.h"
#include "sync/undo.h"
#include "sync/versions.h"
#include "sync/worker_pool.h"
#include "test_folder.h"

namespace seamwell {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TestFolder;
using Lines = std::vector<std::string>;

constexpr test::KindDirection kBitmaps{GraphicsKind::MaskedBitmap, Direction::Engrout};
constexpr test::KindDirection kBitmapsBack{GraphicsKind::MaskedBitmap, Direction::Degrout};
constexpr std::int64_t kDate = 1700000000;

Bytes normalSample(std::uint32_t seed) {
    return test::kindSource(kBitmaps, test::sampleCounts(GraphicsKind::MaskedBitmap), seed);
}
Bytes groutedSample(std::uint32_t seed) {
    return test::kindSource(kBitmapsBack, test::sampleCounts(GraphicsKind::MaskedBitmap), seed);
}

std::string numbered(int index) {
    return numberedName('1', GraphicsKind::MaskedBitmap, index);
}

Lines runPass(const TestFolder& folder) {
    ResultLog log;
    PassOptions options;
    options.folder = folder.path();
    syncPass(log, options);
    return log.lines;
}

Lines runUndo(const TestFolder& folder, bool dryRun = false) {
    ResultLog log;
    undoLastPass(log, folder.path(), dryRun);
    return log.lines;
}

fs::path versionsOf(const TestFolder& folder) {
    return fs::path(folder.path()) / ".seamwell" / "versions";
}

// The kept versions of `name`, oldest first, by their bytes.
std::vector<Bytes> versionsOfFile(const TestFolder& folder, const std::string& name) {
    std::vector<std::string> names;
    if (fs::exists(versionsOf(folder)))
        for (const auto& entry : fs::directory_iterator(versionsOf(folder))) {
            VersionName version;
            if (readVersionName(entry.path().filename().string(), version) && version.file == name)
                names.push_back(entry.path().filename().string());
        }
    std::sort(names.begin(), names.end());
    std::vector<Bytes> kept;
    for (const std::string& n : names)
        kept.push_back(test::fileBytes((versionsOf(folder) / n).string()));
    return kept;
}

TEST(Versions, APairEditedOnBothSidesKeepsTheOlderEditAndSaysWhere) {
    TestFolder folder;
    const std::string normal = numbered(0), grouted = groutedName(normal);
    folder.write(normal, normalSample(1), kDate);
    ASSERT_EQ(runPass(folder), (Lines{"(en) " + normal, "Both versions are up to date."}));
    const Bytes groutedEdit = groutedSample(2);
    folder.write(grouted, groutedEdit, kDate + 100);
    folder.write(normal, normalSample(3), kDate + 200);

    const Lines lines = runPass(folder);
    ASSERT_EQ(lines.size(), 2u);
    const std::string start = "(en) " + normal + " (" + grouted +
                              " was edited too; that version is kept as .seamwell/versions/" +
                              grouted + ".v";
    EXPECT_TRUE(lines[0].starts_with(start)) << lines[0];
    const std::string kept = lines[0].substr(lines[0].find(".seamwell/versions/"));
    EXPECT_EQ(test::fileBytes(folder.pathOf(kept.substr(0, kept.size() - 1))), groutedEdit);
}

TEST(Versions, EveryReplacedFileIsKeptAndOnlyTheNewestTenStay) {
    TestFolder folder;
    const std::string normal = numbered(0), grouted = groutedName(normal);
    folder.write(normal, normalSample(100), kDate);
    runPass(folder);
    std::vector<Bytes> replaced;
    for (int pass = 1; pass <= 12; ++pass) {
        replaced.push_back(test::fileBytes(folder.pathOf(grouted)));
        // The wrong file made newer: the other one is still recoverable.
        folder.write(normal, normalSample(100 + static_cast<std::uint32_t>(pass)), kDate + pass);
        ASSERT_EQ(runPass(folder), (Lines{"(en) " + normal, "Both versions are up to date."}));
    }
    const std::vector<Bytes> kept = versionsOfFile(folder, grouted);
    EXPECT_EQ(kept, std::vector<Bytes>(replaced.end() - 10, replaced.end()));
    EXPECT_FALSE(fs::exists(folder.pathOf(".seamwell-")));
}

// Fifteen pairs of which the last pass converted every one: ten replaced a
// destination, five created one.
struct FifteenConverted {
    TestFolder folder;
    std::vector<test::PairSnapshot> before;

    FifteenConverted() {
        for (int i = 0; i < 15; ++i) {
            folder.write(numbered(i), normalSample(static_cast<std::uint32_t>(i)), kDate + i);
            if (i < 10)
                folder.write(groutedName(numbered(i)),
                             groutedSample(static_cast<std::uint32_t>(50 + i)), kDate - 1000);
            before.push_back(
                test::snapshotPair(folder.path(), numbered(i), groutedName(numbered(i))));
        }
        runPass(folder);
    }
};

TEST(Undo, PutsBackEveryFileOfTheLastPassByteForByteWithItsDate) {
    FifteenConverted pass;
    const Lines preview = runUndo(pass.folder, true);
    ASSERT_EQ(preview.size(), 16u);
    EXPECT_EQ(preview.back(), "15 files would be undone.");
    EXPECT_TRUE(preview[0].starts_with("would restore " + groutedName(numbered(0)) + " from "));
    EXPECT_TRUE(preview[10].starts_with("would remove " + groutedName(numbered(10)) + " (kept as"));

    const Lines lines = runUndo(pass.folder);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.back(), "15 files undone.");
    for (int i = 0; i < 15; ++i) {
        const test::PairSnapshot now =
            test::snapshotPair(pass.folder.path(), numbered(i), groutedName(numbered(i)));
        EXPECT_EQ(now.destination, pass.before[static_cast<std::size_t>(i)].destination) << i;
        EXPECT_EQ(now.destinationExisted, i < 10) << i;
        if (i < 10) {
            EXPECT_EQ(pass.folder.modified(groutedName(numbered(i))), kDate - 1000);
        }
    }
    EXPECT_EQ(runUndo(pass.folder), (Lines{"Nothing to undo."}));
}

TEST(Undo, LeavesAFileEditedSinceAsItIsAndRestoresTheOthers) {
    FifteenConverted pass;
    const std::string edited = groutedName(numbered(3));
    pass.folder.write(edited, {'e', 'd', 'i', 't'}, kDate + 500);
    const Lines lines = runUndo(pass.folder);
    EXPECT_EQ(lines[3], edited + " failed: it was changed since the last pass; left as it is");
    EXPECT_EQ(lines.back(), "14 files undone. 1 file could not be undone.");
    EXPECT_EQ(test::fileBytes(pass.folder.pathOf(edited)), (Bytes{'e', 'd', 'i', 't'}));
    EXPECT_EQ(test::fileBytes(pass.folder.pathOf(groutedName(numbered(4)))),
              pass.before[4].destination);
}

#ifndef _WIN32
// The user another user's files are planted as, when the test runs as root.
constexpr uid_t kOtherUser = 65534;

// Gives `path` (not where a link leads) to `owner` with `mode`, as root; as
// anyone else, only the mode.
void plant(const std::string& path, uid_t owner, mode_t mode) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
    }
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

// A record line for `name` in the state `path` is in now.
std::string recordLine(bool created, const std::string& name, const std::string& path,
                       const std::string& kept = {}) {
    const FileState s = fileState(path);
    return std::string(created ? "C " : "R ") + std::to_string(s.inode) + " " +
           std::to_string(s.size) + " " + std::to_string(s.modifiedNs) + " " +
           std::to_string(s.changedNs) + " " + name + (created ? "" : "\t" + kept) + "\n";
}

// A folder of another user's (the folder's owner's) with one pair's file and
// its working folder, beside a folder of root's holding a root-only file of
// the same name: an undo of a record planted there must touch neither file
// and read nothing from outside.
struct PlantedUndo {
    TestFolder folder, outside;
    const std::string name = "1TIL0000.BMP";
    const std::string version = name + ".v20261225-130501-1-000001@h";
    std::string out;  // the outside folder as seen from the folder

    PlantedUndo() {
        out = "../" + fs::path(outside.path()).filename().string();
        outside.write(name, {'s', 'e', 'c', 'r', 'e', 't'});
        plant(outside.pathOf(name), 0, 0600);
        folder.write(name, {'m', 'i', 'n', 'e'});
        fs::create_directories(versionsOf(folder));
        folder.write(".seamwell/versions/" + version, {'p', 'l', 'a', 'n', 't'});
        for (const char* p : {"", ".seamwell", ".seamwell/versions"})
            plant(folder.pathOf(p), kOtherUser, 0755);
        plant(folder.pathOf(name), kOtherUser, 0644);
        plant(folder.pathOf(".seamwell/versions/" + version), kOtherUser, 0644);
    }
    // The folder the old file of a name out of the folder would be kept in
    // (the same way out, from the versions folder).
    void keepWayOut() const { fs::create_directory(folder.pathOf(".seamwell/" + out.substr(3))); }
    // The entry of the pair's file replaced, its version given to `owner` with `mode`.
    std::string replacedBy(uid_t owner, mode_t mode) const {
        plant(folder.pathOf(".seamwell/versions/" + version), owner, mode);
        record(recordLine(false, name, folder.pathOf(name), version));
        return name;
    }
    void record(const std::string& line) const {
        folder.write(".seamwell/last-pass", {});
        std::ofstream(folder.pathOf(".seamwell/last-pass")) << "seamwell last pass 1\n" << line;
        plant(folder.pathOf(".seamwell/last-pass"), kOtherUser, 0644);
    }
};

// Each planted entry: what it does to the folder, and the line it gets.
struct PlantedEntry {
    const char* what;
    std::function<std::string(PlantedUndo&)> plantEntry;  // returns the entry's name
    std::string reason;
};

TEST(Undo, APlantedEntryTouchesNothingOutsideItsFolderNorRevealsAFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's files";
    const std::vector<PlantedEntry> entries = {
        {"a name out of the folder",
         [](PlantedUndo& u) {
             const std::string name = u.out + "/" + u.name;
             u.keepWayOut();
             u.record(recordLine(false, name, u.outside.pathOf(u.name), u.version));
             return name;
         },
         "it is not a pair's file in this folder"},
        {"a created name out of the folder",
         [](PlantedUndo& u) {
             const std::string name = u.out + "/" + u.name;
             u.keepWayOut();
             u.record(recordLine(true, name, u.outside.pathOf(u.name)));
             return name;
         },
         "it is not a pair's file in this folder"},
        {"a version out of the versions folder",
         [](PlantedUndo& u) {
             const std::string kept = "../../" + u.out + "/" + u.name;
             u.record(recordLine(false, u.name, u.folder.pathOf(u.name), kept));
             return u.name;
         },
         "its old version .seamwell/versions/../../OUT/1TIL0000.BMP is not a version of it"},
        {"a version through a link to outside",
         [](PlantedUndo& u) {
             const std::string linkName = u.name + ".v20261225-130501-1-000001@link";
             const std::string link = u.folder.pathOf(".seamwell/versions/" + linkName);
             fs::create_directory_symlink(u.outside.path(), link);
             plant(link, kOtherUser, 0);
             u.record(recordLine(false, u.name, u.folder.pathOf(u.name), linkName + "/" + u.name));
             return u.name;
         },
         "its old version .seamwell/versions/1TIL0000.BMP.v20261225-130501-1-000001@link/"
         "1TIL0000.BMP is not a version of it"},
        {"a version of a third user's", [](PlantedUndo& u) { return u.replacedBy(12345, 0644); },
         "its old version .seamwell/versions/1TIL0000.BMP.v20261225-130501-1-000001@h belongs to "
         "another user"},
        {"a root-only version", [](PlantedUndo& u) { return u.replacedBy(0, 0600); },
         "its old version .seamwell/versions/1TIL0000.BMP.v20261225-130501-1-000001@h would be "
         "readable by users who may not read it now"},
    };
    for (const PlantedEntry& entry : entries) {
        PlantedUndo undo;
        const std::string name = entry.plantEntry(undo);
        std::string reason = entry.reason;
        if (const auto at = reason.find("OUT"); at != std::string::npos)
            reason.replace(at, 3, undo.out);
        EXPECT_EQ(runUndo(undo.folder), (Lines{name + " failed: " + reason + "; left as it is",
                                               "0 files undone. 1 file could not be undone."}))
            << entry.what;
        EXPECT_EQ(undo.outside.read(undo.name), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}))
            << entry.what;
        EXPECT_EQ(undo.folder.read(undo.name), (Bytes{'m', 'i', 'n', 'e'})) << entry.what;
    }
}
#endif

#ifndef _WIN32
// The destination whose swap ends the pass's process, as a kill would.
std::string killedAtSwapOf;
int killAtTheSwap(const char* from, const char* to) {
    if (std::string(to).ends_with("/" + killedAtSwapOf)) ::_exit(9);
    return realSystemCalls().renameExchange(from, to);
}

// A pass killed among the swaps of a batch: the record already holds every
// file of the batch, so an undo takes back each one that was replaced, and
// says which it could not.
TEST(Undo, AfterAPassKilledAmongItsSwapsTakesBackEveryFileItReplaced) {
    TestFolder folder;
    std::vector<Bytes> old;
    for (int i = 0; i < 4; ++i) {
        folder.write(numbered(i), normalSample(static_cast<std::uint32_t>(i)), kDate + i);
        old.push_back(groutedSample(static_cast<std::uint32_t>(60 + i)));
        folder.write(groutedName(numbered(i)), old.back(), kDate - 1000);
    }
    // Batches of one pair, then two: the kill comes at the second pair of the second.
    killedAtSwapOf = groutedName(numbered(2));
    const std::string ended = test::runInChild([&] {
        test::FakeSystemCalls fake;
        fake.calls().renameExchange = killAtTheSwap;
        ResultLog log;
        PassOptions options;
        options.folder = folder.path();
        options.workers = 1;
        syncPass(log, options);
        return std::string("not killed");
    });
    ASSERT_EQ(ended, "child failed");
    ASSERT_NE(test::fileBytes(folder.pathOf(groutedName(numbered(1)))), old[1]);

    const Lines lines = runUndo(folder);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("restored " + groutedName(numbered(0)) + " from "))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("restored " + groutedName(numbered(1)) + " from "))
        << lines[1];
    EXPECT_EQ(lines[2],
              groutedName(numbered(2)) +
                  " failed: it is not the file the last pass wrote (that pass was stopped "
                  "before it replaced it, or it was changed since); left as it is");
    EXPECT_EQ(lines[3], "2 files undone. 1 file could not be undone.");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::fileBytes(folder.pathOf(groutedName(numbered(i)))),
                  old[static_cast<std::size_t>(i)])
            << i;
}
#endif

// Two passes over one folder at once: every replaced file is kept once,
// under a name of its own, and the memory is still whole afterwards. (Where
// the system cannot swap two files, the second pass may take the first one's
// converted file for the old one: kept too, as a version of the same bytes.)
TEST(Versions, TwoPassesAtOnceKeepEveryReplacedFileOnce) {
    TestFolder folder;
    std::vector<Bytes> old;
    for (int i = 0; i < 15; ++i) {
        folder.write(numbered(i), normalSample(static_cast<std::uint32_t>(i)), kDate);
        old.push_back(groutedSample(static_cast<std::uint32_t>(40 + i)));
        folder.write(groutedName(numbered(i)), old.back(), kDate - 100);
    }
    std::thread other([&] { runPass(folder); });
    runPass(folder);
    other.join();
    for (int i = 0; i < 15; ++i) {
        const std::string grouted = groutedName(numbered(i));
        const Bytes converted = test::fileBytes(folder.pathOf(grouted));
        std::vector<Bytes> kept = versionsOfFile(folder, grouted);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), old[static_cast<std::size_t>(i)]), 1) << i;
        std::erase(kept, old[static_cast<std::size_t>(i)]);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), converted), kept.size()) << i;
    }
    EXPECT_EQ(runPass(folder), (Lines{"Both versions are up to date."}));
    EXPECT_EQ(readPairMemory(folder.path()).files.size(), 30u);
}

// A versions folder the pass cannot use: the pair is not converted.
TEST(Versions, AVersionsFolderThatIsAFileOrALinkStopsThePairUntouched) {
#ifdef _WIN32
    const std::vector<bool> links = {false};  // links need a privilege there
#else
    const std::vector<bool> links = {false, true};
#endif
    for (const bool link : links) {
        TestFolder folder, elsewhere;
        const std::string normal = numbered(0), grouted = groutedName(normal);
        folder.write(normal, normalSample(1), kDate);
        folder.write(grouted, {'o', 'l', 'd'}, kDate - 10);
        fs::create_directory(folder.pathOf(".seamwell"));
        if (link)
            fs::create_directory_symlink(elsewhere.path(), folder.pathOf(".seamwell/versions"));
        else
            folder.write(".seamwell/versions", {'x'});
        EXPECT_EQ(runPass(folder),
                  (Lines{"(en) " + normal + " failed: cannot keep the old " + grouted +
                             " in .seamwell/versions; it was left as it is (Not a directory)",
                         ".seamwell/versions is a link or no folder: remove it, and the next pass "
                         "makes it anew",
                         "1 file could not be synced."}))
            << link;
        EXPECT_EQ(test::fileBytes(folder.pathOf(grouted)), (Bytes{'o', 'l', 'd'}));
        EXPECT_TRUE(elsewhere.names().empty());
    }
}

#ifndef _WIN32
// A work file that is a link (planted where others may write) is never
// written through: the file it leads to stays as it is. A record that cannot
// be written is said, and the pass fails.
TEST(Versions, AWorkFileThatIsALinkIsNeitherReadNorWritten) {
    for (const char* work : {".seamwell/pairs", ".seamwell/last-pass"}) {
        TestFolder folder, elsewhere;
        const std::string normal = numbered(0);
        folder.write(normal, normalSample(1), kDate);
        folder.write(groutedName(normal), {'o', 'l', 'd'}, kDate - 10);
        elsewhere.write("target", {'F', ' ', '1'});
        fs::create_directory(folder.pathOf(".seamwell"));
        fs::create_symlink(elsewhere.pathOf("target"), folder.pathOf(work));
        const bool record = std::string(work) == ".seamwell/last-pass";
        ResultLog log;
        const PassSummary summary = syncPass(log, {.folder = folder.path()});
        Lines expected{"(en) " + normal, "Both versions are up to date."};
        if (record) expected.insert(expected.begin() + 1, recordLostLine());
        EXPECT_EQ(log.lines, expected) << work;
        EXPECT_EQ(summary.recordLost, record) << work;
        EXPECT_EQ(test::fileBytes(elsewhere.pathOf("target")), (Bytes{'F', ' ', '1'})) << work;
        EXPECT_TRUE(fs::is_symlink(folder.pathOf(work))) << work;
    }
}
#endif

#ifndef _WIN32
// A working folder that is a link, another user's, or open to every user's
// writes: the pass keeps no version there, reads and writes nothing in it,
// and says in one line which folder is wrong. (The folder the pass works in
// is root's; another user may write in it, as in a shared folder.)
struct PlantedWorkFolder {
    const char* what;
    void (*plantIn)(const TestFolder& folder, const TestFolder& elsewhere);
    std::string line;
};

TEST(Versions, AWorkingFolderNotTheProgramsOwnIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's folders";
    const std::vector<PlantedWorkFolder> rows = {
        {"a link to another folder",
         [](const TestFolder& folder, const TestFolder& elsewhere) {
             fs::create_directory_symlink(elsewhere.path(), folder.pathOf(".seamwell"));
         },
         ".seamwell is a link or no folder: remove it, and the next pass makes it anew"},
        {"another user's",
         [](const TestFolder& folder, const TestFolder&) {
             fs::create_directories(versionsOf(folder));
             plant(folder.pathOf(".seamwell"), kOtherUser, 0700);
         },
         ".seamwell belongs to another user: remove it, or give it to the folder's owner"},
        {"another user's, turning versions off",
         [](const TestFolder& folder, const TestFolder&) {
             fs::create_directories(versionsOf(folder));
             folder.write(".seamwell/no-versions", {});
             plant(folder.pathOf(".seamwell"), kOtherUser, 0700);
         },
         ".seamwell belongs to another user: remove it, or give it to the folder's owner"},
        {"versions of another user's",
         [](const TestFolder& folder, const TestFolder&) {
             fs::create_directories(versionsOf(folder));
             plant(versionsOf(folder).string(), kOtherUser, 0700);
         },
         ".seamwell/versions belongs to another user: remove it, or give it to the folder's "
         "owner"},
        {"open to every user",
         [](const TestFolder& folder, const TestFolder&) {
             fs::create_directories(versionsOf(folder));
             plant(folder.pathOf(".seamwell"), 0, 0777);
         },
         ".seamwell may be written by every user: take that right away (chmod o-w .seamwell) or "
         "remove it"},
    };
    for (const PlantedWorkFolder& row : rows) {
        TestFolder folder, elsewhere;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        const std::string normal = numbered(0), grouted = groutedName(normal);
        const std::string created = numbered(1);
        folder.write(normal, normalSample(1), kDate);
        folder.write(grouted, {'o', 'l', 'd'}, kDate - 10);
        folder.write(created, normalSample(2), kDate);
        fs::create_directory(elsewhere.pathOf("versions"));
        elsewhere.write("pairs", {});
        row.plantIn(folder, elsewhere);
        const auto inElsewhere = test::namesIn(elsewhere.path());
        const Lines lines = runPass(folder);
        EXPECT_TRUE(lines.front().starts_with("(en) " + normal + " failed: cannot keep the old " +
                                              grouted +
                                              " in .seamwell/versions; it was left as it is"))
            << row.what << ": " << lines.front();
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), row.line) != lines.end())
            << row.what << ": " << testing::PrintToString(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), 1) << row.what;
        EXPECT_EQ(test::fileBytes(folder.pathOf(grouted)), (Bytes{'o', 'l', 'd'})) << row.what;
        EXPECT_EQ(test::namesIn(elsewhere.path()), inElsewhere) << row.what;
        EXPECT_TRUE(test::namesIn(folder.pathOf(".seamwell/versions")).empty()) << row.what;
        // Only the versions folder wrong, the record of the file created still has its place.
        const bool onlyVersions = row.line.starts_with(".seamwell/versions");
        EXPECT_EQ(fs::exists(folder.pathOf(".seamwell/last-pass")), onlyVersions) << row.what;
        EXPECT_FALSE(fs::exists(elsewhere.pathOf("last-pass"))) << row.what;
        EXPECT_EQ(fs::file_size(elsewhere.pathOf("pairs")), 0u) << row.what;
    }
}
#endif

#ifndef _WIN32
TEST(Undo, AWorkingFolderOfAnotherUserIsNotReadAndNothingIsUndone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's folder";
    FifteenConverted pass;
    plant(pass.folder.pathOf(".seamwell"), kOtherUser, 0700);
    EXPECT_EQ(runUndo(pass.folder),
              (Lines{"Nothing undone: .seamwell belongs to another user: remove it, or give it to "
                     "the folder's owner."}));
    EXPECT_NE(test::fileBytes(pass.folder.pathOf(groutedName(numbered(0)))),
              pass.before[0].destination);
}
#endif

// A disk too full for the record: the files are converted, and the pass
// says that an undo could not take them back, and fails.
int noRoomInTheWorkFolder(const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0 && std::string(path).find("/.seamwell/") != std::string::npos) {
        errno = ENOSPC;
        return -1;
    }
    return realSystemCalls().open(path, flags, mode);
}

TEST(Versions, ARecordWithNoRoomOnTheDiskIsSaidAndFailsThePass) {
    TestFolder folder;
    const std::string normal = numbered(0), created = numbered(1);
    folder.write(normal, normalSample(1), kDate);
    folder.write(groutedName(normal), {'o', 'l', 'd'}, kDate - 10);
    folder.write(created, normalSample(2), kDate);
    ResultLog log;
    PassSummary summary;
    {
        test::FakeSystemCalls fake;
        fake.calls().open = noRoomInTheWorkFolder;
        summary = syncPass(log, {.folder = folder.path()});
    }
    EXPECT_EQ(log.lines, (Lines{"(en) " + normal, "(en) " + created, recordLostLine(),
                                "Both versions are up to date."}));
    EXPECT_TRUE(summary.recordLost);
    EXPECT_EQ(versionsOfFile(folder, groutedName(normal)), (std::vector<Bytes>{{'o', 'l', 'd'}}));
}

// What a pass never writes in its memory is dropped by the next one that
// saves it: lines of other names, and lines that are no entries at all. A
// pass adds to the memory; it writes it anew once it holds many more lines
// than the folder has files, as this much junk makes it.
TEST(Versions, JunkInTheMemoryIsDroppedByTheNextPass) {
    TestFolder folder;
    const std::string normal = numbered(0);
    folder.write(normal, normalSample(1), kDate);
    runPass(folder);
    {
        std::ofstream memory(folder.pathOf(".seamwell/pairs"), std::ios::app | std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            memory << "F 1 2 3 4 junk" << i << "\nnot an entry " << i << "\n";
    }
    folder.write(normal, normalSample(2), kDate + 10);
    EXPECT_EQ(runPass(folder), (Lines{"(en) " + normal, "Both versions are up to date."}));
    const Bytes memory = test::fileBytes(folder.pathOf(".seamwell/pairs"));
    const std::string text(memory.begin(), memory.end());
    EXPECT_EQ(text.find("junk"), std::string::npos);
    EXPECT_EQ(text.find("not an entry"), std::string::npos);
    EXPECT_EQ(readPairMemory(folder.path()).files.size(), 2u);
}

// A work file larger than any pass writes is not read: the pass says so and
// writes its memory anew; an undo says so and undoes nothing.
TEST(Versions, AWorkFileLargerThanAnyPassWritesIsNotRead) {
    for (const bool record : {false, true}) {
        FifteenConverted pass;
        const std::string name = record ? kPassRecordName : kPairMemoryName;
        fs::resize_file(pass.folder.pathOf(name), kLargestWorkFile + 1);
        if (record) {
            EXPECT_EQ(runUndo(pass.folder),
                      (Lines{"Nothing undone: " + workFileTooLargeLine(kPassRecordName) +
                             "; remove it."}));
            continue;
        }
        EXPECT_EQ(runPass(pass.folder),
                  (Lines{workFileTooLargeLine(kPairMemoryName) + "; this pass writes it anew",
                         "Both versions are up to date."}));
        EXPECT_LT(fs::file_size(pass.folder.pathOf(name)), 4096u);
    }
}

// A record of many entries for one file gets one line for it.
TEST(Undo, PrintsOneLineForEachFileHoweverOftenTheRecordNamesIt) {
    FifteenConverted pass;
    const Bytes record = test::fileBytes(pass.folder.pathOf(kPassRecordName));
    const std::string text(record.begin(), record.end());
    // The first entry, after the heading line, with its line feed.
    const std::size_t start = text.find('\n') + 1;
    const std::string first = text.substr(start, text.find('\n', start) + 1 - start);
    {
        std::ofstream out(pass.folder.pathOf(kPassRecordName), std::ios::app | std::ios::binary);
        for (int i = 0; i < 1000; ++i) out << first;
    }
    const Lines lines = runUndo(pass.folder);
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.back(), "15 files undone.");
}

TEST(Versions, TurnedOffForAFolderTheReplacedFileGoesAsBefore) {
    TestFolder folder;
    const std::string normal = numbered(0), grouted = groutedName(normal);
    folder.write(normal, normalSample(1), kDate);
    folder.write(grouted, {'o', 'l', 'd'}, kDate - 10);
    fs::create_directory(folder.pathOf(".seamwell"));
    folder.write(".seamwell/no-versions", {});
    EXPECT_EQ(runPass(folder), (Lines{"(en) " + normal, "Both versions are up to date."}));
    EXPECT_TRUE(versionsOfFile(folder, grouted).empty());
}

// A pass killed right after its swap leaves the old file under the
// temporary name: the next pass keeps it as a version instead of removing it.
TEST(Versions, ALeftoverOfAnEndedPassIsKeptNotRemoved) {
    TestFolder folder;
    const std::string normal = numbered(0);
    folder.write(normal, normalSample(1), kDate);
    const std::string leftover = ".seamwell-" + hostTag() + "-999999999-0.tmp";
    folder.write(leftover, {'o', 'l', 'd'});
    runPass(folder);
    EXPECT_FALSE(fs::exists(folder.pathOf(leftover)));
    EXPECT_EQ(versionsOfFile(folder, leftover), (std::vector<Bytes>{{'o', 'l', 'd'}}));
}

// The record is a log of passes: what is read back is the last pass whose
// entries are not all taken back; a record of the older layout, one pass
// under a heading, reads as that pass.
struct RecordRow {
    const char* what;
    std::string text;
    std::vector<std::string> names;  // of the entries read, in order
};

std::ostream& operator<<(std::ostream& out, const RecordRow& row) {
    return out << row.what;
}

class RecordLayouts : public ::testing::TestWithParam<RecordRow> {};

TEST_P(RecordLayouts, ReadBackTheLastPassThatStands) {
    TestFolder folder;
    fs::create_directory(folder.pathOf(".seamwell"));
    folder.write(kPassRecordName, Bytes(GetParam().text.begin(), GetParam().text.end()));
    std::vector<std::string> names;
    for (const PassChange& change : readPassRecord(folder.path()).changes)
        names.push_back(change.name);
    EXPECT_EQ(names, GetParam().names);
}

const std::string kOlderRecord =
    "seamwell last pass 1\nR 1 2 3 4 A.BMP\tA.BMP.v1\nC 1 2 3 4 B.BMP\n";

INSTANTIATE_TEST_SUITE_P(
    Versions, RecordLayouts,
    ::testing::Values(
        RecordRow{"the older layout", kOlderRecord, {"A.BMP", "B.BMP"}},
        RecordRow{"a pass added", kOlderRecord + "P .v2\nC 5 6 7 8 C.BMP\n", {"C.BMP"}},
        RecordRow{"its one entry taken back",
                  kOlderRecord + "P .v2\nc 5 6 7 8 C.BMP\n- C.BMP\n",
                  {"A.BMP", "B.BMP"}},
        RecordRow{"taken back, then made",
                  kOlderRecord + "P .v2\nc 5 6 7 8 C.BMP\n- C.BMP\nC 5 6 7 9 C.BMP\n",
                  {"C.BMP"}},
        // A pass takes back only its own entries.
        RecordRow{"an earlier pass's name taken back",
                  kOlderRecord + "P .v2\n- A.BMP\n",
                  {"A.BMP", "B.BMP"}},
        RecordRow{"a pass of junk",
                  kOlderRecord + "P .v2\nnot an entry\nC 1 2 C.BMP\n",
                  {"A.BMP", "B.BMP"}},
        RecordRow{"two passes added",
                  kOlderRecord + "P .v2\nC 5 6 7 8 C.BMP\nP .v3\nR 5 6 7 8 D.BMP\tD.BMP.v3\n",
                  {"D.BMP"}}),
    [](const ::testing::TestParamInfo<RecordRow>& row) {
        std::string name;
        for (const char c : std::string(row.param.what))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// A pass that asks the memory of a few names searches the text for them;
// one that asks of many reads every line: both take each name's last entry.
TEST(Versions, TheMemoryOfAFewNamesIsTheMemoryOfManyForThem) {
    const std::string a = numbered(5), b = groutedName(numbered(5)), c = numbered(6);
    const std::vector<std::string> texts = {
        "seamwell pairs 1\nF 1 2 3 4 " + a + "\nF 5 6 7 8 " + b + "\nF 9 9 9 9 " + a + "\n",
        // A line that ends with the name but is no entry is passed over.
        "F 1 2 3 4 " + a + "\nnot an entry " + a + "\nF 5 6 " + a + "\n",
        // The last line cut short by a pass killed while adding it.
        "F 1 2 3 4 " + a + "\nF 5 6 7 8 " + c,
        // One name ending another's.
        "F 1 2 3 4 " + b + "\n",
        "",
    };
    std::unordered_set<std::string> few = {a, b, c};
    std::unordered_set<std::string> many = few;
    for (int i = 100; i < 120; ++i) many.insert(numbered(i));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TestFolder folder;
        fs::create_directory(folder.pathOf(".seamwell"));
        folder.write(kPairMemoryName, Bytes(text.begin(), text.end()));
        const PairMemory searched = readPairMemory(folder.path(), &few);
        const PairMemory read = readPairMemory(folder.path(), &many);
        const PairMemory whole = readPairMemory(folder.path());
        for (const std::string& name : few) {
            EXPECT_EQ(searched.files.contains(name), whole.files.contains(name)) << name;
            EXPECT_EQ(read.files.contains(name), whole.files.contains(name)) << name;
            if (!whole.files.contains(name)) continue;
            EXPECT_EQ(searched.files.at(name), whole.files.at(name)) << name;
            EXPECT_EQ(read.files.at(name), whole.files.at(name)) << name;
        }
    }
}

// A pass that converts one file adds to the memory and the record what it
// learnt and did, and writes neither anew: what was there stays as it was.
// The undo takes back that pass alone.
TEST(Versions, AOneFilePassAddsToTheWorkFilesAndIsUndoneAlone) {
    FifteenConverted pass;
    const Bytes memory = test::fileBytes(pass.folder.pathOf(kPairMemoryName));
    const Bytes record = test::fileBytes(pass.folder.pathOf(kPassRecordName));
    pass.folder.write(numbered(3), normalSample(99), kDate + 100);
    ASSERT_EQ(runPass(pass.folder),
              (Lines{"(en) " + numbered(3), "Both versions are up to date."}));
    const Bytes memoryAfter = test::fileBytes(pass.folder.pathOf(kPairMemoryName));
    const Bytes recordAfter = test::fileBytes(pass.folder.pathOf(kPassRecordName));
    ASSERT_GT(memoryAfter.size(), memory.size());
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), memoryAfter.begin()));
    EXPECT_LT(memoryAfter.size() - memory.size(), 512u);
    ASSERT_GT(recordAfter.size(), record.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), recordAfter.begin()));
    EXPECT_LT(recordAfter.size() - record.size(), 512u);
    const Lines undone = runUndo(pass.folder);
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.back(), "1 file undone.");
}

// A record grown large is written anew by the pass that makes it so, with
// that pass's entries alone.
TEST(Versions, ARecordGrownLargeIsWrittenAnewWithTheLastPass) {
    FifteenConverted pass;
    {
        std::ofstream record(pass.folder.pathOf(kPassRecordName), std::ios::app | std::ios::binary);
        const std::string filler(1023, 'x');
        for (std::int64_t written = 0; written <= kRecordRewriteBytes; written += 1024)
            record << filler << "\n";
    }
    pass.folder.write(numbered(3), normalSample(99), kDate + 100);
    ASSERT_EQ(runPass(pass.folder),
              (Lines{"(en) " + numbered(3), "Both versions are up to date."}));
    EXPECT_LT(fs::file_size(pass.folder.pathOf(kPassRecordName)), 4096u);
    const PassRecord record = readPassRecord(pass.folder.path());
    ASSERT_EQ(record.changes.size(), 1u);
    EXPECT_EQ(record.changes[0].name, groutedName(numbered(3)));
    EXPECT_FALSE(record.changes[0].planned);
}

int noSecondNames(const char*, const char*) {
    errno = EPERM;
    return -1;
}

// On a file system that gives a file no second name, the old file is moved
// into the versions folder as it was before hard links were used.
TEST(Versions, WithoutSecondNamesTheOldFileIsMovedIntoTheVersions) {
    TestFolder folder;
    const std::string normal = numbered(0), grouted = groutedName(normal);
    folder.write(normal, normalSample(1), kDate);
    folder.write(grouted, {'o', 'l', 'd'}, kDate - 10);
    {
        test::FakeSystemCalls fake;
        fake.calls().link = noSecondNames;
        EXPECT_EQ(runPass(folder), (Lines{"(en) " + normal, "Both versions are up to date."}));
    }
    EXPECT_EQ(versionsOfFile(folder, grouted), (std::vector<Bytes>{{'o', 'l', 'd'}}));
    for (const std::string& name : folder.names()) EXPECT_FALSE(test::isTemporaryName(name));
}

int flushFails(const char*) {
    errno = EIO;
    return -1;
}

// Where the one flush of a batch's new files fails, one of their writes did:
// none of them takes its place, and the next pass converts them all.
TEST(Versions, ABatchWhoseFlushFailsReplacesNothing) {
    if (!fileSystemsFlushWhole())
        GTEST_SKIP() << "this system flushes each new file on its own, not a batch's at once";
    TestFolder folder;
    std::vector<Bytes> old;
    for (int i = 0; i < 4; ++i) {
        folder.write(numbered(i), normalSample(static_cast<std::uint32_t>(i)), kDate);
        old.push_back(groutedSample(static_cast<std::uint32_t>(10 + i)));
        folder.write(groutedName(numbered(i)), old.back(), kDate - 10);
    }
    {
        test::FakeSystemCalls fake;
        fake.calls().syncFileSystem = flushFails;
        const Lines lines = runPass(folder);
        ASSERT_EQ(lines.size(), 5u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(lines[static_cast<std::size_t>(i)].find("Input/output error") !=
                        std::string::npos)
                << lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(test::fileBytes(folder.pathOf(groutedName(numbered(i)))),
                      old[static_cast<std::size_t>(i)]);
        }
    }
    for (const std::string& name : folder.names()) EXPECT_FALSE(test::isTemporaryName(name));
    EXPECT_EQ(runPass(folder).size(), 5u);
    EXPECT_EQ(runPass(folder), Lines{"Both versions are up to date."});
}

// Which versions a clean-up lets go, by host and age: another host's recent
// versions stay even beyond the count, as its last pass may be undone.
// `current` is the stamp of the pass that cleans up.
std::vector<std::pair<std::string, bool>> cleanUpRows(const std::string& current) {
    const std::string self = hostTag();
    return {
        {"A.BMP.v20261201-120000-1-000001@" + self, false},  // over the count: goes
        {"A.BMP.v20261224-120000-1-000002@" + self, true},
        {"A.BMP" + current, true},
        {"A.BMP.v20261201-110000-1-000001@otherhost", false},  // old enough to go
        {"A.BMP.v20261224-110000-1-000001@otherhost", true},   // recent: stays
        {"B.BMP.v20261101-120000-1-000001@" + self, true},     // B keeps its two
        {"notes.txt", true},                                   // not a version
    };
}
const FileTimestamp kCleanUpNow = FileTimestamp{1798200000} * kNanosecondsPerSecond;

TEST(Versions, CleanUpGoesOldestFirstAndSparesOtherHostsRecentVersions) {
    TestFolder folder;
    const std::string current = ".v20261225-120000-1-000009@" + hostTag();
    const auto rows = cleanUpRows(current);
    for (const auto& [name, stays] : rows) folder.write(name, {'v'});
    cleanUpVersions(folder.path(), current, {.perFile = 2, .totalBytes = 1000}, kCleanUpNow);
    for (const auto& [name, stays] : rows)
        EXPECT_EQ(fs::exists(folder.pathOf(name)), stays) << name;
    // Over the size, the oldest removable go; never the current pass's.
    cleanUpVersions(folder.path(), current, {.perFile = 2, .totalBytes = 0}, kCleanUpNow);
    EXPECT_TRUE(fs::exists(folder.pathOf("A.BMP" + current)));
    EXPECT_FALSE(fs::exists(folder.pathOf("B.BMP.v20261101-120000-1-000001@" + hostTag())));
    EXPECT_TRUE(fs::exists(folder.pathOf("A.BMP.v20261224-110000-1-000001@otherhost")));
}

// The clean-up made while a pass runs lets the same versions go, the pass's
// own new version counted, whether the pass keeps it before the folder has
// been looked at or after.
TEST(Versions, CleanUpDuringAPassLetsTheSameVersionsGo) {
    const std::string current = ".v20261225-120000-1-000009@" + hostTag();
    const std::string fresh = "A.BMP" + current;
    for (const bool keptBeforeTheLook : {true, false}) {
        TestFolder folder;
        const auto rows = cleanUpRows(current);
        for (const auto& [name, stays] : rows)
            if (name != fresh || keptBeforeTheLook) folder.write(name, {'v'});
        WorkerPool workers(4);
        VersionsCleanup cleanup(folder.path(), current, {.perFile = 2, .totalBytes = 1000},
                                kCleanUpNow);
        if (!keptBeforeTheLook) folder.write(fresh, {'v'});
        cleanup.kept(fresh, 1);
        EXPECT_EQ(cleanup.finish(workers), 2);
        for (const auto& [name, stays] : rows)
            EXPECT_EQ(fs::exists(folder.pathOf(name)), stays) << name << keptBeforeTheLook;
    }
}

TEST(Versions, NamesReadBackTheirFileDateAndHost) {
    VersionName v;
    ASSERT_TRUE(readVersionName("G1TIL0000.BMP.v20261225-130501-42-000001@my-host.lan", v));
    EXPECT_EQ(v.file, "G1TIL0000.BMP");
    EXPECT_EQ(v.host, "my-host.lan");
    EXPECT_EQ(v.date, FileTimestamp{1798203901} * kNanosecondsPerSecond);
    EXPECT_TRUE(passStamp(v.date).starts_with(".v20261225-130501-"));
    for (const char* other : {"G1TIL0000.BMP", ".v20261225-130501-1-1@h", "X.v2026@h",
                              "X.v20261325-130501-1-1@h", "X.v20261225-130501-1-1@"})
        EXPECT_FALSE(readVersionName(other, v)) << other;
}

}  // namespace
}  // namespace seamwell
