// The parts of a replacement that are the same on every system: the new
// file's preparation and abandonment, the temporary files' names and the
// removal of leftovers, and which failures are the folder's.
#include "platform/replacement.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/file_state.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

constexpr char kTemporaryPrefix[] = ".seamwell-";
constexpr char kTemporarySuffix[] = ".tmp";

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string temporaryFileName(const std::string& host, long process, unsigned counter) {
    return kTemporaryPrefix + host + "-" + std::to_string(process) + "-" + std::to_string(counter) +
           kTemporarySuffix;
}

// The host and process of a temporary name; false for any other name. The
// host may itself hold "-", so the name is read from its end.
bool parseTemporaryName(const std::string& name, std::string& host, long& process) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    const std::string middle =
        name.substr(sizeof kTemporaryPrefix - 1,
                    name.size() - (sizeof kTemporaryPrefix - 1) - (sizeof kTemporarySuffix - 1));
    const auto counterDash = middle.rfind('-');
    if (counterDash == std::string::npos || counterDash == 0) return false;
    const auto processDash = middle.rfind('-', counterDash - 1);
    if (processDash == std::string::npos || processDash == 0) return false;
    const std::string counter = middle.substr(counterDash + 1);
    const std::string pid = middle.substr(processDash + 1, counterDash - processDash - 1);
    if (!allDigits(counter) || !allDigits(pid) || pid.size() > 9) return false;
    host = middle.substr(0, processDash);
    process = std::atol(pid.c_str());
    return process > 0;
}

// A host name as temporary names carry it: only characters that are safe in a
// file name on every file system a share may sit on; "localhost" for none.
std::string hostTagOf(const std::string& hostName) {
    if (hostName.empty()) return "localhost";
    std::string tag = hostName;
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return tag;
}

// This host's name as temporary names carry it.
const std::string& thisHost() {
    static const std::string host = hostTagOf(hostName());
    return host;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    std::string host;
    long process = 0;
    return parseTemporaryName(name, host, process);
}

ReplaceError prepareReplacement(Replacement& r, FileTimestamp date) {
    auto fail = [&](ReplaceFailure failure, int cause) {
        abandonReplacement(r);
        return ReplaceError{.failure = failure, .systemError = cause};
    };
    if (!r.file.writePending()) return fail(ReplaceFailure::WriteFailed, r.file.error());
    if (r.target.exists && !keepOldFileAttributes(r.file, r.target))
        return fail(ReplaceFailure::CannotKeepMode, errno);
    if (!r.file.syncToDisk() || !r.file.close())
        return fail(ReplaceFailure::WriteFailed, r.file.error());
    // The new file carries its date before it takes the destination's place,
    // so the destination never shows any other date.
    if (!setFileTimestamp(r.temporaryPath, date)) return fail(ReplaceFailure::DateNotSet, errno);
    const FileState dated = fileState(r.temporaryPath);
    if (!dated.exists)
        return fail(ReplaceFailure::DateNotSet, dated.error != 0 ? dated.error : ENOENT);
    r.datedAs = dated.modifiedNs;
    // A file system that keeps dates more coarsely drops what lies below its
    // step, and pairs on it are compared at that step. Any other difference
    // would make the pair look changed at every pass.
    if (r.datedAs != date && !sameAtResolution(r.datedAs, date, dateResolution(r.temporaryPath)))
        return fail(ReplaceFailure::DateNotSet, 0);
    return {};
}

std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return folderOf(path) + "/" + temporaryFileName(thisHost(), thisProcess(), counter++);
}

void abandonReplacement(Replacement& r) {
    if (r.file.isOpen()) r.file.close();
    if (!r.temporaryPath.empty()) systemCalls().unlink(r.temporaryPath.c_str());
    r.temporaryPath.clear();
}

// A recycled process number keeps a leftover a while longer, which is the safe side.
int removeLeftoverTemporaries(const std::string& folder) {
    const std::string where = folder.empty() ? "." : folder;
    int removed = 0;
    for (const std::string& name : listFolderNames(where).names) {
        std::string host;
        long process = 0;
        if (!parseTemporaryName(name, host, process)) continue;
        if (host != thisHost() || process == thisProcess() || processRuns(process)) continue;
        const std::string path = where + "/" + name;
        if (!isPlainFile(path)) continue;
        if (systemCalls().unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

bool folderRefusesNewFiles(int cause) {
    return cause == EACCES || cause == EPERM || cause == EROFS;
}

}  // namespace seamwell
