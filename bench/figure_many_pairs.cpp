#include "bench_support.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sheets.h"
#include "sync/pair_names.h"
#include "sync/worker_pool.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 6: a pass that converts many small pairs, as after a checkout or a
// batch export: seamwell-sync on the disk against the same pass on tmpfs,
// where putting a file on disk costs nothing, and against another build of
// seamwell-sync (--previous) on the same disk.

namespace {

constexpr GraphicsKind kManyPairsKinds[] = {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet};

// Masked bitmaps and sprite sheets of the first set, as many of each.
int pairsOfEachKind(const Options& options) {
    return options.quick ? 100 : 1000;
}

struct PairPaths {
    std::string normal;
    std::string grouted;
};
PairPaths pairPaths(const std::string& folder, GraphicsKind kind, int index) {
    const std::string normal = numberedName(setDigit(kFirstSet), kind, index);
    return {join(folder, normal), join(folder, groutedName(normal))};
}

void writePairs(const std::string& folder, int perKind) {
    for (GraphicsKind kind : kManyPairsKinds) {
        for (int index = 0; index < perKind; ++index) {
            const PairPaths pair = pairPaths(folder, kind, index);
            mustWrite(writeNormalSheet(pair.normal, kind, smallCounts(kind), kDate), pair.normal);
            mustWrite(writeGroutedSheet(pair.grouted, kind, smallCounts(kind), kDate),
                      pair.grouted);
        }
    }
}

// Makes every normal file newer than its twin again, so that the next pass
// converts every pair, and puts the new dates on the disk, so that the pass's
// flushes carry only its own writes.
void setNormalsNewer(const std::string& folder, int perKind) {
    for (GraphicsKind kind : kManyPairsKinds) {
        for (int index = 0; index < perKind; ++index) {
            const PairPaths pair = pairPaths(folder, kind, index);
            mustWrite(setModified(pair.normal, kDate + 1), pair.normal);
            mustWrite(setModified(pair.grouted, kDate), pair.grouted);
        }
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mustWrite(fd >= 0 && ::syncfs(fd) == 0, folder);
    ::close(fd);
}

std::int64_t modifiedSeconds(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mtim.tv_sec : -1;
}

void runSync(const std::string& program, const std::string& folder) {
    if (runProgram({program, folder}).status != 0) {
        std::fprintf(stderr, "seamwell-bench: %s failed in %s\n", program.c_str(), folder.c_str());
        std::exit(2);
    }
}

// A pair the last pass did not convert would leave its grouted file older.
void mustBeConverted(const std::string& program, const std::string& folder, int perKind) {
    runSync(program, folder);  // converts whatever the last timed pass left out of step
    setNormalsNewer(folder, perKind);
    runSync(program, folder);
    for (GraphicsKind kind : kManyPairsKinds) {
        for (int index = 0; index < perKind; ++index) {
            const std::string grouted = pairPaths(folder, kind, index).grouted;
            if (modifiedSeconds(grouted) != kDate + 1) {
                std::fprintf(stderr, "seamwell-bench: %s left %s unconverted\n", program.c_str(),
                             grouted.c_str());
                std::exit(2);
            }
        }
    }
}

Side passSide(const std::string& name, const std::string& program, const std::string& folder,
              int perKind) {
    return {.name = name,
            .prepare = [folder, perKind] { setNormalsNewer(folder, perKind); },
            .run = [program, folder] { runSync(program, folder); }};
}

}  // namespace

void figureManyPairs(const Options& options, const std::string& work) {
    const int perKind = pairsOfEachKind(options);
    const int pairs = 2 * perKind;
    const std::string title = "6. A pass converting " + std::to_string(pairs) +
                              " small pairs, on the disk against tmpfs (goal: at most 3x)";
    heading(title.c_str(),
            "pass                                       disk           other     ratio");
    const std::string disk = makeFolder(work, "many-pairs");
    note("disk: " + fileSystemName(disk) + "; tmpfs: " + fileSystemName(options.tmpfs));
    note("this seamwell-sync converts " + std::to_string(defaultWorkers()) +
         " pairs side by side here");
    const std::string tmpfs = isTmpfs(options.tmpfs) ? makeFreshFolder(options.tmpfs) : "";
    if (tmpfs.empty()) {
        note("not measured: " + options.tmpfs + " is no writable tmpfs (name one with --tmpfs)");
        std::filesystem::remove_all(disk);
        return;
    }
    writePairs(disk, perKind);
    writePairs(tmpfs, perKind);

    std::vector<Side> sides = {passSide("disk", options.syncProgram, disk, perKind),
                               passSide("tmpfs", options.syncProgram, tmpfs, perKind)};
    if (!options.previousProgram.empty())
        sides.push_back(passSide("previous", options.previousProgram, disk, perKind));
    const std::vector<double> t = medianSeconds(sides, options.rounds);
    mustBeConverted(options.syncProgram, disk, perKind);
    mustBeConverted(options.syncProgram, tmpfs, perKind);

    row("this seamwell-sync: disk, tmpfs", milliseconds(t[0]), milliseconds(t[1]), t[0] / t[1],
        "<= 3x", t[0] / t[1] <= 3.0);
    if (options.previousProgram.empty()) {
        note("the previous release: not measured (name its seamwell-sync with --previous)");
    } else {
        mustBeConverted(options.previousProgram, disk, perKind);
        row("on the disk: this one, --previous", milliseconds(t[0]), milliseconds(t[2]),
            t[0] / t[2], "<= 0.25x", t[0] / t[2] <= 0.25);
    }
    note(milliseconds(t[0] / pairs) + " a pair on the disk, " + milliseconds(t[1] / pairs) +
         " on tmpfs (the whole program each pass, its output thrown away)");
    std::filesystem::remove_all(disk);
    std::filesystem::remove_all(tmpfs);
}

}  // namespace seamwell::bench
