#include "sync/versions.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "convert/frame.h"
#include "platform/folder.h"
#include "platform/replacement.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"
#include "sync/worker_pool.h"

namespace seamwell {

namespace {

constexpr FileTimestamp kSecondsPerDay = 24 * 3600;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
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

// Makes the folder `path` where it is missing; then it must be a folder itself.
VersionsFolder ensureFolder(const std::string& path) {
    SystemCalls& calls = systemCalls();
    VersionsFolder result{.path = path};
    if (calls.makeFolder(path.c_str()) != 0 && errno != EEXIST) {
        result.error = errno;
        return result;
    }
    FileInfo info;
    if (calls.lstat(path.c_str(), &info) != 0)
        result.error = errno;
    else if (info.kind != FileKind::Folder)
        result.notFolder = true;
    return result;
}

struct KeptVersion {
    std::string name;
    VersionName version = {};
    std::int64_t size = 0;
};

// Oldest first; within one pass's date, by stamp.
bool olderFirst(const KeptVersion& a, const KeptVersion& b) {
    if (a.version.date != b.version.date) return a.version.date < b.version.date;
    return a.version.stamp < b.version.stamp;
}

// A count that sorts as text: passes of one process in one second keep their order.
std::string sixDigits(unsigned count) {
    std::string text = std::to_string(count);
    return std::string(text.size() < 6 ? 6 - text.size() : 0, '0') + text;
}

}  // namespace

bool versionsTurnedOff(const std::string& folder) {
    FileInfo info;
    return systemCalls().lstat(pathIn(folder, kVersionsOffName).c_str(), &info) == 0;
}

VersionsFolder prepareWorkFolder(const std::string& folder) {
    return ensureFolder(pathIn(folder, kWorkFolderName));
}

VersionsFolder prepareVersionsFolder(const std::string& folder) {
    VersionsFolder work = prepareWorkFolder(folder);
    if (!work.ready()) {
        work.path = pathIn(folder, kVersionsFolderName);
        work.workFolderMissing = work.error != 0;
        return work;
    }
    return ensureFolder(pathIn(folder, kVersionsFolderName));
}

std::string passStamp(FileTimestamp passDate) {
    static std::atomic<unsigned> passes{0};
    return ".v" + dateText(passDate) + "-" + std::to_string(thisProcess()) + "-" +
           sixDigits(++passes) + "@" + hostTag();
}

bool readVersionName(const std::string& name, VersionName& version) {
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

int cleanUpVersions(const std::string& path, const std::string& currentStamp,
                    const CleanupRule& rule, FileTimestamp now, WorkerPool* workers) {
    WorkerPool alone(1);
    WorkerPool& pool = workers != nullptr ? *workers : alone;
    SystemCalls& calls = systemCalls();
    std::vector<KeptVersion> kept;
    for (const std::string& name : listFolderNames(path).names) {
        KeptVersion entry{.name = name};
        if (readVersionName(name, entry.version)) kept.push_back(std::move(entry));
    }
    // A folder of thousands of versions is looked at side by side, in slices.
    constexpr std::size_t kSlice = 256;
    pool.run((kept.size() + kSlice - 1) / kSlice, [&](std::size_t slice) {
        const std::size_t end = std::min(kept.size(), (slice + 1) * kSlice);
        for (std::size_t i = slice * kSlice; i < end; ++i) {
            FileInfo info;
            const bool regular = calls.lstat(pathIn(path, kept[i].name).c_str(), &info) == 0 &&
                                 info.kind == FileKind::Regular;
            kept[i].size = regular ? info.size : -1;
        }
    });
    std::erase_if(kept, [](const KeptVersion& v) { return v.size < 0; });
    std::int64_t total = 0;
    for (const KeptVersion& v : kept) total += v.size;
    // Sorted by reference: the records themselves are many and large.
    std::vector<const KeptVersion*> byAge;
    byAge.reserve(kept.size());
    for (const KeptVersion& v : kept) byAge.push_back(&v);
    std::sort(byAge.begin(), byAge.end(),
              [](const KeptVersion* a, const KeptVersion* b) { return olderFirst(*a, *b); });
    auto removable = [&](const KeptVersion& v) {
        if (v.version.stamp == currentStamp) return false;
        return v.version.host == hostTag() || now - v.version.date > rule.otherHostAge;
    };
    // Per file: newer versions of the same file, counted from the newest; then
    // the oldest, while all of them together are too large.
    std::vector<char> leaving(byAge.size(), 0);
    std::unordered_map<std::string, int> newer;
    for (std::size_t i = byAge.size(); i-- > 0;)
        if (newer[byAge[i]->version.file]++ >= rule.perFile && removable(*byAge[i])) {
            leaving[i] = 1;
            total -= byAge[i]->size;
        }
    for (std::size_t i = 0; i < byAge.size() && total > rule.totalBytes; ++i)
        if (!leaving[i] && removable(*byAge[i])) {
            leaving[i] = 1;
            total -= byAge[i]->size;
        }
    std::vector<const KeptVersion*> removals;
    for (std::size_t i = 0; i < byAge.size(); ++i)
        if (leaving[i]) removals.push_back(byAge[i]);
    std::atomic<int> removed{0};
    pool.run(removals.size(), [&](std::size_t i) {
        if (calls.unlink(pathIn(path, removals[i]->name).c_str()) == 0) ++removed;
    });
    return removed.load();
}

}  // namespace seamwell
