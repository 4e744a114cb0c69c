// What the fuzz targets share: a scratch folder on a memory disk where there
// is one, file helpers, and a loud stop when an invariant breaks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace seamwell::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Stops the run so that libFuzzer keeps the input: an invariant broke.
[[noreturn]] inline void broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// The names in `folder` other than "." and "..".
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// A folder of this process's own, made once and removed at exit: on /dev/shm
// when it is there, so that the many small files and their flushes cost no disk.
inline const std::string& scratchFolder() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* const folder = [] {
        std::string base = "/dev/shm";
        if (::access(base.c_str(), W_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr ? tmp : "/tmp";
        }
        std::string pattern = base + "/seamwell-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) broken("cannot make a scratch folder");
        std::atexit([] {
            const std::string& made = scratchFolder();
            for (const std::string& name : namesIn(made)) ::unlink((made + "/" + name).c_str());
            ::rmdir(made.c_str());
        });
        return new std::string(pattern);
    }();
    return *folder;
}

inline void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) broken("cannot write", path);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0) broken("cannot write", path);
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

// The file's bytes; `exists` says whether there was a file.
inline Bytes readBytes(const std::string& path, bool& exists) {
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    exists = fd >= 0;
    if (!exists) return bytes;
    std::uint8_t chunk[65536];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    ::close(fd);
    return bytes;
}

// A little-endian 32-bit field, with the bytes past the end read as 0.
inline std::uint32_t fieldAt(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (offset + i < bytes.size())
            value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace seamwell::fuzz
