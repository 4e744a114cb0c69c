// seamwell-bench: the speed and memory figures of the engine, each measured
// side by side with what it is judged against, in one run. Prints for every
// figure the two sides, their ratio and the goal.
//
//   seamwell-bench [--dir DIR] [--quick] [--noise] [--no-big] [--figures 12345] [--repetitions N]
//
// Files go into a fresh folder inside DIR (default: $TMPDIR or /tmp), which is
// removed at the end. Every timed run does the whole work again: `prepare`
// steps put the files back (a destination removed, dates set apart) outside
// the timing, so no run finds its result already on disk.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "grout/frame.h"
#include "grout/kind_table.h"
#include "grout/layout.h"
#include "platform/system_calls.h"
#include "sheets.h"
#include "sync/pair_names.h"
#include "sync/sync_pass.h"
#include "timing.h"

extern char** environ;

namespace seamwell::bench {
namespace {

constexpr std::int64_t kDate = 1700000000;  // the date of every sheet written

struct Options {
    std::string dir;
    bool quick = false;             // small sheets, few rounds: to try the benchmark itself
    bool noise = false;             // masks pixel by pixel at random instead of in runs
    bool big = true;                // the sheet of a gigabyte and more in the memory figure
    std::string figures = "12345";  // which figures to measure, by number
    Rounds rounds;
    std::string syncProgram = SEAMWELL_SYNC_PROGRAM;
};

// ---------------------------------------------------------------------------
// Printing

int misses = 0;

const char* verdict(bool met) {
    if (!met) ++misses;
    return met ? "met" : "MISSED";
}

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

std::string megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

void heading(const char* title, const char* sides) {
    std::printf("\n%s\n  %s\n", title, sides);
}

// One row: what was measured, the two sides, their ratio and the goal.
void row(const std::string& what, const std::string& a, const std::string& b, double ratio,
         const char* goal, bool met) {
    std::printf("  %-34s %14s  %14s  %7.2fx  %-9s %s\n", what.c_str(), a.c_str(), b.c_str(), ratio,
                goal, goal[0] == '\0' ? "" : verdict(met));
    std::fflush(stdout);
}

void note(const std::string& text) {
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Files and processes

std::string join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

std::string makeFolder(const std::string& parent, const std::string& name) {
    const std::string path = join(parent, name);
    std::filesystem::create_directories(path);
    return path;
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

// The safe replacement without any conversion: reads the whole source, writes
// `length` bytes of it (again from the start where it is shorter) to a new
// file beside the destination, puts that file on disk, renames it over the
// destination and puts the folder on disk.
void writeSafely(const std::string& sourcePath, const std::string& destinationPath,
                 std::int64_t length) {
    static std::vector<std::uint8_t> buffer(1 << 16);
    const std::string folder = std::filesystem::path(destinationPath).parent_path();
    const std::string temp = join(folder, ".bench-safe-write.tmp");
    const int in = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "seamwell-bench: cannot open %s or %s\n", sourcePath.c_str(),
                     temp.c_str());
        std::exit(2);
    }
    std::int64_t written = 0;
    bool sourceEnded = false;
    while (!sourceEnded || written < length) {
        ssize_t got = 0;
        if (!sourceEnded) {
            got = ::read(in, buffer.data(), buffer.size());
            if (got <= 0) {
                sourceEnded = true;
                continue;
            }
        } else {
            got = static_cast<ssize_t>(buffer.size());  // the source was shorter: its bytes again
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(length - written, static_cast<std::int64_t>(got)));
        if (wanted > 0 && ::write(out, buffer.data(), wanted) != static_cast<ssize_t>(wanted)) {
            std::fprintf(stderr, "seamwell-bench: write to %s failed\n", temp.c_str());
            std::exit(2);
        }
        written += static_cast<std::int64_t>(wanted);
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::rename(temp.c_str(), destinationPath.c_str());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

struct ChildRun {
    int status = -1;
    long maxResidentKiB = 0;
};

// Runs `argv` with its output thrown away and waits for it.
ChildRun runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildRun result;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxResidentKiB = usage.ru_maxrss;
    return result;
}

void mustSucceed(const ConversionError& error, const std::string& what) {
    if (error.ok()) return;
    std::fprintf(stderr, "seamwell-bench: %s failed: %s\n", what.c_str(),
                 describeError(error).c_str());
    std::exit(2);
}

void mustWrite(bool written, const std::string& path) {
    if (written) return;
    std::fprintf(stderr, "seamwell-bench: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(2);
}

std::string fileSystemName(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x01021994UL:
            return "tmpfs (memory: fsync costs nothing)";
        case 0xEF53UL:
            return "ext2/3/4 (a disk: fsync waits for it)";
        case 0x58465342UL:
            return "xfs (a disk: fsync waits for it)";
        case 0x9123683EUL:
            return "btrfs (a disk: fsync waits for it)";
        case 0x794C7630UL:
            return "overlayfs";
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "file system type 0x%lx",
                          static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

std::int64_t freeBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// The pair of names the pass would use for a kind (index 0 for numbered ones).
std::string normalNameOf(GraphicsKind kind) {
    return kindInfo(kind).numbered ? numberedName('1', kind, 0) : tileSheetName('1', kind);
}

const char* directionName(Direction direction) {
    return direction == Direction::Engrout ? "engrout" : "degrout";
}

// ---------------------------------------------------------------------------
// Figures 1 and 2: conversions of one large sheet of each kind

// Counts that give a grouted sheet of about 16 MB (1 MB with --quick): large
// enough for tens of milliseconds a conversion. Masked bitmaps and sprite
// sheets get panels 1024 pixels wide, wider than most, so that a row of either
// version is a good part of the 4096-byte file buffer.
Counts largeCounts(GraphicsKind kind, bool quick) {
    const std::int32_t scale = quick ? 16 : 1;
    const KindInfo& info = kindInfo(kind);
    if (info.numbered) {
        const std::int32_t panel = 1024;
        const auto bytesPerRow = static_cast<std::int32_t>(info.engroutBytes({panel, 1}));
        return {panel, 16 * 1024 * 1024 / bytesPerRow / scale};
    }
    if (info.engrout.widthDivisor == 0) return {1, 232000 / scale};  // 72 grouted bytes a tile
    return {240, 240 / scale};  // 4080 x 4080 grouted, no pad bytes
}

struct LargePair {
    GraphicsKind kind;
    Counts counts;
    // One folder per direction, so that each direction's source stays as written.
    std::string folder[2];
};

std::string sourceOf(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    const int d = static_cast<int>(direction);
    return join(pair.folder[d], direction == Direction::Engrout ? normal : groutedName(normal));
}

std::string destinationOf(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    const int d = static_cast<int>(direction);
    return join(pair.folder[d], direction == Direction::Engrout ? groutedName(normal) : normal);
}

std::int64_t destinationPixelBytes(const LargePair& pair, Direction direction) {
    return direction == Direction::Engrout ? groutedSize(pair.kind, pair.counts).pixelBytes
                                           : normalSize(pair.kind, pair.counts).pixelBytes;
}

std::int64_t destinationFileBytes(const LargePair& pair, Direction direction) {
    return direction == Direction::Engrout ? groutedSize(pair.kind, pair.counts).fileBytes
                                           : normalSize(pair.kind, pair.counts).fileBytes;
}

LargePair makeLargePair(const std::string& work, GraphicsKind kind, const Options& options) {
    LargePair pair{kind, largeCounts(kind, options.quick), {}};
    const std::string normal = normalNameOf(kind);
    for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
        const int d = static_cast<int>(direction);
        pair.folder[d] =
            makeFolder(work, std::string(kindName(kind)) + "-" + directionName(direction));
        const std::string path = sourceOf(pair, direction);
        mustWrite(direction == Direction::Engrout
                      ? writeNormalSheet(path, kind, pair.counts, kDate, options.noise)
                      : writeGroutedSheet(path, kind, pair.counts, kDate, options.noise),
                  path);
    }
    return pair;
}

void convertLarge(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    ConvertOptions options;
    options.folder = pair.folder[static_cast<int>(direction)];
    mustSucceed(convertPair(pair.kind, direction, normal, groutedName(normal), options),
                std::string(kindName(pair.kind)) + " " + directionName(direction));
}

void figureConversions(const std::vector<LargePair>& pairs, const Options& options) {
    heading("1. Conversion against a safe write of the same number of bytes (goal: at most 2x)",
            "kind and direction, destination size   conversion      safe write     ratio");
    note("safe write: read the source, write the destination's length to a new file, fsync it,");
    note("rename it over the destination, fsync the folder; the conversion does all of that too");
    for (const LargePair& pair : pairs) {
        for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
            const std::string source = sourceOf(pair, direction);
            const std::string destination = destinationOf(pair, direction);
            const std::int64_t length = destinationFileBytes(pair, direction);
            const std::vector<double> t =
                medianSeconds({{.name = "conversion",
                                .prepare = {},
                                .run = [&] { convertLarge(pair, direction); }},
                               {.name = "safe write",
                                .prepare = {},
                                .run = [&] { writeSafely(source, destination, length); }}},
                              options.rounds);
            const double ratio = t[0] / t[1];
            row(std::string(kindName(pair.kind)) + " " + directionName(direction) + ", " +
                    megabytes(length),
                milliseconds(t[0]), milliseconds(t[1]), ratio, "<= 2x", ratio <= 2.0);
        }
    }
}

struct WriteCount {
    long calls = 0;
    std::int64_t bytes = 0;
};
WriteCount writeCount;

ssize_t countingPwrite(int fd, const void* data, size_t count, off_t offset) {
    ++writeCount.calls;
    writeCount.bytes += static_cast<std::int64_t>(count);
    return ::pwrite(fd, data, count, offset);
}

// The pwrite calls the engine makes while `work` runs, through its system-call seam.
WriteCount countWrites(const std::function<void()>& work) {
    const SystemCalls saved = systemCalls();
    systemCalls().pwrite = countingPwrite;
    writeCount = {};
    work();
    systemCalls() = saved;
    return writeCount;
}

// The pixel stage alone, through the buffered files, without the frame: the
// part of a conversion that differs from kind to kind.
void runStage(const LargePair& pair, Direction direction, const std::string& scratch) {
    const KindInfo& info = kindInfo(pair.kind);
    const bool engrouting = direction == Direction::Engrout;
    BinaryFile source = BinaryFile::openForRead(sourceOf(pair, direction));
    BinaryFile destination = BinaryFile::createForWrite(scratch);
    source.seek(engrouting ? kNormalPixelOffset : kGroutedPixelOffset);
    destination.seek(engrouting ? kGroutedPixelOffset : kNormalPixelOffset);
    (engrouting ? info.engroutPixels : info.degroutPixels)(source, destination, pair.counts);
    if (!destination.close() || !source.close()) {
        std::fprintf(stderr, "seamwell-bench: the %s stage of %s failed\n",
                     directionName(direction), kindName(pair.kind));
        std::exit(2);
    }
}

void figureMaskedAgainstUnmasked(const std::vector<LargePair>& pairs, const Options& options,
                                 const std::string& work) {
    heading("2. Time per destination byte, each kind against UnmaskedTiles16 (goal: at most 1.5x)",
            "kind and direction                    this kind   UnmaskedTiles16     ratio");
    note(
        "the pixel stage alone through the buffered files (no fsync, which costs every kind "
        "alike)");
    const std::string scratch = join(work, "stage-output");
    for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
        std::vector<Side> sides;
        for (const LargePair& pair : pairs)
            sides.push_back(
                {.name = kindName(pair.kind),
                 .prepare = [&] { removeFile(scratch); },
                 .run = [&pair, direction, &scratch] { runStage(pair, direction, scratch); }});
        const std::vector<double> t = medianSeconds(sides, options.rounds);
        std::vector<double> perByte;
        for (std::size_t k = 0; k < pairs.size(); ++k)
            perByte.push_back(t[k] /
                              static_cast<double>(destinationPixelBytes(pairs[k], direction)));
        const double reference = perByte[0];  // the table's first row, UnmaskedTiles16
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, "%.3f ns/B", perByte[k] * 1e9);
            std::snprintf(b, sizeof b, "%.3f ns/B", reference * 1e9);
            const double ratio = perByte[k] / reference;
            const bool masked = kindInfo(pairs[k].kind).reservedEntry16 == kMaskColour;
            row(std::string(kindName(pairs[k].kind)) + " " + directionName(direction), a, b, ratio,
                masked ? "<= 1.5x" : "", ratio <= 1.5);
        }
        // A seek that wrote the buffer out would show here as many more writes
        // than one per 64 KiB of destination, and more bytes than it holds.
        note("system writes per 64 KiB of destination / bytes written per destination byte:");
        std::string writes;
        for (const LargePair& pair : pairs) {
            removeFile(scratch);
            const WriteCount count = countWrites([&] { runStage(pair, direction, scratch); });
            const auto bytes = static_cast<double>(destinationPixelBytes(pair, direction));
            char text[64];
            std::snprintf(text, sizeof text, "%s %.2f / %.2f", kindName(pair.kind),
                          static_cast<double>(count.calls) * 65536.0 / bytes,
                          static_cast<double>(count.bytes) / bytes);
            writes += (writes.empty() ? "  " : ", ") + std::string(text);
        }
        note(writes);
    }
    removeFile(scratch);
}

