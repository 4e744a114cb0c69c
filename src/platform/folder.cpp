/*
 * Turns the results of the system-call layer into a listing or a bool. Appending alone takes
 * several calls in a fixed order: look at the name, open it, compare the two, then write.
 */
#include "platform/folder.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace seamwell {

FolderListing listFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (systemCalls().listFolder(folder.empty() ? "." : folder.c_str(), &names) != 0)
        return {.names = {}, .error = errno};
    FolderListing result;
    for (std::string& name : names)
        if (name != "." && name != "..") result.names.push_back(std::move(name));
    return result;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // A slash already there is not doubled, so "/" and "a" give "/a".
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool removeFile(const std::string& path) {
    return systemCalls().unlink(path.c_str()) == 0;
}

bool lookAtName(const std::string& path, FileInfo& info) {
    return systemCalls().lstat(path.c_str(), &info) == 0;
}

bool makeFolder(const std::string& path) {
    return systemCalls().makeFolder(path.c_str()) == 0;
}

bool moveToNewName(const std::string& from, const std::string& to) {
    return systemCalls().renameNoReplace(from.c_str(), to.c_str()) == 0;
}

bool appendToRegularFile(const std::string& path, std::string_view text, bool durable,
                         std::int64_t* sizeAfter) {
    SystemCalls& calls = systemCalls();
    FileInfo named;
    if (calls.lstat(path.c_str(), &named) != 0 || named.kind != FileKind::Regular) return false;
    // Without O_CREAT, a file removed since the look fails here and is not made anew.
    const int fd = calls.open(path.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    FileInfo opened;
    // The file opened is the one looked at, not a link put in its place since.
    bool done = calls.fstat(fd, &opened) == 0 && opened.kind == FileKind::Regular &&
                opened.device == named.device && opened.inode == named.inode;
    // The text starts at the size fstat gave, offset 120 for a file of 120 bytes; a short write
    // counts as failure.
    if (done)
        done = calls.pwrite(fd, text.data(), text.size(), static_cast<off_t>(opened.size)) ==
               static_cast<ssize_t>(text.size());
    // A failed sync gives false although the text has already been written.
    if (done && durable) done = calls.fsync(fd) == 0;
    calls.close(fd);
    // On failure the caller's value is left untouched.
    if (done && sizeAfter != nullptr)
        *sizeAfter = opened.size + static_cast<std::int64_t>(text.size());
    return done;
}

}  // namespace seamwell
