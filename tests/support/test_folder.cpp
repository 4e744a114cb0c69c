/*
 * Gives tests real files to work on: a temporary folder removed with its object, work run in a
 * forked child, conversions of byte arrays and a changed time zone. The folder and the time zone
 * follow object lifetime, so what a test changed is undone when its scope ends. The conversion
 * helpers build on that, each run getting its own folder and its own altered system-call table.
 * Results of forked work come back as text through a pipe.
 */
#include "test_folder.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_state.h"

#ifdef _WIN32
#include <random>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace seamwell::test {

#ifdef _WIN32
// Windows has no permission bits to undo: a fresh name under the temporary folder.
TestFolder::TestFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false for a name already taken, so a collision just draws another
    // number; after 100 misses path_ stays empty.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path folder =
            base / ("seamwell-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) path_ = folder.generic_string();
    }
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    // A read-only attribute would keep a file from being removed.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}
#else
TestFolder::TestFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "seamwell-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer.
    // It creates the folder for its owner alone; the wider mode set below lets another user enter
    // it.
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
    ::chmod(path_.c_str(), 0755);
}

TestFolder::~TestFolder() {
    // Links are skipped in the loop because chmod follows them and would change a target that may
    // lie outside the folder.
    std::error_code ignored;
    // Make everything removable again, whatever a test did to it.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ignored);
}
#endif

void TestFolder::write(const std::string& name, const Bytes& bytes, std::int64_t modified) const {
    demo::writeFile(pathOf(name), bytes);
    demo::setModified(pathOf(name), modified);
}

Bytes TestFolder::read(const std::string& name) const {
    return demo::readFile(pathOf(name));
}

bool TestFolder::exists(const std::string& name) const {
    std::error_code ignored;
    // Looks at a link itself, not at its target, so a dangling link still exists.
    return std::filesystem::symlink_status(std::filesystem::u8path(pathOf(name)), ignored).type() !=
           std::filesystem::file_type::not_found;
}

std::int64_t TestFolder::modified(const std::string& name) const {
    const FileState state = fileState(pathOf(name));
    if (!state.exists) return -1;
    // Whole seconds, rounded down also before 1970.
    return state.modifiedNs / 1000000000 - (state.modifiedNs % 1000000000 < 0 ? 1 : 0);
}

std::vector<std::string> TestFolder::names() const {
    std::vector<std::string> result;
    // Unlike namesIn, this iterator throws when the folder cannot be opened.
    for (auto& entry : std::filesystem::directory_iterator(path_))
        if (entry.path().filename() != ".seamwell")
            result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

#ifndef _WIN32
namespace {

// Forks, runs `prepare` and then `work` in the child, and returns the text the child sent through
// the pipe.
std::string runForked(const std::function<void()>& prepare,
                      const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        prepare();
        const std::string result = work();
        // The child must leave through _exit: returning from here would run the destructors of the
        // caller's objects in the child too, and a TestFolder among them would delete the folder
        // the parent still uses.
        ssize_t ignored = ::write(pipeEnds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char chunk[256];
    // End of file comes only when no write end is open, which is why the parent closed its own
    // first. Reading before waitpid matters as well: a result larger than the pipe's buffer would
    // otherwise block the child while the parent waits for it.
    for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        result.append(chunk, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal or a nonzero exit code discards whatever text did arrive.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return result;
}

}  // namespace

std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& work) {
    if (::geteuid() != 0) return runForked([] {}, work);
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    // Hand the folder and what it holds to that user; modes stay as the test set them.
    std::error_code ignored;
    if (::lchown(folder.c_str(), uid, gid) != 0) return "chown failed";
    // Only the folder's direct entries change owner, as this iterator does not descend. lchown
    // changes a link, not its target.
    for (auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (::lchown(entry.path().c_str(), uid, gid) != 0) return "chown failed";
    return runForked(
        [&] {
            // The group goes first, because after setuid the process may no longer change it. Exit
            // code 3 reaches the caller as "child failed".
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        },
        work);
}

std::string runInChild(const std::function<std::string()>& work) {
    return runForked([] {}, work);
}
#endif

Bytes normalBmp(std::int32_t width, std::int32_t height, const demo::Painter& paint) {
    return demo::bmpFile(width, height, 4, demo::demoPalette16(),
                         demo::packedRows4(width, height, paint));
}

Bytes groutedBmp(std::int32_t width, std::int32_t height, const demo::Painter& paint,
                 std::uint32_t entry16, std::uint32_t entry17) {
    return demo::bmpFile(width, height, 8,
                         demo::groutedPalette(demo::demoPalette16(), entry16, entry17),
                         demo::packedRows8(width, height, paint));
}

}  // namespace seamwell::test

namespace seamwell::test {

namespace {
int skippedFsync(int) {
    return 0;
}
}  // namespace

// Durability is not what these conversions look at (the frame and fault tests
// do): an fsync that returns at once keeps the thousands of conversions of the
// buffer-size sweeps quick. Everything else goes to the disk as usual.
Bytes convertBytes(GraphicsKind kind, Direction direction, const Bytes& source,
                   std::size_t bufferSize, const Bytes& twin) {
    // Declared before the folder, so the real table returns only after the folder has been
    // removed.
    FakeSystemCalls fake;
    fake.calls().fsync = skippedFsync;
    TestFolder folder;
    const bool engrouting = direction == Direction::Engrout;
    folder.write(engrouting ? "N.BMP" : "GN.BMP", source);
    if (!twin.empty()) folder.write(engrouting ? "GN.BMP" : "N.BMP", twin);
    ConvertOptions options;
    options.folder = folder.path();
    options.bufferSize = bufferSize;
    if (!convertNamedPair(kind, direction, "N.BMP", "GN.BMP", options).ok()) return {};
    return folder.read(engrouting ? "GN.BMP" : "N.BMP");
}

Bytes convertAtEveryBufferSize(GraphicsKind kind, Direction direction, const Bytes& source,
                               const Bytes& twin) {
    const Bytes converted =
        convertBytes(kind, direction, source, BinaryFile::kDefaultBufferSize, twin);
    for (std::size_t bufferSize : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        // A conversion that fails gives empty bytes, so failing at every size counts as agreement;
        // callers have to check the result themselves.
        if (convertBytes(kind, direction, source, bufferSize, twin) != converted)
            ADD_FAILURE() << kindName(kind)
                          << (direction == Direction::Engrout ? " engrout" : " degrout")
                          << " with a buffer of " << bufferSize
                          << " bytes differs from the default buffer";
    }
    return converted;
}

Bytes pixelBytes(const Bytes& file) {
    if (file.size() < 30) return {};
    // Byte 28 holds the low half of the bit depth. The pixels follow 14 + 40 header bytes and the
    // palette: 54 + 16 * 4 = 118 for 4 bits, 54 + 256 * 4 = 1078 for 8 bits.
    const std::size_t offset = file[28] == 8 ? 1078 : 118;
    if (file.size() < offset) return {};
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
}

#ifndef _WIN32  // Windows takes its zone from the system, not from TZ at run time
TimeZone::TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // The old value is copied, since setenv may invalidate the pointer getenv gave. The flag tells
    // an unset TZ from an empty one.
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

TimeZone::~TimeZone() {
    if (hadOld_)
        ::setenv("TZ", old_.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

#endif

}  // namespace seamwell::test
