// A folder's names, and the small file operations the engine needs around
// its hidden working copies.
#pragma once

#include <string>
#include <vector>

namespace seamwell {

// The names of the entries of `folder` ("" meaning the current folder),
// without "." and "..", in no particular order. Where the folder cannot be
// read, no names and `error` the errno; otherwise `error` 0.
std::vector<std::string> listFolder(const std::string& folder, int& error);

// A name for a new hidden file beside `path` (in the same folder), which no
// graphics file can have: they begin with a digit or "G". Each call gives
// another name.
std::string hiddenFileBeside(const std::string& path);

// Removes the file `path`; false with errno set where it cannot.
bool removeFile(const std::string& path);

}  // namespace seamwell
