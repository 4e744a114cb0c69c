#include "bench_support.h"

#include <unistd.h>

#include <filesystem>

#include "convert/picture.h"
#include "sheets.h"
#include "sync/pair_names.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 8: the pictures of a change. The window's view of a 64 MB sheet
// (both versions read, every pixel compared, the pictures kept) against
// ImageMagick reading the same sheet and writing it as a PNG; and the
// command's one PNG of a dry run over 2000 files against ImageMagick
// stacking the same files into one PNG.

namespace {

constexpr const char* kImageMagick = "/usr/bin/convert";

// A grouted sheet of 16x16 tiles of about 64 MB: 7990 x 7990 pixels
// (a quarter of the sides with --quick).
Counts viewCounts(bool quick) {
    return quick ? Counts{118, 118} : Counts{470, 470};
}

// Masked bitmaps and sprite sheets of every set, normal files only: a dry
// run would make every twin. 167 of each kind in each of the six sets.
constexpr int kNumberedPerKind = 167;

std::vector<std::string> writeDryRunFolder(const std::string& folder, bool quick) {
    std::vector<std::string> files;
    const int perKind = quick ? 17 : kNumberedPerKind;
    for (int set = kFirstSet; set <= kLastSet; ++set)
        for (GraphicsKind kind : {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet})
            for (int index = 0; index < perKind; ++index) {
                const std::string path = join(folder, numberedName(setDigit(set), kind, index));
                mustWrite(writeNormalSheet(path, kind, smallCounts(kind), kDate), path);
                files.push_back(path);
            }
    return files;
}

}  // namespace

void figurePictures(const Options& options, const std::string& work) {
    heading(
        "8. The pictures of a change against ImageMagick writing the same files as PNG "
        "(goal: the view well under a second, the dry run's PNG a few seconds)",
        "picture                                seamwell     ImageMagick     ratio");
    const bool haveMagick = ::access(kImageMagick, X_OK) == 0;
    const Rounds rounds{.warmups = 1, .repetitions = options.quick ? 1 : 3};
    const std::string output = join(work, "picture.png");

    const std::string folder = makeFolder(work, "view");
    const std::string before = join(folder, "G1TIL0000.v1@host.BMP");
    const std::string after = join(folder, "G1TIL0000.BMP");
    const Counts counts = viewCounts(options.quick);
    mustWrite(writeGroutedSheet(before, GraphicsKind::UnmaskedTiles16, counts, kDate), before);
    mustWrite(writeGroutedSheet(after, GraphicsKind::UnmaskedTiles16, counts, kDate, true), after);
    const Side view{.name = "view",
                    .prepare = [] {},
                    .run =
                        [&] {
                            const ChangePicture change = compareVersionFiles(
                                GraphicsKind::UnmaskedTiles16, Version::Grouted, before, after);
                            if (change.changedCount == 0) note("the view found no change");
                        }};
    const Side magickView{.name = "ImageMagick",
                          .prepare = [&] { removeFile(output); },
                          .run =
                              [&] {
                                  runProgram({kImageMagick, after, output});
                              }};
    const std::int64_t sheetBytes = fileSize(after);
    if (haveMagick) {
        const std::vector<double> t = medianSeconds({view, magickView}, rounds);
        row("view of a " + megabytes(sheetBytes) + " sheet", milliseconds(t[0]), milliseconds(t[1]),
            t[1] / t[0], "< 1 s", t[0] < 1.0);
    } else {
        const std::vector<double> t = medianSeconds({view}, rounds);
        row("view of a " + megabytes(sheetBytes) + " sheet", milliseconds(t[0]), "-", 0, "< 1 s",
            t[0] < 1.0);
        note("ImageMagick: not installed (./dev test installs it)");
    }
    std::filesystem::remove_all(folder);

    const std::string many = makeFolder(work, "dry-run");
    const std::vector<std::string> files = writeDryRunFolder(many, options.quick);
    const Side dryRun{
        .name = "dry run's PNG",
        .prepare = [&] { removeFile(output); },
        .run =
            [&] {
                runProgram({options.syncProgram, "--dry-run", "--picture", output, many});
            }};
    std::vector<std::string> stack = {kImageMagick};
    stack.insert(stack.end(), files.begin(), files.end());
    stack.push_back("-append");
    stack.push_back(output);
    const Side magickStack{.name = "ImageMagick",
                           .prepare = [&] { removeFile(output); },
                           .run = [&] { runProgram(stack); }};
    const std::string what = "PNG of a " + std::to_string(files.size()) + "-file dry run";
    if (haveMagick) {
        const std::vector<double> t = medianSeconds({dryRun, magickStack}, rounds);
        row(what, milliseconds(t[0]), milliseconds(t[1]), t[1] / t[0], "< 5 s", t[0] < 5.0);
    } else {
        const std::vector<double> t = medianSeconds({dryRun}, rounds);
        row(what, milliseconds(t[0]), "-", 0, "< 5 s", t[0] < 5.0);
    }
    note(
        "ratio: ImageMagick's time over seamwell's; seamwell's dry run also plans the pass and "
        "converts every file in memory, ImageMagick only stacks the files");
    removeFile(output);
    std::filesystem::remove_all(many);
}

}  // namespace seamwell::bench
