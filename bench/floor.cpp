// seamwell-floor: the least a pass that replaces N files crash-safely must do,
// for the benchmark to measure Seamwell against. No conversion, no checks:
//
//   seamwell-floor FOLDER MADE VERSIONS
//
// For each file NAME in MADE, MADE/NAME (the bytes the pass would write) is read and
// written to a new temporary file in FOLDER, and FOLDER/NAME, the old file, is
// kept by a hard link in VERSIONS (moved there by a rename, on a file system
// without hard links: FAT, exFAT); then one syncfs puts every new file on
// disk, each temporary file is renamed over FOLDER/NAME and given its date,
// and FOLDER and VERSIONS are flushed once each. Exit status 0, or 1 with a
// message where a step fails.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool failed(const std::string& what) {
    std::fprintf(stderr, "seamwell-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

// Reads the whole of `path` into `bytes`.
bool readAll(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed(path);
    bytes.resize(static_cast<std::size_t>(status.st_size));
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return got == static_cast<ssize_t>(bytes.size()) || failed(path);
}

// Writes `bytes` as the new file `path`, which must not exist, with the date
// a conversion gives its file: that of its source, here a fixed one.
bool writeNew(const std::string& path, const std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failed(path);
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    // Both times: exFAT and FAT through FUSE ignore an access time left out.
    const timespec dates[2] = {{.tv_sec = 1700000001, .tv_nsec = 0},
                               {.tv_sec = 1700000001, .tv_nsec = 0}};
    const bool dated = ::futimens(fd, dates) == 0;
    const bool closed = ::close(fd) == 0;
    return (put == static_cast<ssize_t>(bytes.size()) && dated && closed) || failed(path);
}

bool flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed(folder);
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed || failed(folder);
}

bool replaceAll(const std::string& folder, const std::string& made, const std::string& versions,
                const std::vector<std::string>& names) {
    std::vector<char> bytes;
    for (const std::string& name : names) {
        if (!readAll(made + "/" + name, bytes)) return false;
        if (!writeNew(folder + "/.floor-" + name + ".tmp", bytes)) return false;
        const std::string old = folder + "/" + name;
        const std::string kept = versions + "/" + name;
        if (::link(old.c_str(), kept.c_str()) != 0 &&
            ((errno != EPERM && errno != ENOTSUP && errno != ENOSYS) ||
             ::rename(old.c_str(), kept.c_str()) != 0))
            return failed(kept);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) return failed(folder);
    for (const std::string& name : names) {
        const std::string temporary = ".floor-" + name + ".tmp";
        if (::renameat(fd, temporary.c_str(), fd, name.c_str()) != 0) return failed(name);
    }
    ::close(fd);
    return flushFolder(folder) && flushFolder(versions);
}

// The names of the files in `folder`, as one listing gives them.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: seamwell-floor FOLDER MADE VERSIONS\n", stderr);
        return 2;
    }
    const std::vector<std::string> names = namesIn(argv[2]);
    if (names.empty()) return failed(argv[2]) ? 0 : 1;
    return replaceAll(argv[1], argv[2], argv[3], names) ? 0 : 1;
}
