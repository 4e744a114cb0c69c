// The files a pass replaces are kept, not removed: given a second name in
// the folder's hidden working folder (`.seamwell/versions`), or moved there
// where the file system gives no second names, each under its own name
// followed by the pass's stamp, for example
// "G1TIL0000.BMP.v20261225-130501-4242-1@host". The pass never lists that
// folder for graphics. A clean-up after each pass keeps the newest versions
// of each file and stays under a total size.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_times.h"

namespace seamwell {

// The program's hidden working folder inside a pass's folder, its versions
// folder, and the file whose presence turns versions off, as the log names
// them (relative to the pass's folder).
inline constexpr char kWorkFolderName[] = ".seamwell";
inline constexpr char kVersionsFolderName[] = ".seamwell/versions";
inline constexpr char kVersionsOffName[] = ".seamwell/no-versions";

// What a pass knows of its versions folder once it has looked.
struct VersionsFolder {
    std::string path;                // the versions folder inside the pass's folder
    int error = 0;                   // errno where the folder cannot be made or used
    bool notFolder = false;          // the name is taken by a file or a link
    bool workFolderMissing = false;  // `.seamwell` itself could not be made
    // The folder is another user's (see lookAtOwn), or others may write in it.
    bool foreign = false;
    bool openToOthers = false;
    std::string name = {};  // the folder that is wrong, as the log names it
    bool ready() const { return error == 0 && !notFolder && !foreign && !openToOthers; }
};

// Makes `.seamwell` and `.seamwell/versions` in `folder` ("" meaning the
// current folder) where they are missing, each for the running user alone.
// Either one that is a link or anything but a folder is refused
// (`notFolder`): a pass never follows a link out of the folder with the
// user's old files. So is one that another user owns (only the running
// user's, root's and the pass's folder's owner's are taken) or that others
// may write: whoever may put or swap files there could read the versions
// kept in it or have an undo put their own file in place of the user's.
VersionsFolder prepareVersionsFolder(const std::string& folder);

// The same for `.seamwell` alone, where the pass keeps what it remembers.
VersionsFolder prepareWorkFolder(const std::string& folder);

// The same checks on the folders that are there, making none: what an undo,
// or a pass that only reads, may rely on. A missing folder is no error.
VersionsFolder lookAtVersionsFolder(const std::string& folder);
VersionsFolder lookAtWorkFolder(const std::string& folder);

// The line that says what is wrong with a folder that is not `ready()` and
// what to do.
std::string unusableFolderLine(const VersionsFolder& versions);

// Whether versions are turned off for `folder`.
bool versionsTurnedOff(const std::string& folder);

// The stamp a pass puts after the names of the files it keeps: ".v", the
// pass's date in UTC, this process, a count of its passes, "@" and this host.
std::string passStamp(FileTimestamp passDate);

// A version's name read back: the kept file's name, its pass's date, and
// the host that made it. False for any other name.
struct VersionName {
    std::string file;
    std::string stamp;  // from ".v" on
    FileTimestamp date = 0;
    std::string host;
};
bool readVersionName(const std::string& name, VersionName& version);

// How many versions the clean-up keeps. The newest `perFile` of each file
// stay, and the oldest others go while all of them together are above
// `totalBytes`. Another host's versions go only once older than
// `otherHostAge`: that host's last pass may still be undone.
struct CleanupRule {
    int perFile = 10;
    std::int64_t totalBytes = std::int64_t{256} * 1024 * 1024;
    FileTimestamp otherHostAge = FileTimestamp{7} * 24 * 3600 * kNanosecondsPerSecond;
};

class WorkerPool;

// Removes, from the versions folder `path`, what `rule` lets go, oldest
// first, never a version stamped `currentStamp`. Returns how many went.
// With `workers`, the folder's files are looked at and removed side by side.
int cleanUpVersions(const std::string& path, const std::string& currentStamp,
                    const CleanupRule& rule = {}, FileTimestamp now = currentTimestamp(),
                    WorkerPool* workers = nullptr);

// The clean-up after a pass that kept versions of the files `keptFiles`
// (names of files, not of versions): where it kept few, by their names
// alone, each of those files' oldest versions beyond the rule's `perFile`
// go, and the rest of the rule (the total size, which asks every version's
// size) is applied on one such pass in `kWholeCleanupEvery`, told apart by
// its stamp; a pass that kept many applies the whole rule (cleanUpVersions).
// What such a pass costs follows what it kept, not the folder. Returns how
// many went.
inline constexpr unsigned kWholeCleanupEvery = 16;
class VersionsListing;
int cleanUpAfterKeeping(const std::string& path, const std::string& currentStamp,
                        const std::set<std::string>& keptFiles, WorkerPool& workers,
                        const CleanupRule& rule = {}, FileTimestamp now = currentTimestamp(),
                        VersionsListing* listing = nullptr);

// The names the versions folder `path` lists, read on a thread of its own
// from the listing's making, for the clean-up after a pass of a few
// conversions (`cleanUpAfterKeeping`): made as a pass begins, its time hides
// behind the pass's own look at its folder.
class VersionsListing {
public:
    explicit VersionsListing(const std::string& path);
    ~VersionsListing();
    VersionsListing(const VersionsListing&) = delete;
    VersionsListing& operator=(const VersionsListing&) = delete;

    // The pass kept the version `name` since the listing began.
    void add(const std::string& name);

    // The names, once listed (waits for them), and those added, which the
    // listing may hold as well.
    const std::vector<std::string>& names();
    const std::vector<std::string>& added() const { return added_; }

private:
    std::vector<std::string> names_;
    std::vector<std::string> added_;
    std::thread thread_;
};

// Whether a pass that keeps `kept` versions applies the whole rule (see
// cleanUpAfterKeeping).
bool keepsManyVersions(std::size_t kept);

struct KeptVersion;

// The clean-up of a pass that keeps many versions, made while the pass runs:
// the versions folder `path` is looked at on a thread of its own from the
// start, each file's oldest versions go as soon as the pass keeps a new one
// of it, and the rest of what the rule lets go when the pass ends. The same
// rule as `cleanUpVersions`, over what the folder holds at the end.
class VersionsCleanup {
public:
    VersionsCleanup(const std::string& path, const std::string& currentStamp,
                    const CleanupRule& rule = {}, FileTimestamp now = currentTimestamp());
    ~VersionsCleanup();
    VersionsCleanup(const VersionsCleanup&) = delete;
    VersionsCleanup& operator=(const VersionsCleanup&) = delete;

    // The pass kept the version `name` (a name in the folder) of `size` bytes.
    void kept(const std::string& name, std::int64_t size);

    // The pass kept these versions (names in the folder, and sizes): a
    // batch's, handed over at once.
    void kept(const std::vector<std::pair<std::string, std::int64_t>>& versions);

    // Removes the rest of what the rule lets go, side by side on `workers`.
    // Returns how many versions went in all. Call once.
    int finish(WorkerPool& workers);

private:
    struct State;
    void work();
    void takeUp(KeptVersion entry);
    void removeLeaving(WorkerPool& helpers);

    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace seamwell
