#include "bench_support.h"

#include <unistd.h>
#include <filesystem>

#include "sheets.h"
#include "sync/pair_names.h"
#include "timing.h"

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Figure 5: what a user would do instead

namespace {

constexpr const char* kImageMagick = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";

// The nearest thing a user would script with Pillow: cut the 4-bit sheet into
// 16x16 tiles, paste each into an 8-bit picture one pixel apart on a grout
// background, add the grout colour to the palette and save an 8-bit BMP.
constexpr const char* kPillowScript = R"(
import sys
from PIL import Image
source = Image.open(sys.argv[1])
across, down = source.width // 16, source.height // 16
out = Image.new("P", (17 * across, 17 * down), 16)
out.putpalette(source.getpalette()[:48] + [0xE0, 0xA0, 0x00] + [0] * (3 * 239))
for y in range(down):
    for x in range(across):
        out.paste(source.crop((16 * x, 16 * y, 16 * x + 16, 16 * y + 16)), (17 * x, 17 * y))
out.save(sys.argv[2], "BMP")
)";

bool pillowInstalled() {
    return ::access(kPython, X_OK) == 0 &&
           runProgram({kPython, "-c", "import PIL.Image"}).status == 0;
}

// ImageMagick's nearest equivalent, the fastest of the ways tried: for each
// row of tiles, cut the row into 16x16 tiles, extend each to 17x17 on the grout
// colour and put them side by side; stack the rows; write an uncompressed
// 8-bit BMP. (Moving every tile with -set page and -layers merge took seconds
// for a 1 MB sheet; montage took three times as long as this.) Its picture is
// the same as seamwell-sync's (checked with `compare -metric AE`).
std::vector<std::string> imageMagickCommand(const std::string& source, const std::string& output,
                                            Counts counts) {
    std::vector<std::string> command = {kImageMagick, source,     "-write",
                                        "mpr:sheet",  "+delete",  "-background",
                                        "#E0A000",    "-gravity", "northwest"};
    const std::string rowSize = std::to_string(16 * counts.across) + "x16";
    for (std::int32_t y = 0; y < counts.down; ++y) {
        for (const std::string& word :
             {std::string("("), std::string("mpr:sheet"), std::string("-crop"),
              rowSize + "+0+" + std::to_string(16 * y), std::string("+repage"),
              std::string("-crop"), std::string("16x16"), std::string("+repage"),
              std::string("-extent"), std::string("17x17"), std::string("+append"),
              std::string(")")})
            command.push_back(word);
    }
    for (const char* word : {"-append", "-type", "Palette", "-compress", "none"})
        command.push_back(word);
    command.push_back("BMP3:" + output);
    return command;
}

}  // namespace

void figureOtherTools(const std::vector<LargePair>& pairs, const Options& options,
                      const std::string& work) {
    heading(
        "5. seamwell-sync against a general image tool doing the same (goal: at least 10x "
        "faster)",
        "tool, engrout of UnmaskedTiles16            tool    seamwell-sync   speed-up");
    const LargePair& pair = pairs[0];  // UnmaskedTiles16
    const std::string folder = makeFolder(work, "tools");
    const std::string normal = join(folder, normalNameOf(pair.kind));
    std::filesystem::copy_file(sourceOf(pair, Direction::Engrout), normal,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string grouted = join(folder, groutedName(normalNameOf(pair.kind)));
    const std::string output = join(work, "tool-output.bmp");
    const VersionGeometry size = groutedSize(pair.kind, pair.counts);
    const Rounds rounds{.warmups = 1, .repetitions = options.quick ? 1 : 3};

    const Side seamwell{.name = "seamwell-sync",
                        .prepare = [&] { removeFile(grouted); },
                        .run =
                            [&] {
                                runProgram({options.syncProgram, folder});
                            }};
    struct Tool {
        const char* name;
        bool installed;
        std::vector<std::string> command;
    };
    const Tool tools[] = {
        {"ImageMagick convert", ::access(kImageMagick, X_OK) == 0,
         imageMagickCommand(normal, output, pair.counts)},
        {"Python Pillow", pillowInstalled(), {kPython, "-c", kPillowScript, normal, output}},
    };
    for (const Tool& tool : tools) {
        if (!tool.installed) {
            note(std::string(tool.name) + ": not installed (./dev bench installs it)");
            continue;
        }
        const std::vector<double> t = medianSeconds({{.name = tool.name,
                                                      .prepare = [&] { removeFile(output); },
                                                      .run = [&] { runProgram(tool.command); }},
                                                     seamwell},
                                                    rounds);
        if (fileSize(output) < size.pixelBytes) {
            note(std::string(tool.name) + ": wrote no picture; not measured");
            continue;
        }
        row(std::string(tool.name) + ", " + megabytes(size.length), milliseconds(t[0]),
            milliseconds(t[1]), t[0] / t[1], ">= 10x", t[0] / t[1] >= 10.0);
    }
    note("seamwell-sync includes process start and its fsyncs; the tools write without fsync");
    removeFile(output);
    std::filesystem::remove_all(folder);
}

}  // namespace seamwell::bench