// ---------------------------------------------------------------------------
// Figure 3: a pass over a large folder

constexpr int kRunLength = 1000;  // masked bitmaps and sprite sheets in each set
constexpr int kOutOfStepEvery = 100;

// Small pictures, as a game's masked bitmaps and sprites are: 32 x 32 and
// 48 x 32 pixels normal.
Counts smallCounts(GraphicsKind kind) {
    return kindInfo(kind).numbered ? Counts{16, 32} : Counts{1, 1};
}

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
                const bool normalNewer = (index / kOutOfStepEvery) % 2 == 0;
                setModified(join(folder, normal), kDate + (normalNewer ? 1 : 0));
                setModified(join(folder, groutedName(normal)), kDate + (normalNewer ? 0 : 1));
            }
        }
    }
}

// The floor of a pass: every name the pass looks at, built and stat'ed in a
// plain loop (the tile sheets, each run up to the index where both are missing).
int readDatesInPlainLoop(const std::string& folder) {
    int found = 0;
    char path[4096];
    struct stat status {};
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
                const bool grouted = present();
                if (!normal && !grouted) break;
            }
        }
    }
    return found;
}

PassSummary runPass(const std::string& folder) {
    ResultLog log;
    ConvertOptions options;
    options.folder = folder;
    return syncPass(log, options);
}

