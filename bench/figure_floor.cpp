#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench_support.h"
#include "sheets.h"
#include "sync/pair_names.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 7: passes against the floor, the least a program must do to replace
// as many files crash-safely with the same bytes, keeping each old one
// (seamwell-floor: each new file written, one syncfs, the renames, one flush
// of each folder, the old file kept by a hard link): many masked bitmaps and
// six big sheets, on the disk and on tmpfs, with --previous's seamwell-sync
// beside them. Then what a converted pair costs in system calls, what a pass
// that converts one file flushes and writes, and a pass that converts one
// file of very many pairs against a pass with nothing to do plus one
// conversion on its own.

namespace {

constexpr GraphicsKind kKind = GraphicsKind::MaskedBitmap;
constexpr Counts kCounts{32, 64};  // 64 x 64 pixels normal: picture and mask of 32 each

// One pair of a floor folder: its kind, its two names and its geometry.
struct FloorPair {
    GraphicsKind kind;
    std::string normal;
    std::string grouted;
    Counts counts;
};

// `pairs` masked bitmaps, set after set.
std::vector<FloorPair> maskedBitmaps(int pairs) {
    std::vector<FloorPair> list;
    for (int i = 0; i < pairs; ++i) {
        const std::string normal =
            numberedName(setDigit(kFirstSet + i / kIndexLimit), kKind, i % kIndexLimit);
        list.push_back({kKind, normal, groutedName(normal), kCounts});
    }
    return list;
}

// `pairs` small masked bitmaps and sprite sheets, as many as the scheme's
// sets hold of the first, then of the second.
std::vector<FloorPair> smallPairs(int pairs) {
    std::vector<FloorPair> list;
    const int perKind = kIndexLimit * (kLastSet - kFirstSet + 1);
    for (int i = 0; i < pairs; ++i) {
        const GraphicsKind kind = i < perKind ? kKind : GraphicsKind::SpriteSheet;
        const int j = i % perKind;
        const std::string normal =
            numberedName(setDigit(kFirstSet + j / kIndexLimit), kind, j % kIndexLimit);
        list.push_back({kind, normal, groutedName(normal), smallCounts(kind)});
    }
    return list;
}

// One big sheet of each kind, in the first set.
std::vector<FloorPair> bigSheets(bool quick) {
    std::vector<FloorPair> list;
    for (const KindInfo& info : kKinds) {
        const char digit = setDigit(kFirstSet);
        const std::string normal =
            info.numbered ? numberedName(digit, info.kind, 0) : tileSheetName(digit, info.kind);
        list.push_back({info.kind, normal, groutedName(normal), largeCounts(info.kind, quick)});
    }
    return list;
}

void syncDisk(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mustWrite(fd >= 0 && ::syncfs(fd) == 0, folder);
    ::close(fd);
}

// The normal files newer than their twins, those dates on disk.
void setNormalsNewer(const std::string& folder, const std::vector<FloorPair>& pairs) {
    for (const FloorPair& p : pairs) {
        mustWrite(setModified(join(folder, p.normal), kDate + 1), p.normal);
        mustWrite(setModified(join(folder, p.grouted), kDate), p.grouted);
    }
    syncDisk(folder);
}

void mustRun(const std::vector<std::string>& argv) {
    if (runProgram(argv).status != 0) {
        std::fprintf(stderr, "seamwell-bench: %s failed\n", argv[0].c_str());
        std::exit(2);
    }
}

// A folder of pairs with a pass's work in each, and beside it the bytes that
// pass writes (`made`), which the floor writes in its turn.
struct FloorFolder {
    std::string folder;
    std::string made;
    std::string versions;  // where the floor keeps the old files
    std::vector<FloorPair> pairs;
};

FloorFolder makeFloorFolder(const Options& options, const std::string& parent,
                            const std::string& label, std::vector<FloorPair> pairs) {
    const std::string base = makeFolder(parent, "floor-" + label);
    FloorFolder f{.folder = makeFolder(base, "pairs"),
                  .made = makeFolder(base, "made"),
                  .versions = makeFolder(base, "floor-versions"),
                  .pairs = std::move(pairs)};
    for (const FloorPair& p : f.pairs) {
        mustWrite(writeNormalSheet(join(f.folder, p.normal), p.kind, p.counts, kDate + 1),
                  p.normal);
        mustWrite(writeGroutedSheet(join(f.folder, p.grouted), p.kind, p.counts, kDate), p.grouted);
    }
    mustRun({options.syncProgram, f.folder});
    for (const FloorPair& p : f.pairs)
        std::filesystem::copy_file(join(f.folder, p.grouted), join(f.made, p.grouted));
    return f;
}

void removeFloorFolder(const FloorFolder& f) {
    std::filesystem::remove_all(std::filesystem::path(f.folder).parent_path());
}

// A pass over the folder. With `freshVersions`, the pass finds its versions
// folder empty, as the floor finds its own: both keep every old file and
// neither has old versions to let go; without, the versions of earlier
// rounds stay, and the pass lets the oldest go as it keeps new ones.
Side passSide(const std::string& name, const std::string& program, const FloorFolder& f,
              bool freshVersions) {
    return {.name = name,
            .prepare =
                [f, freshVersions] {
                    if (freshVersions)
                        std::filesystem::remove_all(join(f.folder, ".seamwell/versions"));
                    setNormalsNewer(f.folder, f.pairs);
                },
            .run =
                [program, f] {
                    mustRun({program, f.folder});
                }};
}

Side floorSide(const FloorFolder& f) {
    return {.name = "floor",
            .prepare =
                [f] {
                    std::filesystem::remove_all(f.versions);
                    std::filesystem::create_directory(f.versions);
                    setNormalsNewer(f.folder, f.pairs);
                },
            .run =
                [f] {
                    mustRun({SEAMWELL_FLOOR_PROGRAM, f.folder, f.made, f.versions});
                }};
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

// What strace told of a run: every call and its count, or `traced` false
// where strace cannot be run.
struct Traced {
    bool traced = false;
    long calls = 0;
    std::map<std::string, long> byCall;
    std::vector<std::string> lines;  // with `only`: the calls themselves
};

Traced traceRun(const std::vector<std::string>& argv, const std::string& traceFile,
                const std::string& only = {}) {
    Traced result;
    const std::string strace = onPath("strace");
    if (strace.empty()) return result;
    std::vector<std::string> traced = {strace, "-f", "-qq", "-o", traceFile};
    if (only.empty()) {
        traced.insert(traced.begin() + 1, "-c");
    } else {
        traced.insert(traced.begin() + 1, {"-e", "trace=" + only});
    }
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (runProgram(traced).status != 0) return result;
    result.traced = true;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        if (!only.empty()) {
            result.lines.push_back(line);
            continue;
        }
        // strace -c's rows: "26.24  6.444271  168  38197  1 newfstatat", the
        // errors' column left empty where there were none; then the total.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
        const long count = std::atol(words[3].c_str());
        if (words.back() == "total")
            result.calls = count;
        else
            result.byCall[words.back()] = count;
    }
    std::filesystem::remove(traceFile);
    result.calls = std::max<long>(result.calls, static_cast<long>(result.lines.size()));
    return result;
}

// The bytes the traced write calls moved, leaving out the standard output
// and error (the lines a pass prints).
long long bytesWritten(const Traced& traced) {
    long long bytes = 0;
    for (const std::string& line : traced.lines) {
        if (line.find("write(1,") != std::string::npos ||
            line.find("write(2,") != std::string::npos)
            continue;
        const auto equals = line.rfind("= ");
        if (equals == std::string::npos) continue;
        bytes += std::max(0LL, std::atoll(line.c_str() + equals + 2));
    }
    return bytes;
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

struct Program {
    std::string name;
    std::string path;
};

std::vector<Program> programsOf(const Options& options) {
    std::vector<Program> programs = {{"seamwell", options.syncProgram}};
    if (!options.previousProgram.empty()) programs.push_back({"previous", options.previousProgram});
    return programs;
}

// The programs' passes and the floor over one folder, in alternating rounds.
void measureAgainstFloor(const Options& options, const FloorFolder& f, const std::string& what,
                         double goal, bool freshVersions = true) {
    std::vector<Side> sides = {floorSide(f)};
    for (const Program& program : programsOf(options))
        sides.push_back(passSide(program.name, program.path, f, freshVersions));
    const std::vector<double> t = medianSeconds(sides, options.rounds);
    char goalText[32] = "";
    if (goal > 0) std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
    for (std::size_t i = 1; i < sides.size(); ++i) {
        const bool mine = i == 1;
        row(what + ": " + sides[i].name + ", floor", milliseconds(t[i]), milliseconds(t[0]),
            t[i] / t[0], mine ? goalText : "", !mine || goal <= 0 || t[i] / t[0] <= goal);
    }
}

void measurePlace(const Options& options, const std::string& place, const char* placeName,
                  double goal, const std::vector<int>& sizes) {
    for (int pairs : sizes) {
        const FloorFolder f =
            makeFloorFolder(options, place, std::to_string(pairs), maskedBitmaps(pairs));
        // The goal is for passes of thousands of pairs; a few hundred show the fixed costs.
        measureAgainstFloor(options, f, std::to_string(pairs) + " masked bitmaps, " + placeName,
                            pairs >= 2000 ? goal : 0);
        if (pairs == 2000) {
            // Ten versions of each file kept: each pass lets one of each go.
            for (const Program& program : programsOf(options))
                for (int round = 0; round < 10; ++round) {
                    setNormalsNewer(f.folder, f.pairs);
                    mustRun({program.path, f.folder});
                }
            measureAgainstFloor(options, f,
                                std::to_string(pairs) + ", " + placeName + ", 10 versions kept", 0,
                                false);
        }
        removeFloorFolder(f);
    }
    const FloorFolder sheets = makeFloorFolder(options, place, "sheets", bigSheets(options.quick));
    measureAgainstFloor(options, sheets, std::string("six big sheets, ") + placeName, 0);
    removeFloorFolder(sheets);
}

// The calls a converted pair costs, the largest first.
std::string callsEachPair(const Traced& traced, int pairs) {
    std::vector<std::pair<long, std::string>> calls;
    for (const auto& [name, count] : traced.byCall) calls.emplace_back(count, name);
    std::sort(calls.rbegin(), calls.rend());
    std::string text;
    for (std::size_t i = 0; i < calls.size() && i < 12; ++i) {
        const double each = static_cast<double>(calls[i].first) / pairs;
        if (each < 0.5) break;
        text += (text.empty() ? "" : ", ") + calls[i].second + " " + fixed(each);
    }
    return text;
}

void measureCalls(const Options& options, const std::string& work, int pairs) {
    const FloorFolder f = makeFloorFolder(options, work, "calls", maskedBitmaps(pairs));
    const std::string trace = join(work, "strace.out");
    setNormalsNewer(f.folder, f.pairs);
    const Traced floor = traceRun({SEAMWELL_FLOOR_PROGRAM, f.folder, f.made, f.versions}, trace);
    if (!floor.traced) {
        note("system calls: not measured (strace is not installed)");
        removeFloorFolder(f);
        return;
    }
    const double floorEach = static_cast<double>(floor.calls) / pairs;
    for (const Program& program : programsOf(options)) {
        setNormalsNewer(f.folder, f.pairs);
        const Traced traced = traceRun({program.path, f.folder}, trace);
        const double each = static_cast<double>(traced.calls) / pairs;
        const bool mine = program.path == options.syncProgram;
        row("system calls a converted pair: " + program.name + ", floor", fixed(each),
            fixed(floorEach), each / floorEach, mine ? "<= 17 a pair" : "", !mine || each <= 17.0);
        note("  " + program.name + " a pair: " + callsEachPair(traced, pairs));
    }
    // One file among them converted: the flushes that pass makes, and what it
    // writes besides the file.
    const std::int64_t fileBytes = fileSize(join(f.made, f.pairs[f.pairs.size() / 2].grouted));
    std::int64_t date = kDate + 2;
    for (const Program& program : programsOf(options)) {
        const bool mine = program.path == options.syncProgram;
        const std::string normal = join(f.folder, f.pairs[f.pairs.size() / 2].normal);
        mustWrite(setModified(normal, ++date), normal);
        const Traced flushes =
            traceRun({program.path, f.folder}, trace, "fsync,fdatasync,syncfs,sync_file_range");
        row("flushes of a pass converting 1 file of " + std::to_string(pairs) + ": " +
                program.name + ", floor",
            std::to_string(flushes.calls), "3", static_cast<double>(flushes.calls) / 3.0,
            mine ? "<= 3" : "", !mine || flushes.calls <= 3);
        mustWrite(setModified(normal, ++date), normal);
        const Traced writes =
            traceRun({program.path, f.folder}, trace, "write,pwrite64,writev,pwritev,pwritev2");
        const double besides = static_cast<double>(bytesWritten(writes) - fileBytes) / 1024.0;
        row("KiB written besides the file by that pass: " + program.name, fixed(besides), "64",
            besides / 64.0, mine ? "<= 64 KiB" : "", !mine || besides <= 64.0);
    }
    removeFloorFolder(f);
}

// A pass converting one file of `pairs` against a pass with nothing to do
// over them plus a pass converting one pair alone.
void measureOneEdit(const Options& options, const std::string& work, int pairs) {
    const FloorFolder many = makeFloorFolder(options, work, "one-edit", smallPairs(pairs));
    const FloorFolder alone = makeFloorFolder(options, work, "alone", smallPairs(1));
    const std::string edited = join(many.folder, many.pairs[many.pairs.size() / 2].normal);
    for (const Program& program : programsOf(options)) {
        // Each program's passes leave the folder in step for the other's.
        mustRun({program.path, many.folder});
        std::int64_t date = kDate + 100;
        const std::vector<double> t =
            medianSeconds({{.name = "one edit",
                            .prepare = [&] { mustWrite(setModified(edited, ++date), edited); },
                            .run =
                                [&] {
                                    mustRun({program.path, many.folder});
                                }},
                           {.name = "nothing to do",
                            .prepare = {},
                            .run =
                                [&] {
                                    mustRun({program.path, many.folder});
                                }},
                           {.name = "one pair alone",
                            .prepare = [&] { setNormalsNewer(alone.folder, alone.pairs); },
                            .run =
                                [&] {
                                    mustRun({program.path, alone.folder});
                                }}},
                          options.rounds);
        const bool mine = program.path == options.syncProgram;
        const double ratio = t[0] / (t[1] + t[2]);
        row("1 of " + std::to_string(pairs) + " pairs: " + program.name +
                ", nothing to do + 1 alone",
            milliseconds(t[0]), milliseconds(t[1] + t[2]), ratio, mine ? "<= 1.1x" : "",
            !mine || ratio <= 1.1);
    }
    removeFloorFolder(many);
    removeFloorFolder(alone);
}

}  // namespace

void figureFloor(const Options& options, const std::string& work) {
    heading("7. Passes against the floor (goal: 1.5x disk, 2x tmpfs, from 2000 pairs)",
            "pass                                       seamwell       floor     ratio");
    const std::vector<int> sizes =
        options.quick ? std::vector<int>{200, 2000} : std::vector<int>{200, 2000, 20000};
    note("disk: " + fileSystemName(work) + "; tmpfs: " + fileSystemName(options.tmpfs));
    if (options.previousProgram.empty())
        note("the previous release: not measured (name its seamwell-sync with --previous)");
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
    measureOneEdit(options, work, options.quick ? 20000 : 100000);
}

}  // namespace seamwell::bench
