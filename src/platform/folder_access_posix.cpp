#include <cerrno>
#include <climits>
#include <cstdlib>

#include <deque>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

// The kernel's own limit on the links of one lookup.
constexpr int kMaxLinks = 40;

// A link the running user may follow: their own, or the system's.
bool mayFollow(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The target of the link `path`, or "" with errno set.
std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        if (length == 0) errno = ENOENT;
        return "";
    }
    return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

// The name's own link is looked at first; its target is then walked one
// component at a time from the real folder it is relative to, so that every
// link on the way, a folder's as a file's, is judged by its owner before it
// is followed.
LinkCheck followOwnLinks(const std::string& path) {
    LinkCheck check;
    check.path = path;
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) check.error = errno;
        return check;
    }
    if (!S_ISLNK(info.st_mode)) return check;
    char real[PATH_MAX];
    if (::realpath(folderOf(path).c_str(), real) == nullptr) {
        check.error = errno;
        return check;
    }
    std::string resolved = real;
    std::string link = path;
    std::deque<std::string> rest;
    int links = 0;
    for (;;) {
        // `link` is a link and `info` its own state.
        if (!mayFollow(info)) {
            check.refusedLink = link;
            return check;
        }
        if (++links > kMaxLinks) {
            check.error = ELOOP;
            return check;
        }
        const std::string target = linkTarget(link);
        if (target.empty()) {
            check.error = errno;
            return check;
        }
        if (target.front() == '/') resolved = "/";
        std::deque<std::string> parts = componentsOf(target);
        rest.insert(rest.begin(), parts.begin(), parts.end());
        bool metLink = false;
        while (!rest.empty() && !metLink) {
            const std::string part = rest.front();
            rest.pop_front();
            if (part == ".") continue;
            if (part == "..") {
                resolved = folderOf(resolved);
                continue;
            }
            const std::string next = joined(resolved, part);
            if (systemCalls().lstat(next.c_str(), &info) != 0) {
                check.error = errno;
                return check;
            }
            if (S_ISLNK(info.st_mode)) {
                link = next;
                metLink = true;
            } else {
                resolved = next;
            }
        }
        if (!metLink) break;
    }
    check.path = resolved;
    return check;
}

int folderError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string absoluteFolder(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.empty() ? "." : path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

WriteAccess destinationWriteAccess(const std::string& destinationPath) {
    WriteAccess access;
    access.links = followOwnLinks(destinationPath);
    if (!access.links.followed()) {
        access.destinationError = access.links.error;
        return access;
    }
    const std::string& target = access.links.path;
    struct stat link {};
    const bool exists = ::lstat(target.c_str(), &link) == 0;
    access.folder = folderOf(target);
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        access.destinationError = errno;
        return access;
    }
    // Making a file in a folder takes both the right to write it and to search it.
    if (::access(access.folder.c_str(), W_OK | X_OK) != 0) access.folderError = errno;
    return access;
}

}  // namespace seamwell
