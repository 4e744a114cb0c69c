// What the benchmark's figures share: the options, the printing of rows, files
// and processes, and the large sheet of each kind that figures 1, 2 and 5
// convert. Each figure lives in its own figure_*.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/frame.h"
#include "grout/kind_table.h"
#include "timing.h"

namespace seamwell::bench {

constexpr std::int64_t kDate = 1700000000;  // the date of every sheet written

struct Options {
    std::string dir;
    bool quick = false;                // small sheets, few rounds: to try the benchmark itself
    bool noise = false;                // masks pixel by pixel at random instead of in runs
    bool big = true;                   // the sheet of a gigabyte and more in the memory figure
    std::string figures = "12345678";  // which figures to measure, by number
    Rounds rounds;
    std::string syncProgram = SEAMWELL_SYNC_PROGRAM;
    std::string previousProgram;     // another build's seamwell-sync, for figure 6
    std::string tmpfs = "/dev/shm";  // a folder on tmpfs, for figure 6
};

// ---- Printing: every row says "met" or "MISSED"; `misses` counts the latter.
extern int misses;
std::string milliseconds(double seconds);
std::string megabytes(std::int64_t bytes);
void heading(const char* title, const char* sides);
// One row: what was measured, the two sides, their ratio and the goal.
void row(const std::string& what, const std::string& a, const std::string& b, double ratio,
         const char* goal, bool met);
void note(const std::string& text);

// ---- Files and processes
std::string join(const std::string& folder, const std::string& name);
std::string makeFolder(const std::string& parent, const std::string& name);
// A new folder of the benchmark's own inside `parent`; "" (errno set) when it cannot be made.
std::string makeFreshFolder(const std::string& parent);
void removeFile(const std::string& path);
// The safe replacement without any conversion: reads the whole source, writes
// `length` bytes of it (again from the start where it is shorter) to a new
// file beside the destination, puts that file on disk, renames it over the
// destination and puts the folder on disk.
void writeSafely(const std::string& sourcePath, const std::string& destinationPath,
                 std::int64_t length);
struct ChildRun {
    int status = -1;
    long maxResidentKiB = 0;
};
// Runs `argv` with its output thrown away and waits for it.
ChildRun runProgram(const std::vector<std::string>& argv);
// Both end the benchmark with a message on failure.
void mustSucceed(const ConversionResult& conversion, const std::string& what);
void mustWrite(bool written, const std::string& path);
std::string fileSystemName(const std::string& path);
bool isTmpfs(const std::string& path);
std::int64_t freeBytes(const std::string& path);
// The pair of names the pass would use for a kind (index 0 for numbered ones).
std::string normalNameOf(GraphicsKind kind);
const char* directionName(Direction direction);
// Small pictures, as a game's masked bitmaps and sprites are: 32 x 32 and
// 48 x 32 pixels normal.
Counts smallCounts(GraphicsKind kind);

// ---- One large sheet of each kind, written once for each direction
// Counts that give a grouted sheet of about 16 MB (1 MB with --quick).
Counts largeCounts(GraphicsKind kind, bool quick);
struct LargePair {
    GraphicsKind kind;
    Counts counts;
    // One folder per direction, so that each direction's source stays as written.
    std::string folder[2];
};
std::string sourceOf(const LargePair& pair, Direction direction);
std::string destinationOf(const LargePair& pair, Direction direction);
std::int64_t destinationPixelBytes(const LargePair& pair, Direction direction);
std::int64_t destinationFileBytes(const LargePair& pair, Direction direction);
LargePair makeLargePair(const std::string& work, GraphicsKind kind, const Options& options);
// The whole conversion, through the frame.
void convertLarge(const LargePair& pair, Direction direction);

// ---- The figures, in the order printed
void figureConversions(const std::vector<LargePair>& pairs, const Options& options);
void figureMaskedAgainstUnmasked(const std::vector<LargePair>& pairs, const Options& options,
                                 const std::string& work);
void figurePass(const Options& options, const std::string& work);
void figureMemory(const Options& options, const std::string& work);
void figureOtherTools(const std::vector<LargePair>& pairs, const Options& options,
                      const std::string& work);
void figureManyPairs(const Options& options, const std::string& work);
void figureFloor(const Options& options, const std::string& work);
void figurePictures(const Options& options, const std::string& work);

}  // namespace seamwell::bench