void figurePass(const Options& options, const std::string& work) {
    heading("3. A sync pass over six sets of 1000 masked bitmaps and 1000 sprite sheets",
            "folder                                     pass      plain loop     ratio");
    note("plain loop: the same names built with snprintf and stat'ed, nothing else");
    const std::string folder = makeFolder(work, "pass");
    writeLargeFolder(folder);
    const int files = readDatesInPlainLoop(folder);

    PassSummary summary;
    const std::vector<double> inStep = medianSeconds(
        {{.name = "pass", .prepare = {}, .run = [&] { summary = runPass(folder); }},
         {.name = "loop", .prepare = {}, .run = [&] { readDatesInPlainLoop(folder); }}},
        options.rounds);
    if (summary.converted != 0 || summary.failed != 0) {
        std::fprintf(stderr, "seamwell-bench: the folder was not in step\n");
        std::exit(2);
    }
    row("all " + std::to_string(files) + " files in step", milliseconds(inStep[0]),
        milliseconds(inStep[1]), inStep[0] / inStep[1], "<= 2x", inStep[0] / inStep[1] <= 2.0);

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
    note(std::to_string(summary.converted) + " pairs converted a pass: " +
         milliseconds((outOfStep[0] - inStep[0]) / summary.converted) +
         " more a conversion than an in-step pair (two fsyncs each)");
    std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------
// Figure 4: memory

// Counts for a normal sheet of at least `bytes` bytes.
Counts countsForNormalBytes(GraphicsKind kind, std::int64_t bytes) {
    const KindInfo& info = kindInfo(kind);
    Counts counts = largeCounts(kind, false);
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
        removeFile(grouted);
        const ChildRun run = runProgram({options.syncProgram, folder});
        if (run.status != 0 || fileSize(grouted) < 0) {
            std::fprintf(stderr, "seamwell-bench: seamwell-sync failed in %s\n", folder.c_str());
            std::exit(2);
        }
        peaks.push_back(static_cast<double>(run.maxResidentKiB));
    }
    removeFile(grouted);
    return static_cast<long>(median(peaks));
}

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
        normalSize(kind, counts).fileBytes + 2 * groutedSize(kind, counts).fileBytes;
    if (!options.big) {
        note("huge sheet: not measured (--no-big)");
        return;
    }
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
    const double took = (nowSeconds() - start) / (options.quick ? 1 : 2);
    std::filesystem::remove_all(hugeFolder);

    char a[32], b[32];
    std::snprintf(a, sizeof a, "%ld KiB", huge);
    std::snprintf(b, sizeof b, "%ld KiB", tiny);
    row(std::string(kindName(kind)) + " engrout, " + megabytes(normalSize(kind, counts).fileBytes) +
            " to " + megabytes(groutedSize(kind, counts).fileBytes),
        a, b, static_cast<double>(huge) / static_cast<double>(tiny), "<= +1 MiB",
        huge - tiny <= 1024);
    note("difference " + std::to_string(huge - tiny) + " KiB; the huge conversion took " +
         milliseconds(took) + " (ru_maxrss of the child, median of runs)");
}

