// seamwell-bench: the speed and memory figures of the engine, each measured
// side by side with what it is judged against, in one run. Prints for every
// figure the two sides, their ratio and the goal.
//
//   seamwell-bench [--dir DIR] [--quick] [--noise] [--no-big] [--figures 12345678] [--repetitions
//   N]
//                  [--tmpfs DIR] [--previous PROGRAM]
//
// Files go into a fresh folder inside DIR (default: $TMPDIR or /tmp), which is
// removed at the end. Every timed run does the whole work again: `prepare`
// steps put the files back (a destination removed, dates set apart) outside
// the timing, so no run finds its result already on disk.

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace seamwell::bench {
namespace {

// ---------------------------------------------------------------------------

constexpr const char* kUsage =
    "usage: seamwell-bench [--dir DIR] [--figures 12345678] [--no-big] [--quick] [--noise]\n"
    "                      [--repetitions N] [--tmpfs DIR] [--previous PROGRAM]\n"
    "  --dir DIR           where the files go (default: $TMPDIR or /tmp)\n"
    "  --figures 12345678  measure only the figures named\n"
    "  --no-big            leave out the sheet of a gigabyte (figure 4)\n"
    "  --quick             small sheets and 3 rounds: a try of the benchmark itself\n"
    "  --noise             masks pixel by pixel at random instead of in runs\n"
    "  --repetitions N     rounds of each figure (default 7)\n"
    "  --tmpfs DIR         a folder on tmpfs for figures 6 and 7 (default: /dev/shm)\n"
    "  --previous PROGRAM  another build's seamwell-sync (the previous release's) to\n"
    "                      run figure 6's pass on the disk as well\n";

int usage(bool asked) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

int run(const Options& options) {
    const std::string work = makeFreshFolder(options.dir);
    if (work.empty()) {
        std::fprintf(stderr, "seamwell-bench: cannot make a folder in %s: %s\n",
                     options.dir.c_str(), std::strerror(errno));
        return 2;
    }

    std::printf("seamwell-bench: build %s, %ld processors, files in %s\n", SEAMWELL_BUILD_TYPE,
                ::sysconf(_SC_NPROCESSORS_ONLN), work.c_str());
    std::printf("compiler: %s; flags: %s\n", SEAMWELL_COMPILER, SEAMWELL_FLAGS);
    std::printf("disk: %s\n", fileSystemName(work).c_str());
    std::printf("medians of %d rounds after %d warm-up%s, the sides of each figure in turn\n",
                options.rounds.repetitions, options.rounds.warmups,
                options.rounds.warmups == 1 ? "" : "s");
#ifndef NDEBUG
    std::printf("WARNING: assertions are on; build the release preset for real figures\n");
#endif

    std::vector<LargePair> pairs;
    for (const KindInfo& info : kKinds) pairs.push_back(makeLargePair(work, info.kind, options));

    auto wanted = [&](char figure) { return options.figures.find(figure) != std::string::npos; };
    if (wanted('1')) figureConversions(pairs, options);
    if (wanted('2')) figureMaskedAgainstUnmasked(pairs, options, work);
    if (wanted('3')) figurePass(options, work);
    if (wanted('4')) figureMemory(options, work);
    if (wanted('5')) figureOtherTools(pairs, options, work);
    if (wanted('6')) figureManyPairs(options, work);
    if (wanted('7')) figureFloor(options, work);
    if (wanted('8')) figurePictures(options, work);

    std::filesystem::remove_all(work);
    std::printf("\n%s\n", misses == 0
                              ? "Every measured figure meets its goal."
                              : (std::to_string(misses) + " figures miss their goal.").c_str());
    return 0;
}

}  // namespace
}  // namespace seamwell::bench

int main(int argc, char** argv) {
    using namespace seamwell::bench;
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
        } else if (arg == "--quick") {
            options.quick = true;
            options.rounds = {.warmups = 1, .repetitions = 3};
        } else if (arg == "--noise") {
            options.noise = true;
        } else if (arg == "--no-big") {
            options.big = false;
        } else if (arg == "--figures" && i + 1 < argc) {
            options.figures = argv[++i];
        } else if (arg == "--tmpfs" && i + 1 < argc) {
            options.tmpfs = argv[++i];
        } else if (arg == "--previous" && i + 1 < argc) {
            options.previousProgram = argv[++i];
        } else if (arg == "--repetitions" && i + 1 < argc) {
            options.rounds.repetitions = std::max(1, std::atoi(argv[++i]));
        } else {
            return usage(arg == "--help");
        }
    }
    return run(options);
}
