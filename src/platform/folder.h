// A folder's names, and the small file operations the engine needs around
// its hidden working copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_state.h"

namespace seamwell {

// The names of the entries in a folder ("" meaning the current folder; "."
// and ".." left out), in the order the host lists them, or the errno of the
// failure (and no names).
struct FolderListing {
    std::vector<std::string> names;
    int error = 0;
};

FolderListing listFolderNames(const std::string& folder);

// `name` inside `folder` ("" meaning the current folder).
std::string pathIn(const std::string& folder, const std::string& name);

// The folder part of `path`: "." for a bare name, the root for a file in it.
std::string folderOf(const std::string& path);

// Removes the file `path`; false with errno set where it cannot.
bool removeFile(const std::string& path);

// What the system tells of the name `path` itself, a link not followed;
// false with errno set where it cannot tell (ENOENT: no such name).
bool lookAtName(const std::string& path, FileInfo& info);

// Makes the folder `path`, private to its owner (hidden on Windows); false
// with errno set where it cannot (EEXIST: the name is taken).
bool makeFolder(const std::string& path);

// Moves the file `from` to the name `to`, which must be free; false with
// errno set where it cannot (EEXIST: `to` is taken; EINVAL or ENOSYS: the
// file system cannot refuse to replace, and nothing was moved).
bool moveToNewName(const std::string& from, const std::string& to);

// Adds `text` to the end of the regular file `path` (not a link, and still
// the file looked at once it is open), on disk before it returns where
// `durable`; false where there is no such file or it cannot be written.
// With `sizeAfter`, the file's size once the text is added.
bool appendToRegularFile(const std::string& path, std::string_view text, bool durable,
                         std::int64_t* sizeAfter = nullptr);

}  // namespace seamwell
