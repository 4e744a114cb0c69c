/*
 * Supplies the benchmarks with their printed rows, their file and process helpers, and the sheets
 * they convert. A LargePair carries a kind, its counts and one folder for each direction:
 * makeLargePair writes the sources, convertLarge converts them, and the path and size functions
 * work out the rest from the same pair. Rows that miss their goal add to one shared count. Helpers
 * whose failure would make a measurement meaningless end the program with status 2.
 */
#include "bench_support.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "convert/frame.h"
#include "grout/layout.h"
#include "sheets.h"
#include "sync/pair_names.h"

// POSIX leaves this declaration to the program; runProgram hands it on so that a child gets the
// same environment.
extern char** environ;

namespace seamwell::bench {

// ---------------------------------------------------------------------------
// Printing

int misses = 0;

namespace {
// Counts as well as names the result, so it must be called just once for each row that has a goal.
const char* verdict(bool met) {
    if (!met) ++misses;
    return met ? "met" : "MISSED";
}
}  // namespace

// Takes seconds: 0.01234 gives "12.34 ms".
std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

// Megabytes are decimal here, so 16 * 1024 * 1024 bytes print as "16.8 MB".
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
    // With an empty goal verdict is not called, so `met` is ignored and no miss is counted.
    std::printf("  %-34s %14s  %14s  %7.2fx  %-9s %s\n", what.c_str(), a.c_str(), b.c_str(), ratio,
                goal, goal[0] == '\0' ? "" : verdict(met));
    // Shows each row as soon as it is measured, also when the output goes to a pipe or a file.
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

// A folder that already exists is kept with its contents; a failure throws, since no error code is
// passed.
std::string makeFolder(const std::string& parent, const std::string& name) {
    const std::string path = join(parent, name);
    std::filesystem::create_directories(path);
    return path;
}

// mkdtemp writes the name it chose over the X's in `pattern`, which is therefore not const. Empty
// means that no folder could be made.
std::string makeFreshFolder(const std::string& parent) {
    std::string pattern = join(parent, "seamwell-bench-XXXXXX");
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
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
    // Kept between calls, so that only the first one pays for the allocation. All calls share it,
    // so no two may run at once.
    static std::vector<std::uint8_t> buffer(1 << 16);
    const std::string folder = std::filesystem::path(destinationPath).parent_path();
    // In the destination's own folder, because rename cannot move a file across file systems.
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
    // Both conditions matter: a source longer than `length` is still read to its end, and a
    // shorter one still yields `length` bytes.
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
        // Cuts the last piece to fit. With a source of 100,000 bytes and a length of 150,000, the
        // reads give 65,536 and 34,464 bytes, and the round after the end writes the missing
        // 50,000. Once `length` is reached this is 0, and the rest of the source is read without
        // being written.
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
    // The new name is an entry in the folder, which syncing the file alone does not put on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

// Runs `argv` with its output thrown away and waits for it.
ChildRun runProgram(const std::vector<std::string>& argv) {
    // posix_spawn wants an array of pointers that ends in a null one. The pointers lead into the
    // strings of `argv`, which outlive the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output and standard error are redirected; standard input stays the parent's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildRun result;
    // args[0] must be a path, as posix_spawn does not search PATH, and so `argv` must not be
    // empty. If the program cannot be started, the caller gets ChildRun's initial values.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would give the largest of all
    // children waited for so far. A signal may interrupt the wait, which then starts again.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gets -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives this figure in KiB.
    result.maxResidentKiB = usage.ru_maxrss;
    return result;
}

void mustSucceed(const ConversionResult& conversion, const std::string& what) {
    if (conversion.ok()) return;
    std::fprintf(stderr, "seamwell-bench: %s failed: %s\n", what.c_str(),
                 describeError(conversion.error).c_str());
    std::exit(2);
}

// Reads errno, so call it straight after the write, before anything else can change it.
void mustWrite(bool written, const std::string& path) {
    if (written) return;
    std::fprintf(stderr, "seamwell-bench: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(2);
}

namespace {
constexpr unsigned long kTmpfsType = 0x01021994UL;  // statfs's f_type
}  // namespace

std::string fileSystemName(const std::string& path) {
    // The word struct is needed, because a function has the same name.
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return "unknown";
    // The type of f_type differs between platforms; the cast gives the comparisons one unsigned
    // type.
    switch (static_cast<unsigned long>(info.f_type)) {
        case kTmpfsType:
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
            // An unlisted type is shown by its number, so that it can still be looked up.
            std::snprintf(text, sizeof text, "file system type 0x%lx",
                          static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

// Counts the blocks an unprivileged user may fill, in units of f_frsize. A failed call gives 0,
// the same as a full disk.
std::int64_t freeBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// A path that cannot be examined counts as not tmpfs.
bool isTmpfs(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 &&
           static_cast<unsigned long>(info.f_type) == kTmpfsType;
}

// The pair of names the pass would use for a kind (index 0 for numbered ones).
std::string normalNameOf(GraphicsKind kind) {
    return normalName('1', kind, 0);
}

const char* directionName(Direction direction) {
    return direction == Direction::Engrout ? "engrout" : "degrout";
}

// ---------------------------------------------------------------------------
// Large sheets of each kind, for figures 1, 2 and 5

// Counts that give a grouted sheet of about 16 MB (1 MB with --quick): large
// enough for tens of milliseconds a conversion. Masked bitmaps and sprite
// sheets get panels 1024 pixels wide, wider than most, so that a row of either
// version is a good part of the 4096-byte file buffer.
Counts largeCounts(GraphicsKind kind, bool quick) {
    const std::int32_t scale = quick ? 16 : 1;
    const KindInfo& info = kindInfo(kind);
    if (info.numbered) {
        const std::int32_t panel = 1024;
        // The size of one grouted row decides how many rows fit. If a row took 1,032 bytes, there
        // would be 16,256 rows, or 1,016 with --quick; rounding down keeps the total from passing
        // the target.
        const auto bytesPerRow = static_cast<std::int32_t>(info.engroutBytes({panel, 1}));
        return {panel, 16 * 1024 * 1024 / bytesPerRow / scale};
    }
    // 232,000 tiles make 16,704,000 bytes; with --quick, 14,500 tiles make 1,044,000.
    if (info.engrout.widthDivisor == 0) return {1, 232000 / scale};  // 72 grouted bytes a tile
    // A grouted tile is 17 pixels wide here, as 240 * 17 = 4080. --quick cuts only the rows, to
    // 15, so a row stays as long as in the full run.
    return {240, 240 / scale};  // 4080 x 4080 grouted, no pad bytes
}

// Engrouting reads the normal file and degrouting the grouted one, each in the folder of its
// direction.
std::string sourceOf(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    const int d = static_cast<int>(direction);
    return join(pair.folder[d], direction == Direction::Engrout ? normal : groutedName(normal));
}

// The mirror of sourceOf: same folder, the other name of the pair.
std::string destinationOf(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    const int d = static_cast<int>(direction);
    return join(pair.folder[d], direction == Direction::Engrout ? groutedName(normal) : normal);
}

// Worked out from kind and counts alone, so no file has to exist yet.
std::int64_t destinationPixelBytes(const LargePair& pair, Direction direction) {
    return direction == Direction::Engrout ? groutedSize(pair.kind, pair.counts).pixelBytes
                                           : normalSize(pair.kind, pair.counts).pixelBytes;
}

std::int64_t destinationFileBytes(const LargePair& pair, Direction direction) {
    return direction == Direction::Engrout ? groutedSize(pair.kind, pair.counts).length
                                           : normalSize(pair.kind, pair.counts).length;
}

// Both directions use the same two file names. With a folder each, the result of one cannot
// overwrite the source of the other.
LargePair makeLargePair(const std::string& work, GraphicsKind kind, const Options& options) {
    LargePair pair{kind, largeCounts(kind, options.quick), {}};
    const std::string normal = normalNameOf(kind);
    for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
        // The enum's value is the index into pair.folder, here and in the functions that take a
        // pair.
        const int d = static_cast<int>(direction);
        pair.folder[d] =
            makeFolder(work, std::string(kindName(kind)) + "-" + directionName(direction));
        // sourceOf reads pair.folder[d], so the folder must be set first.
        const std::string path = sourceOf(pair, direction);
        mustWrite(direction == Direction::Engrout
                      ? writeNormalSheet(path, kind, pair.counts, kDate, options.noise)
                      : writeGroutedSheet(path, kind, pair.counts, kDate, options.noise),
                  path);
    }
    return pair;
}

// Can be repeated on one pair, as it reads the source makeLargePair wrote and names the other file
// as its result. The two names go in the same order for either direction, and the folder travels
// in the options.
void convertLarge(const LargePair& pair, Direction direction) {
    const std::string normal = normalNameOf(pair.kind);
    ConvertOptions options;
    options.folder = pair.folder[static_cast<int>(direction)];
    mustSucceed(convertNamedPair(pair.kind, direction, normal, groutedName(normal), options),
                std::string(kindName(pair.kind)) + " " + directionName(direction));
}

// Small pictures, as a game's masked bitmaps and sprites are: 32 x 32 and
// 48 x 32 pixels normal.
Counts smallCounts(GraphicsKind kind) {
    // The first count is the width of one panel, as in largeCounts: 32 and 48 pixels are 2 and 3
    // times 16. Kinds that are not numbered get a single tile.
    return kindInfo(kind).numbered ? Counts{16, 32} : Counts{1, 1};
}

}  // namespace seamwell::bench
