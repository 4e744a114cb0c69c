// Replacing a file as a whole, on Windows. As on the other systems, the new
// file is made beside the destination under a temporary name, written,
// flushed and dated, and takes the destination's place only where the file
// there is still the compared one. Windows cannot swap two names, so the
// check is followed right away by MoveFileExW (replace, write-through): the
// new name is on disk when it returns, and there is no folder to flush.
#include <cerrno>

#include <io.h>

#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

// The attributes a replacement carries over: what the user set in Explorer.
// Read-only is not among them: such a file is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

ReplaceError failed(ReplaceFailure failure, int systemError) {
    return {.failure = failure, .systemError = systemError};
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

ReplaceError resolveTarget(const std::string& destinationPath, ReplaceTarget& target) {
    SystemCalls& calls = systemCalls();
    target.path = destinationPath;
    if (const LinkCheck links = followOwnLinks(destinationPath); !links.refusedLink.empty())
        return {.failure = ReplaceFailure::ForeignLink, .links = links};
    struct stat info {};
    if (calls.stat(destinationPath.c_str(), &info) != 0) {
        if (errno != ENOENT) return failed(ReplaceFailure::CannotCreate, errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) return failed(ReplaceFailure::NotRegular, 0);
    target.exists = true;
    target.links = static_cast<std::uint64_t>(info.st_nlink);
    const DWORD attributes = GetFileAttributesW(win32::widen(destinationPath).c_str());
    target.mode = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKeptAttributes;
    // A file the user marked read-only is not replaced behind their back.
    if (calls.access(destinationPath.c_str(), W_OK) != 0)
        return failed(ReplaceFailure::CannotCreate, errno);
    return {};
}

}  // namespace

// Gives the finished new file the attributes the old one had (see
// kKeptAttributes), through its handle.
bool keepOldFileAttributes(BinaryFile& file, const ReplaceTarget& target) {
    if (target.mode == 0) return true;
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = target.mode;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fileDescriptor()));
    if (SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return true;
    win32::failFromLastError();
    return false;
}

ReplaceError beginReplacement(const std::string& destinationPath, std::size_t bufferSize,
                              Replacement& replacement) {
    if (ReplaceError error = resolveTarget(destinationPath, replacement.target); !error.ok())
        return error;
    const std::string targetFolder = folderOf(replacement.target.path);
    for (int attempt = 0;; ++attempt) {
        replacement.temporaryPath = temporaryNameBeside(replacement.target.path);
        replacement.file = BinaryFile::createNew(replacement.temporaryPath, 0666, bufferSize);
        if (replacement.file.isOpen()) return {};
        if (replacement.file.error() != EEXIST || attempt == 100) break;
    }
    const int cause = replacement.file.error();
    replacement.temporaryPath.clear();
    if (folderRefusesNewFiles(cause))
        return {
            .failure = ReplaceFailure::FolderRefuses, .systemError = cause, .folder = targetFolder};
    return failed(ReplaceFailure::CannotCreate, cause);
}

ReplaceError commitReplacement(Replacement& r, const FileState& compared) {
    auto fail = [&](ReplaceFailure failure, int cause) {
        abandonReplacement(r);
        return failed(failure, cause);
    };
    SystemCalls& calls = systemCalls();
    const FileState now = fileState(r.target.path);
    if (now.error != 0) return fail(ReplaceFailure::CannotCreate, now.error);
    if (!sameFileUnchanged(now, compared)) return fail(ReplaceFailure::Changed, 0);
    const char* temporary = r.temporaryPath.c_str();
    const char* target = r.target.path.c_str();
    if (compared.exists) {
        if (calls.rename(temporary, target) != 0) {
            const int cause = errno;
            return fail(ReplaceFailure::RenameFailed,
                        cause == EACCES && isHeldOpen(r.target.path) ? EBUSY : cause);
        }
    } else if (calls.renameNoReplace(temporary, target) != 0) {
        // A file saved in the destination's place after the check stays.
        if (errno == EEXIST) return fail(ReplaceFailure::Changed, 0);
        return fail(ReplaceFailure::RenameFailed, errno);
    }
    r.temporaryPath.clear();
    return {};
}

std::string hostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
    return win32::narrow(std::wstring(name, size));
}

long thisProcess() {
    return static_cast<long>(GetCurrentProcessId());
}

// One that may not be looked at (another user's) is alive too.
bool processRuns(long process) {
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(handle, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
}

bool isPlainFile(const std::string& path) {
    return fileState(path).regular;
}

}  // namespace seamwell
