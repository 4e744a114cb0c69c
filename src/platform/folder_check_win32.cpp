/*
 * One attribute lookup decides, and a failed one has its Windows error turned into an errno value,
 * as callers expect.
 */
#include <cerrno>

#include "platform/folder_check.h"
#include "platform/win32_support.h"

namespace seamwell {

int folderError(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::errnoFromWindowsError(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

}  // namespace seamwell
