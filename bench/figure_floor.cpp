#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_support.h"
#include "sheets.h"
#include "sync/pair_names.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 7: a pass converting many masked bitmaps against the floor, the
// least a program must do to replace as many files crash-safely with the
// same bytes, keeping each old one (seamwell-floor: each new file written,
// one syncfs, the renames, one flush of each folder, the old file kept by a
// hard link). On the disk and on tmpfs; then the system calls a converted
// pair costs and the flushes of a pass that converts one file.

namespace {

constexpr GraphicsKind kKind = GraphicsKind::MaskedBitmap;
constexpr Counts kCounts{32, 64};  // 64 x 64 pixels normal: picture and mask of 32 each

std::string normalOf(const std::string& folder, int index) {
    return join(folder, numberedName(setDigit(kFirstSet), kKind, index));
}
std::string groutedOf(const std::string& folder, int index) {
    return join(folder, groutedName(numberedName(setDigit(kFirstSet), kKind, index)));
}

// The normal files newer than their twins, those dates on disk.
void setNormalsNewer(const std::string& folder, int pairs) {
    for (int index = 0; index < pairs; ++index) {
        mustWrite(setModified(normalOf(folder, index), kDate + 1), normalOf(folder, index));
        mustWrite(setModified(groutedOf(folder, index), kDate), groutedOf(folder, index));
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mustWrite(fd >= 0 && ::syncfs(fd) == 0, folder);
    ::close(fd);
}

void mustRun(const std::vector<std::string>& argv) {
    if (runProgram(argv).status != 0) {
        std::fprintf(stderr, "seamwell-bench: %s failed\n", argv[0].c_str());
        std::exit(2);
    }
}

// A folder of `pairs` masked bitmaps with a pass's work in each, and beside
// it the bytes that pass writes (`made`), which the floor writes in its turn.
struct FloorFolder {
    std::string folder;
    std::string made;
    std::string versions;  // where the floor keeps the old files
};

FloorFolder makeFloorFolder(const Options& options, const std::string& parent, int pairs) {
    const std::string base = makeFolder(parent, "floor-" + std::to_string(pairs));
    const FloorFolder f{.folder = makeFolder(base, "pairs"),
                        .made = makeFolder(base, "made"),
                        .versions = makeFolder(base, "floor-versions")};
    for (int index = 0; index < pairs; ++index) {
        mustWrite(writeNormalSheet(normalOf(f.folder, index), kKind, kCounts, kDate + 1),
                  normalOf(f.folder, index));
        mustWrite(writeGroutedSheet(groutedOf(f.folder, index), kKind, kCounts, kDate),
                  groutedOf(f.folder, index));
    }
    mustRun({options.syncProgram, f.folder});
    for (int index = 0; index < pairs; ++index)
        std::filesystem::copy_file(
            groutedOf(f.folder, index),
            join(f.made, std::filesystem::path(groutedOf(f.folder, index)).filename().string()));
    return f;
}

std::vector<Side> floorSides(const Options& options, const FloorFolder& f, int pairs) {
    return {{.name = "seamwell",
             .prepare = [f, pairs] { setNormalsNewer(f.folder, pairs); },
             .run =
                 [program = options.syncProgram, f] {
                     mustRun({program, f.folder});
                 }},
            {.name = "floor",
             .prepare =
                 [f, pairs] {
                     std::filesystem::remove_all(f.versions);
                     std::filesystem::create_directory(f.versions);
                     setNormalsNewer(f.folder, pairs);
                 },
             .run =
                 [f] {
                     mustRun({SEAMWELL_FLOOR_PROGRAM, f.folder, f.made, f.versions});
                 }}};
}

// Where `program` is on the PATH; empty where it is not.
std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = join(folder.empty() ? "." : folder, program);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The calls strace counted for `argv`, or -1 where strace cannot be run;
// with `only`, those of the calls it names.
long countedCalls(const std::vector<std::string>& argv, const std::string& traceFile,
                  const std::string& only = {}) {
    const std::string strace = onPath("strace");
    if (strace.empty()) return -1;
    std::vector<std::string> traced = {strace, "-f", "-qq", "-o", traceFile};
    if (only.empty()) {
        traced.insert(traced.begin() + 1, "-c");
    } else {
        traced.insert(traced.begin() + 1, {"-e", "trace=" + only});
    }
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (runProgram(traced).status != 0) return -1;
    std::ifstream in(traceFile);
    std::string line;
    long calls = 0;
    while (std::getline(in, line)) {
        if (!only.empty()) {
            ++calls;
            continue;
        }
        // strace -c's summary: "100.00  0.0123  1  1234  5 total"
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() >= 5 && words.back() == "total") calls = std::atol(words[3].c_str());
    }
    std::filesystem::remove(traceFile);
    return calls;
}

void measurePlace(const Options& options, const std::string& place, const char* placeName,
                  double goal, const std::vector<int>& sizes) {
    for (int pairs : sizes) {
        const FloorFolder f = makeFloorFolder(options, place, pairs);
        const std::vector<double> t = medianSeconds(floorSides(options, f, pairs), options.rounds);
        const std::string what =
            std::to_string(pairs) + " masked bitmaps, " + placeName + ": seamwell, floor";
        const std::string goalText = goal == 1.5 ? "<= 1.5x" : "<= 2x";
        row(what, milliseconds(t[0]), milliseconds(t[1]), t[0] / t[1], goalText.c_str(),
            t[0] / t[1] <= goal);
        std::filesystem::remove_all(std::filesystem::path(f.folder).parent_path());
    }
}

void measureCalls(const Options& options, const std::string& work, int pairs) {
    const FloorFolder f = makeFloorFolder(options, work, pairs);
    const std::string trace = join(work, "strace.out");
    setNormalsNewer(f.folder, pairs);
    const long calls = countedCalls({options.syncProgram, f.folder}, trace);
    setNormalsNewer(f.folder, pairs);
    const long floorCalls =
        countedCalls({SEAMWELL_FLOOR_PROGRAM, f.folder, f.made, f.versions}, trace);
    if (calls < 0 || floorCalls < 0) {
        note("system calls: not measured (strace is not installed)");
    } else {
        const double each = static_cast<double>(calls) / pairs;
        char text[160];
        std::snprintf(text, sizeof text, "%.1f", each);
        char floorText[32];
        std::snprintf(floorText, sizeof floorText, "%.1f", static_cast<double>(floorCalls) / pairs);
        row("system calls a converted pair: seamwell, floor", text, floorText,
            each * pairs / static_cast<double>(floorCalls), "<= 17 a pair", each <= 17.0);
    }
    // One file among them converted: the flushes that pass makes.
    mustWrite(setModified(normalOf(f.folder, pairs / 2), kDate + 2), normalOf(f.folder, pairs / 2));
    const long flushes = countedCalls({options.syncProgram, f.folder}, trace,
                                      "fsync,fdatasync,syncfs,sync_file_range");
    if (flushes >= 0)
        row("flushes of a pass converting 1 file of " + std::to_string(pairs),
            std::to_string(flushes), "3", static_cast<double>(flushes) / 3.0, "<= 3", flushes <= 3);
    std::filesystem::remove_all(std::filesystem::path(f.folder).parent_path());
}

}  // namespace

void figureFloor(const Options& options, const std::string& work) {
    heading(
        "7. A pass converting many masked bitmaps against the floor (goal: 1.5x disk, 2x tmpfs)",
        "pass                                       seamwell       floor     ratio");
    const std::vector<int> sizes =
        options.quick ? std::vector<int>{200, 2000} : std::vector<int>{200, 2000, 20000};
    note("disk: " + fileSystemName(work) + "; tmpfs: " + fileSystemName(options.tmpfs));
    measurePlace(options, work, "disk", 1.5, sizes);
    const std::string tmpfs = isTmpfs(options.tmpfs) ? makeFreshFolder(options.tmpfs) : "";
    if (tmpfs.empty()) {
        note("tmpfs: not measured: " + options.tmpfs +
             " is no writable tmpfs (name one with --tmpfs)");
    } else {
        measurePlace(options, tmpfs, "tmpfs", 2.0, sizes);
        std::filesystem::remove_all(tmpfs);
    }
    measureCalls(options, work, options.quick ? 200 : 2000);
}

}  // namespace seamwell::bench
