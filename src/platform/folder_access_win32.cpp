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

namespace {}  // namespace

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
