/*
 * Times a sync pass run inside this process over one large generated folder, against a bare loop
 * of `stat` calls on the same names, then passes with kept versions on against passes with them
 * off. Four measurements share that folder and run in a fixed order: all in step, a few pairs out
 * of step, one whole set out of step, and in step again. Between them only file dates and the
 * versions switch are changed, so each relies on the state the one before leaves. The `prepare`
 * steps set dates outside the timing, and a pass summary that contradicts the expected state ends
 * the program with status 2.
 */
#include "bench_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sheets.h"
#include "sync/pair_names.h"
#include "sync/sync_pass.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 3: a pass over a large folder

namespace {

constexpr int kRunLength = 1000;  // masked bitmaps and sprite sheets in each set
// Picks 1000 / 100 = 10 pairs from each run; over six sets and two kinds that makes 120 pairs a
// pass.
constexpr int kOutOfStepEvery = 100;

// Both files of a pair get the same date, `kDate`, which is what makes the pair count as in step.
// Six sets of two kinds with 1000 pairs each come to 24000 files.
void writeLargeFolder(const std::string& folder) {
    for (int set = kFirstSet; set <= kLastSet; ++set) {
        for (GraphicsKind kind : {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet}) {
            for (int index = 0; index < kRunLength; ++index) {
                const std::string normal = join(folder, numberedName(setDigit(set), kind, index));
                const std::string grouted =
                    join(folder, groutedName(numberedName(setDigit(set), kind, index)));
                mustWrite(writeNormalSheet(normal, kind, smallCounts(kind), kDate), normal);
                mustWrite(writeGroutedSheet(grouted, kind, smallCounts(kind), kDate), grouted);
            }
        }
    }
}

// Puts one pair in a hundred out of step again, the even ones with the normal
// file newer, the odd ones with the grouted file newer.
void setOutOfStep(const std::string& folder) {
    for (int set = kFirstSet; set <= kLastSet; ++set) {
        for (GraphicsKind kind : {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet}) {
            for (int index = 0; index < kRunLength; index += kOutOfStepEvery) {
                const std::string normal = numberedName(setDigit(set), kind, index);
                // Parity is taken from the position among the picked pairs, not from the index,
                // since every picked index is even: 200 / 100 = 2 makes the normal file newer, 300
                // / 100 = 3 the grouted one.
                const bool normalNewer = (index / kOutOfStepEvery) % 2 == 0;
                // Both dates are set outright, so the result is the same whatever dates an earlier
                // pass left.
                setModified(join(folder, normal), kDate + (normalNewer ? 1 : 0));
                setModified(join(folder, groutedName(normal)), kDate + (normalNewer ? 0 : 1));
            }
        }
    }
}

// Puts every pair of set 1 out of step: 2000 conversions a pass.
void setSetOneOutOfStep(const std::string& folder, FileTimestamp round) {
    for (GraphicsKind kind : {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet}) {
        for (int index = 0; index < kRunLength; ++index) {
            const std::string normal = numberedName(setDigit(kFirstSet), kind, index);
            const bool normalNewer = index % 2 == 0;
            // Each round has its own two dates, so none repeats an earlier round's: round 11 uses
            // `kDate` + 22 and + 23, round 12 uses + 24 and + 25.
            setModified(join(folder, normal), kDate + 2 * round + (normalNewer ? 1 : 0));
            setModified(join(folder, groutedName(normal)),
                        kDate + 2 * round + (normalNewer ? 0 : 1));
        }
    }
}

// Turns the kept versions on or off for `folder`.
void keepVersions(const std::string& folder, bool keep) {
    // The presence of this file is the switch, not its content. Removing it when it is already
    // missing is no error, so either setting can be repeated.
    const std::string off = join(folder, ".seamwell/no-versions");
    std::filesystem::create_directories(join(folder, ".seamwell"));
    if (keep)
        std::filesystem::remove(off);
    else
        mustWrite(std::fopen(off.c_str(), "w") != nullptr, off);
}

// The floor of a pass: every name the pass looks at, built and stat'ed in a
// plain loop (the tile sheets, each run up to the index where both are missing).
int readDatesInPlainLoop(const std::string& folder) {
    int found = 0;
    char path[4096];
    struct stat status {};
    // Looks at whatever name `path` holds at that moment, so each call must follow the `snprintf`
    // that fills the buffer.
    auto present = [&] {
        if (::stat(path, &status) != 0) return false;
        found += status.st_mtim.tv_sec != 0;
        return true;
    };
    const char* in = folder.c_str();
    for (int set = kFirstSet; set <= kLastSet; ++set) {
        const char digit = setDigit(set);
        for (const KindInfo& info : kKinds) {
            if (info.numbered) continue;
            std::snprintf(path, sizeof path, "%s/%c%s.BMP", in, digit, info.stem);
            present();
            std::snprintf(path, sizeof path, "%s/G%c%s.BMP", in, digit, info.stem);
            present();
        }
        for (const KindInfo& info : kKinds) {
            if (!info.numbered) continue;
            for (int index = 0; index < kIndexLimit; ++index) {
                std::snprintf(path, sizeof path, "%s/%c%s%04d.BMP", in, digit, info.stem, index);
                const bool normal = present();
                std::snprintf(path, sizeof path, "%s/G%c%s%04d.BMP", in, digit, info.stem, index);
                // Both names are tried before the test, as one half of a pair may exist alone; a
                // gap ends the run only when both are missing.
                const bool grouted = present();
                if (!normal && !grouted) break;
            }
        }
    }
    return found;
}

PassSummary runPass(const std::string& folder) {
    ResultLog log;
    PassOptions options;
    options.folder = folder;
    return syncPass(log, options);
}

}  // namespace

