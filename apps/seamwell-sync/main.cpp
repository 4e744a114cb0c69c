// seamwell-sync: one sync pass in a folder, for scripts and asset pipelines.
// Prints the pass's lines as it goes. Exit status: 0 when everything is up to
// date, 1 when something could not be synced (or, with --dry-run, would be
// converted), 2 for a usage error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "sync/sync_pass.h"

namespace {

constexpr const char* kUsage =
    "Usage: seamwell-sync [-n|--dry-run] [DIR]\n"
    "Syncs the normal and grouted versions of the graphics in DIR (default: the\n"
    "current folder): each pair's newer file is converted into the older one.\n"
    "\n"
    "  -n, --dry-run  show what a pass would convert, touching nothing\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "\n"
    "Exit status: 0 all up to date, 1 something could not be synced (with\n"
    "--dry-run: something would be converted), 2 usage error.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "seamwell-sync: %s (try --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    seamwell::ConvertOptions options;
    bool folderGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-n" || arg == "--dry-run")) {
            options.dryRun = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsEnded && arg == "--version") {
            std::printf("seamwell-sync %s\n", SEAMWELL_VERSION);
            return 0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + std::string(arg) + "'");
        } else if (folderGiven) {
            return usageError("more than one folder given");
        } else {
            options.folder = std::string(arg);
            folderGiven = true;
        }
    }
    if (folderGiven) {
        struct stat info {};
        if (::stat(options.folder.c_str(), &info) != 0)
            return usageError("cannot open folder " + options.folder + " (" + std::strerror(errno) +
                              ")");
        if (!S_ISDIR(info.st_mode)) return usageError(options.folder + " is not a folder");
    }

    seamwell::ResultLog log;
    log.onLine = [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    const seamwell::PassSummary summary = seamwell::syncPass(log, options);
    if (summary.failed > 0) return 1;
    if (options.dryRun && summary.converted > 0) return 1;
    return 0;
}
