// A folder's names, and the small file operations the engine needs around
// its hidden working copies.
#pragma once

#include <string>
#include <vector>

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

}  // namespace seamwell