void figurePass(const Options& options, const std::string& work) {
    heading("3. A sync pass over six sets of 1000 masked bitmaps and 1000 sprite sheets",
            "folder                                     pass      plain loop     ratio");
    note("plain loop: the same names built with snprintf and stat'ed, nothing else");
    const std::string folder = makeFolder(work, "pass");
    writeLargeFolder(folder);
    const int files = readDatesInPlainLoop(folder);

    // Overwritten by each run, so the checks below see the last pass.
    PassSummary summary;
    const std::vector<double> inStep = medianSeconds(
        {{.name = "pass", .prepare = {}, .run = [&] { summary = runPass(folder); }},
         {.name = "loop", .prepare = {}, .run = [&] { readDatesInPlainLoop(folder); }}},
        options.rounds);
    // A conversion here would mean that the time measured is not that of an idle pass.
    if (summary.converted != 0 || summary.failed != 0) {
        std::fprintf(stderr, "seamwell-bench: the folder was not in step\n");
        std::exit(2);
    }
    row("all " + std::to_string(files) + " files in step", milliseconds(inStep[0]),
        milliseconds(inStep[1]), inStep[0] / inStep[1], "<= 2x", inStep[0] / inStep[1] <= 2.0);

    // The loop gets the same preparation as the pass, so both sides start from freshly dated
    // files.
    const std::vector<double> outOfStep =
        medianSeconds({{.name = "pass",
                        .prepare = [&] { setOutOfStep(folder); },
                        .run = [&] { summary = runPass(folder); }},
                       {.name = "loop",
                        .prepare = [&] { setOutOfStep(folder); },
                        .run = [&] { readDatesInPlainLoop(folder); }}},
                      options.rounds);
    if (summary.failed != 0) {
        std::fprintf(stderr, "seamwell-bench: %d conversions of the pass failed\n", summary.failed);
        std::exit(2);
    }
    row("one pair in 100 out of step", milliseconds(outOfStep[0]), milliseconds(outOfStep[1]),
        outOfStep[0] / outOfStep[1], "", true);
    // Spreads the extra time over the conversions: with medians of 0.250 s and 0.010 s and 120
    // pairs, 0.240 / 120 gives 2 ms each.
    note(std::to_string(summary.converted) + " pairs converted a pass: " +
         milliseconds((outOfStep[0] - inStep[0]) / summary.converted) +
         " more a conversion than an in-step pair (two fsyncs each)");

    // What keeping the replaced files costs, each side with the pass's memory.
    FileTimestamp round = 10;
    // Kept apart from `summary` so that a failure on one side is not overwritten by the other
    // side's run.
    PassSummary offSummary;
    // Both sides advance the same `round`, so whichever runs next finds set 1 out of step again.
    const std::vector<double> versions = medianSeconds(
        {{.name = "kept",
          .prepare = [&] { keepVersions(folder, true), setSetOneOutOfStep(folder, ++round); },
          .run = [&] { summary = runPass(folder); }},
         {.name = "off",
          .prepare = [&] { keepVersions(folder, false), setSetOneOutOfStep(folder, ++round); },
          .run = [&] { offSummary = runPass(folder); }}},
        options.rounds);
    if (summary.failed != 0 || offSummary.failed != 0 || summary.converted != 2 * kRunLength) {
        std::fprintf(stderr, "seamwell-bench: the passes with versions did not convert set 1\n");
        std::exit(2);
    }
    heading("3b. Versions: a pass keeping every file it replaces, against one with them off",
            "folder                                     kept      off            ratio");
    row(std::to_string(summary.converted) + " conversions", milliseconds(versions[0]),
        milliseconds(versions[1]), versions[0] / versions[1], "<= 1.1x",
        versions[0] / versions[1] <= 1.1);
    // Only the switch changes here, no dates: the passes before have left every pair in step, so
    // this shows what the setting costs when nothing is replaced.
    const std::vector<double> steady =
        medianSeconds({{.name = "kept",
                        .prepare = [&] { keepVersions(folder, true); },
                        .run = [&] { runPass(folder); }},
                       {.name = "off",
                        .prepare = [&] { keepVersions(folder, false); },
                        .run = [&] { runPass(folder); }}},
                      options.rounds);
    // The goal is printed as about 1x but counted as met up to 1.1: a ratio of 1.08 passes, 1.12
    // does not.
    row("all " + std::to_string(files) + " files in step", milliseconds(steady[0]),
        milliseconds(steady[1]), steady[0] / steady[1], "~1x", steady[0] / steady[1] <= 1.1);
    std::filesystem::remove_all(folder);
}

}  // namespace seamwell::bench
