#include <atomic>
#include <cerrno>

#include <io.h>

#include "platform/replace_file.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

// The attributes a replacement carries over: what the user set in Explorer.
// Read-only is not among them: such a file is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The folder part of `path` with its separator, empty for a bare name.
std::string folderPrefixOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether another program holds `path` open in a way that keeps it from being
// replaced: Windows then refuses the rename as "access denied", which would
// send the user looking for a permission problem that is not there.
bool isHeldOpen(const std::string& path) {
    HANDLE handle = CreateFileW(win32::widen(path).c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

int resolveTarget(const std::string& destinationPath, ReplaceTarget& target) {
    target.path = destinationPath;
    const DWORD attributes = GetFileAttributesW(win32::widen(destinationPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int cause = win32::errnoFromWindowsError(GetLastError());
        return cause == ENOENT ? 0 : cause;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    target.exists = true;
    target.mode = attributes & kKeptAttributes;
    // A file the user marked read-only is not replaced behind their back.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    return 0;
}

bool keepOwnerAndMode(BinaryFile& file, const ReplaceTarget& target) {
    if (target.mode == 0) return true;
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = target.mode;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fileDescriptor()));
    if (SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return true;
    win32::failFromLastError();
    return false;
}

BinaryFile createTemporary(const ReplaceTarget& target, std::size_t bufferSize,
                           std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderPrefixOf(target.path);
    for (int attempt = 0;; ++attempt) {
        tempPath = folder + ".seamwell-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(counter++) + ".tmp";
        BinaryFile file = BinaryFile::createNew(tempPath, 0666, bufferSize);
        if (file.isOpen() || file.error() != EEXIST || attempt == 100) return file;
    }
}

// The seam's rename is MoveFileExW with write-through: the new name is on disk
// when it returns, and there is no folder to flush. It fails, leaving the old
// file, where another program holds the destination open.
int replaceWithTemporary(const std::string& tempPath, const ReplaceTarget& target) {
    if (systemCalls().rename(tempPath.c_str(), target.path.c_str()) == 0) return 0;
    const int cause = errno;
    return cause == EACCES && isHeldOpen(target.path) ? EBUSY : cause;
}

void removeTemporary(const std::string& tempPath) {
    DeleteFileW(win32::widen(tempPath).c_str());
}

}  // namespace seamwell
