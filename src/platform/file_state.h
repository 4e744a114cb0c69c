// What a named file is right now: whether it exists, what kind of file it is,
// which file it is, and its size and modification time at the file system's
// full precision. Comparing two states tells whether a file changed between
// two moments, which a date in whole seconds cannot.
#pragma once

#include <cstdint>
#include <string>

namespace seamwell {

enum class FileKind : std::uint8_t { Regular, Folder, Link, Other };

// What the system tells of one file (system_calls.h). `mode`, `owner` and
// `group` are what a replacement carries over to the new file: the
// permission bits (07777) and the owner on POSIX, the attributes a user sets
// (hidden, system, archive, not indexed) on Windows, where both ids are 0.
struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // on Windows the file's index within its volume
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
    std::int64_t changedNs = 0;   // the change time (see FileState), in the same unit
    std::int64_t accessedNs = 0;  // the last access, in the same unit (0 on Windows)
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 0;  // hard links, the file itself included
};

struct FileState {
    bool exists = false;
    bool regular = false;  // a regular file (links followed), not a folder, FIFO or device
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
    // When the file's bytes or attributes last changed, in the same unit: the
    // system sets it at every write and nobody can set it back, so a file cut
    // and restored with its old date still shows it.
    std::int64_t changedNs = 0;
    int error = 0;  // errno when the state could not be read (0 for a missing file)

    friend bool operator==(const FileState&, const FileState&) = default;
};

// The state of `path`, following symbolic links. A missing file gives
// `exists` false and `error` 0.
FileState fileState(const std::string& path);

// The state of `path` as `fileState` gives it, in one look where the system
// can tell a link as such: `noLink` is true where the name itself was seen
// to be no symbolic link (a file, or nothing), false where it is one or the
// system cannot tell.
FileState namedFileState(const std::string& path, bool& noLink);

// The state of a file the system described.
FileState stateOf(const FileInfo& info);

// Whether two states are the same file with the same size, date and change
// time: what tells that nobody wrote to or replaced it between the two
// readings.
inline bool sameFileUnchanged(const FileState& a, const FileState& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

}  // namespace seamwell
