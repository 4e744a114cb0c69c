#include "sync/versions.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "convert/frame.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"
#include "platform/replacement_parts.h"
#include "platform/system_error.h"
#include "sync/worker_pool.h"

namespace seamwell {

// A version in the versions folder, with its size (-1: gone).
struct KeptVersion {
    std::string name;
    VersionName version = {};
    std::int64_t size = 0;
};

namespace {

constexpr FileTimestamp kSecondsPerDay = 24 * 3600;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end and the month lengths follow
    // one formula. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 is 719468, which the last constant brings to 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // The same steps backwards: day 0 becomes 719468, era 4, doe 135080, yoe 369 and doy 306. Then
    // mp is 10, which gives day 1 of month 1, and the year goes up by one because January belongs
    // to the March year before.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// "YYYYMMDD-HHMMSS" in UTC.
std::string dateText(FileTimestamp date) {
    std::int64_t seconds = date / kNanosecondsPerSecond;
    // Division rounds toward zero, so dates before 1970 are moved down by hand, here and for the
    // days below. One nanosecond before 1970 becomes second -1, then day -1 with 86399 seconds
    // left: "19691231-235959".
    if (date < 0 && date % kNanosecondsPerSecond != 0) --seconds;
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld%02u%02u-%02lld%02lld%02lld", static_cast<long long>(y),
                  m, d, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

// Takes digits only, so a sign or a blank is refused. `value` may hold part of a number when the
// result is false.
bool digitsAt(const std::string& text, std::size_t from, std::size_t count, int& value) {
    if (from + count > text.size()) return false;
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The date of "YYYYMMDD-HHMMSS" at the start of `text`; false for other text.
bool readDateText(const std::string& text, FileTimestamp& date) {
    // What follows the 15 characters of the date is ignored, because in a stamp the process and
    // the count come next.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digitsAt(text, 0, 4, y) || !digitsAt(text, 4, 2, mo) || !digitsAt(text, 6, 2, d) ||
        text.size() < 9 || text[8] != '-' || !digitsAt(text, 9, 2, h) ||
        !digitsAt(text, 11, 2, mi) || !digitsAt(text, 13, 2, s))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    date = ((days * kSecondsPerDay) + h * 3600 + mi * 60 + s) * kNanosecondsPerSecond;
    return true;
}

// Makes the folder `path` where it is missing (unless only looking); then it
// must be a folder itself, and the program's own (see prepareVersionsFolder).
VersionsFolder ensureFolder(const std::string& folder, const char* name, bool make) {
    VersionsFolder result{.path = pathIn(folder, name), .name = name};
    if (make && !makeFolder(result.path) && errno != EEXIST) {
        result.error = errno;
        return result;
    }
    const OwnCheck own = lookAtOwn(result.path, folderOwnerOf(folder));
    if (own.error == ENOENT && !make) return result;
    result.error = own.error;
    result.notFolder = own.error == 0 && (own.link || own.info.kind != FileKind::Folder);
    result.foreign = !result.notFolder && own.foreign;
    result.openToOthers = !result.notFolder && own.openToOthers;
    return result;
}

// `.seamwell`, then the versions folder in it.
VersionsFolder versionsFolderIn(const std::string& folder, bool make) {
    VersionsFolder work = ensureFolder(folder, kWorkFolderName, make);
    if (!work.ready()) {
        work.path = pathIn(folder, kVersionsFolderName);
        work.workFolderMissing = work.error != 0;
        return work;
    }
    return ensureFolder(folder, kVersionsFolderName, make);
}

// Oldest first; within one pass's date, by stamp.
bool olderFirst(const KeptVersion& a, const KeptVersion& b) {
    if (a.version.date != b.version.date) return a.version.date < b.version.date;
    return a.version.stamp < b.version.stamp;
}

// A count that sorts as text: passes of one process in one second keep their order.
std::string sixDigits(unsigned count) {
    // Without the zeros, "10" would sort before "9"; as "000009" and "000010" they sort in order.
    // A longer count is left whole.
    std::string text = std::to_string(count);
    return std::string(text.size() < 6 ? 6 - text.size() : 0, '0') + text;
}

}  // namespace

bool versionsTurnedOff(const std::string& folder) {
    FileInfo info;
    return lookAtName(pathIn(folder, kVersionsOffName), info);
}

VersionsFolder prepareWorkFolder(const std::string& folder) {
    return ensureFolder(folder, kWorkFolderName, true);
}

VersionsFolder prepareVersionsFolder(const std::string& folder) {
    return versionsFolderIn(folder, true);
}

VersionsFolder lookAtWorkFolder(const std::string& folder) {
    return ensureFolder(folder, kWorkFolderName, false);
}

VersionsFolder lookAtVersionsFolder(const std::string& folder) {
    return versionsFolderIn(folder, false);
}

std::string unusableFolderLine(const VersionsFolder& versions) {
    const std::string& name = versions.name;
    if (versions.notFolder)
        return name + " is a link or no folder: remove it, and the next pass makes it anew";
    if (versions.foreign)
        return name + " belongs to another user: remove it, or give it to the folder's owner";
    if (versions.openToOthers)
        return name + " may be written by every user: take that right away (chmod o-w " + name +
               ") or remove it";
    return name + " cannot be used (" + systemErrorText(versions.error) + ")";
}

std::string passStamp(FileTimestamp passDate) {
    // The count is shared by all threads of the process and goes up with each call, so a pass must
    // take its stamp once and keep it.
    static std::atomic<unsigned> passes{0};
    return ".v" + dateText(passDate) + "-" + std::to_string(thisProcess()) + "-" +
           sixDigits(++passes) + "@" + hostTag();
}

bool readVersionName(const std::string& name, VersionName& version) {
    // Searching from the end lets the kept file's own name contain ".v" or "@". A mark at 0 would
    // leave no file name and is refused, and `version` is written only once everything has been
    // read.
    const auto at = name.rfind('@');
    if (at == std::string::npos || at + 1 == name.size()) return false;
    const auto mark = name.rfind(".v", at);
    if (mark == std::string::npos || mark == 0) return false;
    FileTimestamp date = 0;
    if (!readDateText(name.substr(mark + 2, at - mark - 2), date)) return false;
    version = {.file = name.substr(0, mark),
               .stamp = name.substr(mark),
               .date = date,
               .host = name.substr(at + 1)};
    return true;
}

namespace {

// The versions the folder `path` lists, sizes not yet known.
std::vector<KeptVersion> listVersions(const std::string& path) {
    std::vector<KeptVersion> kept;
    for (const std::string& name : listFolderNames(path).names) {
        KeptVersion entry{.name = name};
        if (readVersionName(name, entry.version)) kept.push_back(std::move(entry));
    }
    return kept;
}

// The versions in the folder `path`, with their sizes; looked at side by
// side where `workers` has more than one.
std::vector<KeptVersion> surveyVersions(const std::string& path, WorkerPool& workers,
                                        std::vector<KeptVersion> kept) {
    // A folder of thousands of versions is looked at in slices.
    constexpr std::size_t kSlice = 256;
    workers.run((kept.size() + kSlice - 1) / kSlice, [&](std::size_t slice) {
        const std::size_t end = std::min(kept.size(), (slice + 1) * kSlice);
        for (std::size_t i = slice * kSlice; i < end; ++i) {
            FileInfo info;
            const bool regular =
                lookAtName(pathIn(path, kept[i].name), info) && info.kind == FileKind::Regular;
            kept[i].size = regular ? info.size : -1;
        }
    });
    std::erase_if(kept, [](const KeptVersion& v) { return v.size < 0; });
    return kept;
}

std::vector<KeptVersion> surveyVersions(const std::string& path, WorkerPool& workers) {
    return surveyVersions(path, workers, listVersions(path));
}

// Whether the rule may let the version go at all.
bool removable(const KeptVersion& v, const std::string& currentStamp, const CleanupRule& rule,
               FileTimestamp now) {
    // The current pass's versions stay whatever their number or size. Another host's version must
    // be strictly older than `otherHostAge`; this host's may go at any age.
    if (v.version.stamp == currentStamp) return false;
    return v.version.host == hostTag() || now - v.version.date > rule.otherHostAge;
}

// The versions the rule lets go: per file, those after the newest
// `perFile`; then the oldest, while all of them together are too large.
std::vector<const KeptVersion*> leavingVersions(const std::vector<KeptVersion>& kept,
                                                const std::string& currentStamp,
                                                const CleanupRule& rule, FileTimestamp now) {
    std::int64_t total = 0;
    for (const KeptVersion& v : kept) total += v.size;
    // Sorted by reference: the records themselves are many and large.
    std::vector<const KeptVersion*> byAge;
    byAge.reserve(kept.size());
    for (const KeptVersion& v : kept) byAge.push_back(&v);
    std::sort(byAge.begin(), byAge.end(),
              [](const KeptVersion* a, const KeptVersion* b) { return olderFirst(*a, *b); });
    std::vector<char> leaving(byAge.size(), 0);
    std::unordered_map<std::string, int> newer;
    // Runs from newest to oldest, so the counter holds how many newer versions of the same file
    // were seen. With `perFile` 10 the eleventh is the first that may go. A version that is not
    // removable still uses up a place.
    for (std::size_t i = byAge.size(); i-- > 0;)
        if (newer[byAge[i]->version.file]++ >= rule.perFile &&
            removable(*byAge[i], currentStamp, rule, now)) {
            leaving[i] = 1;
            total -= byAge[i]->size;
        }
    // Runs from oldest to newest and stops once the total fits. With a limit of 256, a total of
    // 300 and oldest sizes 30 and 20, both go and 250 remain. This may also take versions among a
    // file's newest `perFile`.
    for (std::size_t i = 0; i < byAge.size() && total > rule.totalBytes; ++i)
        if (!leaving[i] && removable(*byAge[i], currentStamp, rule, now)) {
            leaving[i] = 1;
            total -= byAge[i]->size;
        }
    // The pointers lead into `kept`, which must stay alive and unchanged until the removal is
    // done.
    std::vector<const KeptVersion*> removals;
    for (std::size_t i = 0; i < byAge.size(); ++i)
        if (leaving[i]) removals.push_back(byAge[i]);
    return removals;
}

int removeVersions(const std::string& path, const std::vector<const KeptVersion*>& removals,
                   WorkerPool& workers) {
    std::atomic<int> removed{0};
    workers.run(removals.size(), [&](std::size_t i) {
        if (removeFile(pathIn(path, removals[i]->name))) ++removed;
    });
    return removed.load();
}

}  // namespace

int cleanUpVersions(const std::string& path, const std::string& currentStamp,
                    const CleanupRule& rule, FileTimestamp now, WorkerPool* workers) {
    WorkerPool alone(1);
    WorkerPool& pool = workers != nullptr ? *workers : alone;
    const std::vector<KeptVersion> kept = surveyVersions(path, pool);
    return removeVersions(path, leavingVersions(kept, currentStamp, rule, now), pool);
}

bool keepsManyVersions(std::size_t kept) {
    // A pass of this many conversions takes longer than the look at every
    // version's size, which it makes side by side with them.
    constexpr std::size_t kMany = 64;
    return kept >= kMany;
}

namespace {

// The versions of `files` alone among `names`: only a name that begins with
// one of the files' names and ".v" is read as a version's.
std::vector<KeptVersion> versionsOf(const std::vector<std::string>& names,
                                    const std::set<std::string>& files) {
    std::vector<KeptVersion> kept;
    for (const std::string& name : names) {
        const bool ofFile = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return name.size() > file.size() + 2 && name.starts_with(file) &&
                   name.compare(file.size(), 2, ".v") == 0;
        });
        KeptVersion entry{.name = name};
        if (ofFile && readVersionName(name, entry.version) && files.contains(entry.version.file))
            kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace

int cleanUpAfterKeeping(const std::string& path, const std::string& currentStamp,
                        const std::set<std::string>& keptFiles, WorkerPool& workers,
                        const CleanupRule& rule, FileTimestamp now, VersionsListing* listing) {
    const bool whole = keepsManyVersions(keptFiles.size()) ||
                       std::hash<std::string>{}(currentStamp) % kWholeCleanupEvery == 0;
    if (whole) {
        const std::vector<KeptVersion> kept = surveyVersions(path, workers);
        return removeVersions(path, leavingVersions(kept, currentStamp, rule, now), workers);
    }
    if (keptFiles.empty()) return 0;
    // By number alone: no size is asked, and no total is reached.
    std::vector<KeptVersion> listed =
        versionsOf(listing != nullptr ? listing->names() : listFolderNames(path).names, keptFiles);
    if (listing != nullptr)
        for (KeptVersion& added : versionsOf(listing->added(), keptFiles))
            if (std::none_of(listed.begin(), listed.end(),
                             [&](const KeptVersion& v) { return v.name == added.name; }))
                listed.push_back(std::move(added));
    CleanupRule byNumber = rule;
    byNumber.totalBytes = INT64_MAX;
    return removeVersions(path, leavingVersions(listed, currentStamp, byNumber, now), workers);
}

VersionsListing::VersionsListing(const std::string& path)
    : thread_([this, path] { names_ = listFolderNames(path).names; }) {}

VersionsListing::~VersionsListing() {
    if (thread_.joinable()) thread_.join();
}

void VersionsListing::add(const std::string& name) {
    added_.push_back(name);
}

const std::vector<std::string>& VersionsListing::names() {
    if (thread_.joinable()) thread_.join();
    return names_;
}

struct VersionsCleanup::State {
    std::string path;
    std::string currentStamp;
    CleanupRule rule;
    FileTimestamp now;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<KeptVersion> added;  // kept by the pass and not yet taken up
    bool ending = false;
    // The thread's own until it ends: the versions, and by file the indexes
    // of those still there.
    std::vector<KeptVersion> versions;
    std::unordered_map<std::string, std::vector<std::size_t>> byFile;
    std::vector<std::string> leaving;  // let go by takeUp, to be removed
    int removed = 0;
};

VersionsCleanup::VersionsCleanup(const std::string& path, const std::string& currentStamp,
                                 const CleanupRule& rule, FileTimestamp now)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->currentStamp = currentStamp;
    state_->rule = rule;
    state_->now = now;
    // Started last, because the thread reads the state at once and without the lock.
    thread_ = std::thread([this] { work(); });
}

VersionsCleanup::~VersionsCleanup() {
    // After `finish` the thread is already joined. Otherwise it is told to end and takes up what
    // is still waiting, but the final choice over the whole folder is not made.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->ending = true;
    }
    state_->wake.notify_one();
    thread_.join();
}

void VersionsCleanup::kept(const std::string& name, std::int64_t size) {
    kept({{name, size}});
}

void VersionsCleanup::kept(const std::vector<std::pair<std::string, std::int64_t>>& versions) {
    std::vector<KeptVersion> entries;
    for (const auto& [name, size] : versions) {
        KeptVersion entry{.name = name, .size = size};
        if (readVersionName(name, entry.version)) entries.push_back(std::move(entry));
    }
    if (entries.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        for (KeptVersion& entry : entries) state_->added.push_back(std::move(entry));
    }
    state_->wake.notify_one();
}

// Takes a version the pass kept into the file's versions, and lets go those
// of that file that the rule lets go by their number.
void VersionsCleanup::takeUp(KeptVersion entry) {
    State& s = *state_;
    std::vector<std::size_t>& ofFile = s.byFile[entry.version.file];
    for (std::size_t i : ofFile)
        if (s.versions[i].name == entry.name) return;  // the look found it already
    ofFile.push_back(s.versions.size());
    s.versions.push_back(std::move(entry));
    std::sort(ofFile.begin(), ofFile.end(), [&](std::size_t a, std::size_t b) {
        return olderFirst(s.versions[a], s.versions[b]);
    });
    const auto perFile = static_cast<std::size_t>(std::max(s.rule.perFile, 0));
    std::size_t newer = 0;
    for (std::size_t k = ofFile.size(); k-- > 0;) {
        KeptVersion& v = s.versions[ofFile[k]];
        if (newer++ < perFile || !removable(v, s.currentStamp, s.rule, s.now)) continue;
        s.leaving.push_back(v.name);
        v.size = -1;
        ofFile.erase(ofFile.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

// Removes the versions `takeUp` let go, side by side: removing a file frees
// its blocks, which file systems do for several files at once.
void VersionsCleanup::removeLeaving(WorkerPool& helpers) {
    State& s = *state_;
    std::atomic<int> removed{0};
    helpers.run(s.leaving.size(), [&](std::size_t i) {
        if (removeFile(pathIn(s.path, s.leaving[i]))) ++removed;
    });
    s.removed += removed.load();
    s.leaving.clear();
}

void VersionsCleanup::work() {
    State& s = *state_;
    // A few threads of its own: the pass's are busy with the pass.
    constexpr unsigned kHelpers = 4;
    WorkerPool helpers(kHelpers);
    s.versions = surveyVersions(s.path, helpers);
    for (std::size_t i = 0; i < s.versions.size(); ++i)
        s.byFile[s.versions[i].version.file].push_back(i);
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.ending || !s.added.empty(); });
        std::vector<KeptVersion> added = std::move(s.added);
        s.added.clear();
        const bool ending = s.ending;
        lock.unlock();
        for (KeptVersion& entry : added) takeUp(std::move(entry));
        removeLeaving(helpers);
        lock.lock();
        if (ending && s.added.empty()) return;
    }
}

int VersionsCleanup::finish(WorkerPool& workers) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->ending = true;
    }
    state_->wake.notify_one();
    // Only after the join may the thread's own fields be read here without the lock. Dropping the
    // removed entries then makes the indexes in `byFile` wrong, but nothing uses them any more.
    thread_.join();
    State& s = *state_;
    std::erase_if(s.versions, [](const KeptVersion& v) { return v.size < 0; });
    return s.removed + removeVersions(s.path,
                                      leavingVersions(s.versions, s.currentStamp, s.rule, s.now),
                                      workers);
}

}  // namespace seamwell
