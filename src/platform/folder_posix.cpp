#include "platform/folder.h"

#include <cerrno>
#include <deque>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_access.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

// The kernel's own limit on the links of one lookup.
constexpr int kMaxLinks = 40;

// A link the running user may follow: their own, or the system's.
bool mayFollow(const FileInfo& link) {
    return link.owner == ::geteuid() || link.owner == 0;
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
    std::string target;
    if (systemCalls().readlink(path.c_str(), &target) != 0) return "";
    if (target.empty()) errno = ENOENT;
    return target;
}

}  // namespace

// The name's own link is looked at first; its target is then walked one
// component at a time from the real folder it is relative to, so that every
// link on the way, a folder's as a file's, is judged by its owner before it
// is followed.
LinkCheck followOwnLinks(const std::string& path) {
    LinkCheck check;
    check.path = path;
    FileInfo info;
    if (systemCalls().lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) check.error = errno;
        return check;
    }
    if (info.kind != FileKind::Link) return check;
    std::string resolved;
    if (systemCalls().realpath(folderOf(path).c_str(), &resolved) != 0) {
        check.error = errno;
        return check;
    }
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
        // Assigned as one character: GCC 12 warns of an overlapping copy in
        // `resolved = "/"` that cannot happen (-Wrestrict).
        if (target.front() == '/') resolved.assign(1, '/');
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
            if (info.kind == FileKind::Link) {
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

OwnCheck lookAtOwn(const std::string& path, std::uint32_t folderOwner) {
    OwnCheck check;
    if (systemCalls().lstat(path.c_str(), &check.info) != 0) {
        check.error = errno;
        return check;
    }
    check.link = check.info.kind == FileKind::Link;
    check.foreign = !mayFollow(check.info) && check.info.owner != folderOwner;
    check.openToOthers = check.info.kind == FileKind::Folder && (check.info.mode & S_IWOTH) != 0;
    return check;
}

std::uint32_t folderOwnerOf(const std::string& folder) {
    FileInfo info;
    if (systemCalls().stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return 0;
    return info.owner;
}

// The read bits of "others" reach everyone; those of the group reach its
// members, and those of the owner the owner. A copy is read by more where it
// grants a class what the original does not grant that class's users.
bool readableByMore(const FileInfo& copy, const FileInfo& original) {
    if ((original.mode & S_IROTH) != 0) return false;
    if ((copy.mode & S_IROTH) != 0) return true;
    const bool groupReads = (copy.mode & S_IRGRP) != 0;
    if (groupReads && (copy.group != original.group || (original.mode & S_IRGRP) == 0)) return true;
    const bool ownerReads = (copy.mode & S_IRUSR) != 0;
    return ownerReads && copy.owner != original.owner && copy.owner != 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace seamwell
