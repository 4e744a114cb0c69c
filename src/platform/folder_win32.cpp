// A folder's names from FindFirstFileExW, as UTF-8.
#include <cerrno>

#include "platform/folder.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

FolderListing listFolderNames(const std::string& folder) {
    FolderListing result;
    const std::wstring pattern = win32::widen(folder.empty() ? std::string(".") : folder) + L"\\*";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder that exists but is a file says so, as on the other systems.
        result.error =
            error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME ||
                    (error == ERROR_PATH_NOT_FOUND &&
                     GetFileAttributesW(win32::widen(folder).c_str()) != INVALID_FILE_ATTRIBUTES)
                ? ENOTDIR
                : win32::errnoFromWindowsError(error);
        return result;
    }
    do {
        const std::string name = win32::narrow(entry.cFileName);
        if (name != "." && name != "..") result.names.push_back(name);
    } while (FindNextFileW(search, &entry));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        result.error = win32::errnoFromWindowsError(error);
        result.names.clear();
    }
    return result;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

bool removeFile(const std::string& path) {
    return systemCalls().unlink(path.c_str()) == 0;
}

}  // namespace seamwell
