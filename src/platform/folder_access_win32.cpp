// What a pass may do in a folder, on Windows: a file marked read-only may not
// be replaced; whether a folder takes new files is only known by trying, as
// its access list is not read here (the replacement names a refusing folder
// when it meets one).
#include <cerrno>
#include <vector>

#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/win32_support.h"

namespace seamwell {

// A name-surrogate reparse point (symbolic link, junction, mount point) names
// another file or folder; any user may make a junction, and what a link's
// owner is tells little there, so none is followed.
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

int folderError(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::errnoFromWindowsError(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

std::string absoluteFolder(const std::string& path) {
    const std::wstring wide = win32::widen(path.empty() ? std::string(".") : path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::vector<wchar_t> full(length);
    if (GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) == 0) return path;
    return win32::narrow(full.data());
}

WriteAccess destinationWriteAccess(const std::string& destinationPath) {
    WriteAccess access;
    access.links = followOwnLinks(destinationPath);
    if (!access.links.followed()) {
        access.destinationError = access.links.error;
        return access;
    }
    access.folder = folderOf(destinationPath);
    const DWORD attributes = GetFileAttributesW(win32::widen(destinationPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        access.destinationError = EACCES;
        return access;
    }
    const DWORD folder = GetFileAttributesW(win32::widen(access.folder).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES)
        access.folderError = win32::errnoFromWindowsError(GetLastError());
    return access;
}

}  // namespace seamwell
