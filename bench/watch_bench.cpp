// seamwell-watch-bench: the figures of `seamwell-sync --watch` as it runs.
//   1. CPU time the watch uses while idle, per minute of wall-clock time, over
//      folders of 80 and of 4000 names of the scheme, all in step;
//   2. latency from a save to the converted twin in its place, with the
//      default settle time and a short one; the settle time is the floor of
//      it by design, so what matters is how far above it the figure lies.
//   3. CPU time while a file outside the naming scheme is appended to 50
//      times a second;
//   4. latency from a save to its twin under a stream of 20 saves a second,
//      each to another pair, in a folder of 2000 pairs.
// Runs the release build of the command as a user would, in its own folder
// under --dir (default $TMPDIR or /tmp), and with --against PROGRAM the same
// figures of another build of it beside. --quick: 5 s of idle instead of 60,
// 3 saves instead of 9.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_state.h"
#include "platform/folder_watch.h"
#include "sync/watch.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBaseDate = 1600000000;  // the files' dates: in the past, one second apart

struct Settings {
    std::string dir;
    int idleSeconds = 60;
    int saves = 9;
    std::vector<std::string> programs = {SEAMWELL_SYNC_PROGRAM};
};

void putLong(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xff);
}

// A normal 4-bit sheet of `width` x `height` pixels whose pixels are all
// `colour`: every kind reads it, and the watch only needs files to convert.
std::string normalSheet(std::int32_t width, std::int32_t height, int colour) {
    const std::uint32_t row = static_cast<std::uint32_t>((width / 2 + 3) / 4 * 4);
    const std::uint32_t pixels = row * static_cast<std::uint32_t>(height);
    std::string bytes = "BM";
    putLong(bytes, 118 + pixels);
    putLong(bytes, 0);
    putLong(bytes, 118);
    putLong(bytes, 40);
    putLong(bytes, static_cast<std::uint32_t>(width));
    putLong(bytes, static_cast<std::uint32_t>(height));
    putLong(bytes, 1 | 4 << 16);  // one plane, 4 bits per pixel
    putLong(bytes, 0);
    putLong(bytes, pixels);
    putLong(bytes, 2835);
    putLong(bytes, 2835);
    putLong(bytes, 16);
    putLong(bytes, 0);
    for (std::uint32_t i = 0; i < 16; ++i) putLong(bytes, i * 0x101010);
    bytes.append(pixels, static_cast<char>(colour * 0x11));
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes, std::int64_t date) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) return false;
    }
    // Both times: exFAT and FAT through FUSE ignore an access time left out.
    const timespec times[2] = {{.tv_sec = static_cast<time_t>(date), .tv_nsec = 0},
                               {.tv_sec = static_cast<time_t>(date), .tv_nsec = 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// A folder of `names` names of the scheme: normal files of 48x48-pixel
// masked bitmaps and 72x24 sprite sheets across the six sets, plus the tile
// sheets; the watch's first pass makes their twins.
std::string makeFolder(const Settings& settings, const std::string& label, int names) {
    const std::string folder = settings.dir + "/seamwell-watch-bench-" + label;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int normals = names / 2;
    for (int set = 1; set <= 6 && normals > 0; ++set) {
        for (int sheet = 0; sheet < 4 && normals > 0; ++sheet, --normals)
            writeFile(
                folder + "/" + std::to_string(set) + "TIL000" + std::to_string(sheet) + ".BMP",
                normalSheet(sheet < 2 ? 64 : 8, sheet < 2 ? 32 : 64, 3), kBaseDate);
    }
    for (int index = 0; normals > 0; ++index) {
        for (int set = 1; set <= 6 && normals > 0; ++set) {
            char name[32];
            const bool sprite = index % 2 == 1;
            std::snprintf(name, sizeof name, "%d%s%04d.BMP", set, sprite ? "SPR" : "MBM",
                          index / 2);
            writeFile(folder + "/" + name, normalSheet(sprite ? 72 : 48, sprite ? 24 : 48, 5),
                      kBaseDate);
            --normals;
        }
    }
    return folder;
}

struct Watch {
    pid_t pid = -1;
};

Watch startWatch(const std::string& program, const std::string& folder, const std::string& settle) {
    std::vector<std::string> words = {program, "--watch", "--settle", settle, folder};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Watch watch;
    if (posix_spawn(&watch.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        watch.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return watch;
}

// Ctrl-C, then the exit status (0 expected).
int stopWatch(Watch& watch) {
    ::kill(watch.pid, SIGINT);
    int status = 0;
    ::waitpid(watch.pid, &status, 0);
    watch.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CPU time of a process so far, in milliseconds: from the scheduler's count
// in nanoseconds where Linux gives it, else from /proc's ticks (10 ms each).
double cpuMs(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream schedstat(proc + "/schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) return nanoseconds / 1e6;
    std::ifstream in(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 (utime, stime); the text after ')' starts at field 3.
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stod(field);
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool twinsMade(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != 'G' && name[0] != '.' && !seamwell::fileState(folder + "/G" + name).exists)
            return false;
    }
    return true;
}

// The CPU time the watch of `program` uses over `names` names in step while
// `meanwhile` runs (for the idle time when it does nothing).
void cpuFigure(const Settings& settings, const std::string& program, int names,
               const std::function<void()>& meanwhile, const char* what) {
    const std::string folder = makeFolder(settings, "idle", names);
    Watch watch = startWatch(program, folder, "300");
    if (watch.pid < 0 || !waitUntil([&] { return twinsMade(folder); }, std::chrono::seconds(60))) {
        std::printf("  %5d names: the watch did not start\n", names);
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // its own writes settled
    const double before = cpuMs(watch.pid);
    const auto started = Clock::now();
    const auto end = started + std::chrono::seconds(settings.idleSeconds);
    if (meanwhile)
        while (Clock::now() < end) meanwhile();
    else
        std::this_thread::sleep_until(end);
    const double used = cpuMs(watch.pid) - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int status = stopWatch(watch);
    std::printf("  %5d names: %6.1f ms CPU per minute %s (%.2f%% of one core, over %.0f s)%s\n",
                names, used * 60.0 / seconds, what, used / seconds / 10.0, seconds,
                status == 0 ? "" : "  [exit status not 0]");
    std::filesystem::remove_all(folder);
}

void idleFigure(const Settings& settings, const std::string& program, int names) {
    cpuFigure(settings, program, names, nullptr, "idle");
}

// A log beside the graphics, appended to 50 times a second.
void unrelatedAppendsFigure(const Settings& settings, const std::string& program) {
    const std::string log = settings.dir + "/seamwell-watch-bench-idle/notes.log";
    cpuFigure(
        settings, program, 80,
        [&] {
            std::ofstream(log, std::ios::app) << "a line of the log\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        "with a log appended to");
}

// Saves a normal file in place `saves` times, a second newer each time and
// at varying moments, and returns how long each save took to reach its twin
// (milliseconds); fewer when one never did.
std::vector<double> saveLatencies(const std::string& folder, int saves) {
    const std::string source = folder + "/3MBM0002.BMP";
    const std::string twin = folder + "/G3MBM0002.BMP";
    std::vector<double> latencies;
    for (int save = 1; save <= saves; ++save) {
        const seamwell::FileState old = seamwell::fileState(twin);
        const auto saved = Clock::now();
        writeFile(source, normalSheet(48, 48, save % 16), kBaseDate + save);
        if (!waitUntil([&] { return !(seamwell::fileState(twin) == old); },
                       std::chrono::seconds(20)))
            break;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - saved).count());
        // Past the watch's own writes, at a moment that falls differently
        // between two polls each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(700 + save * 137 % 500));
    }
    return latencies;
}

void printLatencies(const std::string& label, std::vector<double> latencies, int saves,
                    int status) {
    if (latencies.empty()) {
        std::printf("  %s: no save was synced\n", label.c_str());
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("  %s: save to twin median %.0f ms (min %.0f, max %.0f, %zu of %d saves)%s\n",
                label.c_str(), latencies[latencies.size() / 2], latencies.front(), latencies.back(),
                latencies.size(), saves, status == 0 ? "" : "  [exit status not 0]");
}

// Saves 20 normal files a second, each once and each of another pair, and
// tells how long each took to reach its twin.
void streamFigure(const Settings& settings, const std::string& program) {
    const std::string folder = makeFolder(settings, "stream", 4000);
    Watch watch = startWatch(program, folder, "300");
    if (watch.pid < 0 || !waitUntil([&] { return twinsMade(folder); }, std::chrono::seconds(120))) {
        std::printf("  the watch did not start\n");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<std::string> normals;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != 'G' && name[0] != '.') normals.push_back(name);
    }
    std::sort(normals.begin(), normals.end());
    const std::size_t saves = std::min<std::size_t>(normals.size(), 20 * 10);
    struct Save {
        std::string twin;
        seamwell::FileState old;
        Clock::time_point at;
        double latencyMs = -1;
    };
    std::vector<Save> pending;
    const auto look = [&] {
        for (Save& save : pending)
            if (save.latencyMs < 0 && !(seamwell::fileState(save.twin) == save.old))
                save.latencyMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - save.at).count();
    };
    const auto started = Clock::now();
    for (std::size_t k = 0; k < saves; ++k) {
        const auto due = started + std::chrono::milliseconds(50 * k);
        while (Clock::now() < due) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string twin = folder + "/G" + normals[k];
        pending.push_back({twin, seamwell::fileState(twin), Clock::now()});
        writeFile(folder + "/" + normals[k], normalSheet(48, 48, 1 + static_cast<int>(k % 15)),
                  kBaseDate + 10 + static_cast<std::int64_t>(k));
    }
    waitUntil(
        [&] {
            look();
            return std::all_of(pending.begin(), pending.end(),
                               [](const Save& save) { return save.latencyMs >= 0; });
        },
        std::chrono::seconds(20));
    const int status = stopWatch(watch);
    std::vector<double> latencies;
    for (const Save& save : pending)
        if (save.latencyMs >= 0) latencies.push_back(save.latencyMs);
    printLatencies("20 saves a second, 2000 pairs", latencies, static_cast<int>(saves), status);
    std::filesystem::remove_all(folder);
}

// The command as a user runs it: on Linux, inotify wakes it at a save.
void latencyFigure(const Settings& settings, const std::string& program,
                   const std::string& settle) {
    const std::string label = "command, settle " + settle + " ms";
    const std::string folder = makeFolder(settings, "latency", 80);
    Watch watch = startWatch(program, folder, settle);
    if (watch.pid < 0 || !waitUntil([&] { return twinsMade(folder); }, std::chrono::seconds(60))) {
        std::printf("  %s: the watch did not start\n", label.c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<double> latencies = saveLatencies(folder, settings.saves);
    const int status = stopWatch(watch);
    printLatencies(label, latencies, settings.saves, status);
    std::filesystem::remove_all(folder);
}

// The watch loop with no change notices, as on a network drive: polling
// alone, every 500 ms.
void pollingLatencyFigure(const Settings& settings) {
    const std::string folder = makeFolder(settings, "polling", 80);
    std::atomic<bool> stop{false};
    seamwell::FolderWaker waker(folder + "/no such folder");  // notices nothing
    seamwell::WatchOptions options{.convert = {}, .settleMs = 300, .pollMs = 500};
    options.convert.folder = folder;
    options.convert.stop = &stop;
    seamwell::ResultLog log;
    std::thread watching(
        [&] { seamwell::watchFolder(options, log, seamwell::realWatchHooks(waker, &stop)); });
    std::vector<double> latencies;
    if (waitUntil([&] { return twinsMade(folder); }, std::chrono::seconds(60))) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        latencies = saveLatencies(folder, settings.saves);
    }
    stop = true;
    watching.join();
    printLatencies("polling only, settle 300 ms", latencies, settings.saves, 0);
    std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    const char* tmp = std::getenv("TMPDIR");
    settings.dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            settings.dir = argv[++i];
        } else if (arg == "--against" && i + 1 < argc) {
            settings.programs.push_back(argv[++i]);
        } else if (arg == "--quick") {
            settings.idleSeconds = 5;
            settings.saves = 3;
        } else {
            std::fprintf(stderr,
                         "usage: seamwell-watch-bench [--dir DIR] [--against PROGRAM] [--quick]\n");
            return 2;
        }
    }
    std::printf("seamwell-sync --watch (%s build), files in %s\n", SEAMWELL_BUILD_TYPE,
                settings.dir.c_str());
    for (const std::string& program : settings.programs) {
        std::printf("%s:\n", program.c_str());
        std::printf("1. idle CPU time, folder in step:\n");
        idleFigure(settings, program, 80);
        idleFigure(settings, program, 4000);
        std::printf("2. latency from a save (written in place) to the converted twin:\n");
        latencyFigure(settings, program, "300");
        latencyFigure(settings, program, "50");
        std::printf("3. CPU time while a file outside the scheme is appended to:\n");
        unrelatedAppendsFigure(settings, program);
        std::printf("4. latency from a save to its twin while other pairs are saved:\n");
        streamFigure(settings, program);
    }
    std::printf("5. the watch loop of this build, polling alone:\n");
    pollingLatencyFigure(settings);
    return 0;
}
