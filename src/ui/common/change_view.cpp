/*
 * Turns one line of the log back into a before/after comparison of the file it names. The line is
 * first parsed into the file written, its source and a failure reason; that decides which pictures
 * are compared, and a summary and the file's history are added last. The view is plain data filled
 * in by the sync code, so nothing here draws. A kept version is compared with the present file by
 * a separate path that needs no log line.
 */
#include "ui/common/change_view.h"

#include <algorithm>

#include "platform/folder.h"
#include "sync/pair_names.h"
#include "sync/versions.h"

namespace seamwell::ui {

namespace {

constexpr std::string_view kEngroutPrefix = "(en) ";
constexpr std::string_view kDegroutPrefix = "(de) ";
constexpr std::string_view kFailed = " failed: ";

// A problem takes the place of the count of changes, while the shrink note follows either one.
std::string summaryOf(const FileChange& change) {
    std::string summary = change.problem.empty() ? changeCountLine(change.picture) : change.problem;
    if (const std::string shrunk = shrinkLine(change.picture); !shrunk.empty())
        summary += "; " + shrunk;
    return summary;
}

}  // namespace

LineFile fileOfLine(std::string_view line) {
    const bool engrout = line.starts_with(kEngroutPrefix);
    if (!engrout && !line.starts_with(kDegroutPrefix)) return {};
    // Both prefixes are five characters long, so one length serves for either.
    line.remove_prefix(kEngroutPrefix.size());
    // The name ends at the first space, or at the line's end where there is none. "(en)
    // 1TIL0000.BMP failed: ..." gives 1TIL0000.BMP as source and G1TIL0000.BMP as written; with
    // "(de) " the two swap.
    const std::string normal(line.substr(0, line.find(' ')));
    if (!isSchemeName(normal)) return {};
    const std::string grouted = groutedName(normal);
    LineFile file{
        .written = engrout ? grouted : normal, .source = engrout ? normal : grouted, .failure = {}};
    if (const auto failed = line.find(kFailed); failed != std::string_view::npos)
        file.failure = std::string(line.substr(failed + kFailed.size()));
    return file;
}

bool viewOfLine(const std::string& folder, std::string_view line, ChangeView& view) {
    const LineFile file = fileOfLine(line);
    if (file.written.empty()) return false;
    // Cleared only once the line is known to name a file, so a false return leaves the caller's
    // view as it was.
    view = {};
    view.title = file.written;
    bool found = false;
    const auto take = [&](const FileChange& change) {
        view.change = change;
        found = true;
    };
    if (!file.failure.empty()) {
        // The source as read, shown as the file a pass would have made the change from.
        GraphicsKind kind{};
        Version version{};
        readSchemeName(file.source, kind, version);
        view.title = file.source;
        view.change.name = file.source;
        view.change.problem = file.failure;
        view.change.picture = compareVersionFiles(kind, version, {}, pathIn(folder, file.source));
        found = true;
    }
    // The sources are tried in order, each only if none before it called `take`: the last pass,
    // then a planned one, then the file as it is.
    if (!found) lastPassChanges(folder, take, file.written);
    if (!found) plannedChanges(folder, take, file.written);
    if (!found) {
        GraphicsKind kind{};
        Version version{};
        readSchemeName(file.written, kind, version);
        view.change.name = file.written;
        // The file is compared with itself, so the picture shows it without changes.
        view.change.picture = compareVersionFiles(kind, version, pathIn(folder, file.written),
                                                  pathIn(folder, file.written));
        view.change.problem = "in step: nothing to convert";
    }
    // The title follows the change's own name, and the history is then looked up under that title.
    view.title = view.change.name;
    view.summary = summaryOf(view.change);
    view.history = fileHistory(folder, view.title);
    return true;
}

ChangeView versionAgainstNow(const std::string& folder, const FileHistory& history,
                             const FileVersion& version) {
    ChangeView view;
    view.title = history.name;
    view.history = history;
    GraphicsKind kind{};
    Version which{};
    readSchemeName(history.name, kind, which);
    const VersionsFolder versions = lookAtVersionsFolder(folder);
    view.change.name = history.name;
    view.change.picture = compareVersionFiles(kind, which, pathIn(versions.path, version.keptAs),
                                              pathIn(folder, history.name));
    view.summary = summaryOf(view.change);
    return view;
}

std::string versionListLine(const FileVersion& version) {
    const std::string line = historyLine(version);
    // The id leads the command's line; the list shows its date, host and size.
    return line.substr(std::min(line.size(), line.find("  ") + 2));
}

std::int32_t wholeZoom(std::int32_t width, std::int32_t height, std::int32_t room,
                       std::int32_t roomHeight) {
    // Keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0) return 1;
    // Whole division rounds down, so the tighter side decides: 100 x 50 in 640 x 480 gives min(6,
    // 9) = 6. A picture larger than the room gives 0, raised to 1.
    return std::clamp(std::min(room / width, roomHeight / height), std::int32_t{1},
                      std::int32_t{16});
}

}  // namespace seamwell::ui
