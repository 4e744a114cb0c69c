/*
 * Compares the peak memory of the sync program on a tiny sheet with its peak on a huge one, to
 * show whether memory use grows with sheet size. Each measurement starts the program as a child
 * process on a folder holding one normal sheet, and the child's resident maximum is what gets
 * compared. The tiny side runs first; the huge side is skipped with a note when it is switched off
 * or the disk lacks room.
 */
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sheets.h"
#include "sync/pair_names.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 4: memory

namespace {

// Counts for a normal sheet of at least `bytes` bytes.
Counts countsForNormalBytes(GraphicsKind kind, std::int64_t bytes) {
    const KindInfo& info = kindInfo(kind);
    Counts counts = largeCounts(kind, false);
    // Bytes one step down adds at this width. The division below rounds up: with 1000 bytes a step
    // and 2500 asked for, (2500 + 999) / 1000 gives 3 steps, not 2.
    const std::int64_t perDown = info.degroutBytes({counts.across, 1});
    counts.down = static_cast<std::int32_t>((bytes + perDown - 1) / perDown);
    return counts;
}

// The kind for the memory figure: masked bitmaps seek back over every row,
// the most the buffered files are asked to do.
constexpr GraphicsKind kMemoryKind = GraphicsKind::MaskedBitmap;

long peakResidentKiB(const std::string& folder, GraphicsKind kind, const Options& options,
                     int runs) {
    std::vector<double> peaks;
    const std::string grouted = join(folder, groutedName(normalNameOf(kind)));
    for (int i = 0; i < runs; ++i) {
        // With the grouted file gone, each run has a full conversion to do; one left over from the
        // previous run could leave the child idle and its peak meaningless.
        removeFile(grouted);
        const ChildRun run = runProgram({options.syncProgram, folder});
        // A zero exit status is not enough: fileSize gives -1 for a missing file, so a child that
        // converted nothing also ends the benchmark.
        if (run.status != 0 || fileSize(grouted) < 0) {
            std::fprintf(stderr, "seamwell-bench: seamwell-sync failed in %s\n", folder.c_str());
            std::exit(2);
        }
        peaks.push_back(static_cast<double>(run.maxResidentKiB));
    }
    removeFile(grouted);
    return static_cast<long>(median(peaks));
}

}  // namespace

void figureMemory(const Options& options, const std::string& work) {
    const GraphicsKind kind = kMemoryKind;
    heading(
        "4. Peak resident memory of seamwell-sync, a tiny sheet against a huge one (goal: the "
        "same within 1 MiB)",
        "sheet                                     huge         tiny    ratio");
    const std::string tinyFolder = makeFolder(work, "memory-tiny");
    const std::string tinyPath = join(tinyFolder, normalNameOf(kind));
    mustWrite(writeNormalSheet(tinyPath, kind, smallCounts(kind), kDate), tinyPath);
    const long tiny = peakResidentKiB(tinyFolder, kind, options, 5);

    const std::int64_t hugeBytes = options.quick ? (64LL << 20) : (1LL << 30);
    const Counts counts = countsForNormalBytes(kind, hugeBytes);
    const std::int64_t needed =
        normalSize(kind, counts).length + 2 * groutedSize(kind, counts).length;
    if (!options.big) {
        note("huge sheet: not measured (--no-big)");
        return;
    }
    // Asks for a further 1 GiB on top of the computed need, so the disk is not run down to its
    // last bytes.
    if (freeBytes(work) < needed + (1LL << 30)) {
        note("huge sheet: not measured, " + megabytes(needed) + " of free disk space needed in " +
             work);
        return;
    }
    const std::string hugeFolder = makeFolder(work, "memory-huge");
    const std::string hugePath = join(hugeFolder, normalNameOf(kind));
    mustWrite(writeNormalSheet(hugePath, kind, counts, kDate), hugePath);
    const double start = nowSeconds();
    const long huge = peakResidentKiB(hugeFolder, kind, options, options.quick ? 1 : 2);
    // Mean wall time of a run, unlike the memory figure, which is a median. The divisor must match
    // the run count passed just above.
    const double took = (nowSeconds() - start) / (options.quick ? 1 : 2);
    std::filesystem::remove_all(hugeFolder);

    char a[32], b[32];
    std::snprintf(a, sizeof a, "%ld KiB", huge);
    std::snprintf(b, sizeof b, "%ld KiB", tiny);
    // The verdict rests on the difference, not the printed ratio: 3000 KiB against 3900 KiB shows
    // a ratio of 1.3 but passes, being 900 KiB apart. A huge side below the tiny one passes too.
    row(std::string(kindName(kind)) + " engrout, " + megabytes(normalSize(kind, counts).length) +
            " to " + megabytes(groutedSize(kind, counts).length),
        a, b, static_cast<double>(huge) / static_cast<double>(tiny), "<= +1 MiB",
        huge - tiny <= 1024);
    note("difference " + std::to_string(huge - tiny) + " KiB; the huge conversion took " +
         milliseconds(took) + " (ru_maxrss of the child, median of runs)");
}

}  // namespace seamwell::bench