// ---------------------------------------------------------------------------
// Figure 5: what a user would do instead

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
    const SheetSize size = groutedSize(pair.kind, pair.counts);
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
        row(std::string(tool.name) + ", " + megabytes(size.fileBytes), milliseconds(t[0]),
            milliseconds(t[1]), t[0] / t[1], ">= 10x", t[0] / t[1] >= 10.0);
    }
    note("seamwell-sync includes process start and its fsyncs; the tools write without fsync");
    removeFile(output);
    std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------

constexpr const char* kUsage =
    "usage: seamwell-bench [--dir DIR] [--figures 12345] [--no-big] [--quick] [--noise]\n"
    "                      [--repetitions N]\n"
    "  --dir DIR        where the files go (default: $TMPDIR or /tmp)\n"
    "  --figures 12345  measure only the figures named\n"
    "  --no-big         leave out the sheet of a gigabyte (figure 4)\n"
    "  --quick          small sheets and 3 rounds: a try of the benchmark itself\n"
    "  --noise          masks pixel by pixel at random instead of in runs\n"
    "  --repetitions N  rounds of each figure (default 7)\n";

int usage(bool asked) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

int run(const Options& options) {
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/seamwell-bench-XXXXXX", options.dir.c_str());
    if (::mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "seamwell-bench: cannot make a folder in %s: %s\n",
                     options.dir.c_str(), std::strerror(errno));
        return 2;
    }
    const std::string work = pattern;

    std::printf("seamwell-bench: build %s, %ld processors, files in %s\n", SEAMWELL_BUILD_TYPE,
                ::sysconf(_SC_NPROCESSORS_ONLN), work.c_str());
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
        } else if (arg == "--repetitions" && i + 1 < argc) {
            options.rounds.repetitions = std::max(1, std::atoi(argv[++i]));
        } else {
            return usage(arg == "--help");
        }
    }
    return run(options);
}
