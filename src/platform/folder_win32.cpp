#include "platform/folder.h"

#include <cerrno>

#include "platform/folder_access.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

// A name-surrogate reparse point (symbolic link, junction, mount point) names
// another file or folder; any user may make a junction, and what a link's
// owner is tells little there, so none is followed. Asked outside the seam,
// whose `lstat` tells no link on Windows.
LinkCheck followOwnLinks(const std::string& path) {
    LinkCheck check;
    check.path = path;
    const std::wstring wide = win32::widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int cause = win32::errnoFromWindowsError(GetLastError());
        if (cause != ENOENT && cause != ENOTDIR) check.error = cause;
        return check;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return check;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        check.error = win32::errnoFromWindowsError(GetLastError());
        return check;
    }
    FindClose(search);
    if (IsReparseTagNameSurrogate(found.dwReserved0)) {
        check.refusedLink = path;
        check.anyLinkRefused = true;
    }
    return check;
}

OwnCheck lookAtOwn(const std::string& path, std::uint32_t) {
    OwnCheck check;
    if (systemCalls().lstat(path.c_str(), &check.info) != 0) {
        check.error = errno;
        return check;
    }
    check.link = followOwnLinks(path).anyLinkRefused;
    return check;
}

std::uint32_t folderOwnerOf(const std::string&) {
    return 0;
}

bool readableByMore(const FileInfo&, const FileInfo&) {
    return false;
}

// Either slash ends a folder's name.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

}  // namespace seamwell
