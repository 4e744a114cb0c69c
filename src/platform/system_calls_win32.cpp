// The seam's calls over Win32. A descriptor is a C runtime descriptor that
// owns a Win32 handle; paths are UTF-8.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <io.h>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

static_assert(sizeof(off_t) == 8, "positions past 2 GiB need _FILE_OFFSET_BITS=64");

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Others may read a file the program opens; none may write, rename or remove
// it meanwhile, so that what is read is one version of it.
constexpr DWORD kShareWhileOpen = FILE_SHARE_READ;

HANDLE createHandle(const std::wstring& path, int flags) {
    const DWORD access =
        (flags & (O_WRONLY | O_RDWR)) != 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const bool create = (flags & O_CREAT) != 0;
    const bool exclusive = (flags & O_EXCL) != 0;
    const bool truncate = (flags & O_TRUNC) != 0;
    DWORD disposition = OPEN_EXISTING;
    if (create && exclusive)
        disposition = CREATE_NEW;
    else if (create && truncate)
        disposition = CREATE_ALWAYS;
    else if (create)
        disposition = OPEN_ALWAYS;
    else if (truncate)
        disposition = TRUNCATE_EXISTING;
    HANDLE handle = CreateFileW(path.c_str(), access, kShareWhileOpen, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Windows refuses to re-create a hidden or system file: empty it in place.
    if (handle == INVALID_HANDLE_VALUE && disposition == CREATE_ALWAYS &&
        GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(path.c_str(), access, kShareWhileOpen, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle;
}

// open(2) over CreateFileW: O_RDONLY, O_RDWR, O_CREAT, O_EXCL and O_TRUNC are
// honoured; the permission bits are not (Windows has no umask, and a file the
// program creates is its own). A folder fails with EISDIR.
int openFile(const char* path, int flags, mode_t) {
    const std::wstring widePath = win32::widen(path);
    HANDLE handle = createHandle(widePath, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = isFolder(widePath) ? EISDIR : win32::errnoFromWindowsError(error);
        return -1;
    }
    const int runtimeFlags = _O_BINARY | ((flags & (O_WRONLY | O_RDWR)) != 0 ? _O_RDWR : _O_RDONLY);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), runtimeFlags);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

int closeFile(int fd) {
    return _close(fd);  // closes the handle too
}

// The attributes a replacement carries over: what the user set in Explorer.
// Read-only is not among them: such a file is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What `handle` is; the file's index within its volume serves as its inode,
// the volume's serial number as its device.
int describe(HANDLE handle, FileInfo* info) {
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about)) {
        // A pipe or a device has no such information: it is no file to convert.
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            *info = {.kind = FileKind::Other};
            return 0;
        }
        return win32::failFromLastError();
    }
    const bool folder = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD type = GetFileType(handle);
    // The change time, which no program sets back; 0 where the file system keeps none.
    FILE_BASIC_INFO basic{};
    const std::int64_t changedNs =
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
            ? (basic.ChangeTime.QuadPart - win32::kTicksTo1970) * 100
            : 0;
    *info = {
        .kind = folder                   ? FileKind::Folder
                : type == FILE_TYPE_DISK ? FileKind::Regular
                                         : FileKind::Other,
        .device = about.dwVolumeSerialNumber,
        .inode = static_cast<std::uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow,
        .size = static_cast<std::int64_t>(static_cast<std::uint64_t>(about.nFileSizeHigh) << 32 |
                                          about.nFileSizeLow),
        .modifiedNs = (win32::ticksOf(about.ftLastWriteTime) - win32::kTicksTo1970) * 100,
        .changedNs = changedNs,
        .mode = about.dwFileAttributes & kKeptAttributes,
        .owner = 0,
        .group = 0,
        .links = about.nNumberOfLinks,
    };
    return 0;
}

int describePath(const char* path, FileInfo* info, DWORD extraFlags) {
    // Asks for the attributes only, so a file another program holds open is
    // read all the same; a folder opens with the backup-semantics flag.
    HANDLE handle = CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win32::failFromLastError();
    const int result = describe(handle, info);
    const int cause = errno;
    CloseHandle(handle);
    errno = cause;
    return result;
}

int statPath(const char* path, FileInfo* info) {
    return describePath(path, info, 0);
}

// The link itself where `path` is a symbolic link or junction.
int lstatPath(const char* path, FileInfo* info) {
    return describePath(path, info, FILE_FLAG_OPEN_REPARSE_POINT);
}

int statDescriptor(int fd, FileInfo* info) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return describe(handle, info);
}

// Made absolute; links stay as they are.
int resolvePath(const char* path, std::string* resolved) {
    const std::wstring wide = win32::widen(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return win32::failFromLastError();
    std::vector<wchar_t> full(length);
    if (GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) == 0)
        return win32::failFromLastError();
    *resolved = win32::narrow(full.data());
    return 0;
}

// FindFirstFileExW's names, as UTF-8.
int listFolder(const char* path, std::vector<std::string>* names) {
    const std::wstring pattern = win32::widen(path) + L"\\*";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder that exists but is a file says so, as on the other systems.
        errno = error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME ||
                        (error == ERROR_PATH_NOT_FOUND &&
                         GetFileAttributesW(win32::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES)
                    ? ENOTDIR
                    : win32::errnoFromWindowsError(error);
        return -1;
    }
    names->clear();
    do {
        names->push_back(win32::narrow(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error == ERROR_NO_MORE_FILES) return 0;
    errno = win32::errnoFromWindowsError(error);
    return -1;
}

// Existence, and for W_OK a file not marked read-only; folders are writable
// as far as the attribute goes (Windows ignores it there).
int accessPath(const char* path, int mode) {
    const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::failFromLastError();
    if ((mode & W_OK) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Windows files have no POSIX owner to keep: nothing to do.
int changeOwner(int, uid_t, gid_t) {
    return 0;
}

// Gives the file the attributes in `mode` (those of kKeptAttributes); 0
// leaves them as they are.
int changeMode(int fd, mode_t mode) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = static_cast<DWORD>(mode);
    if (SetFileInformationByHandle(handleOf(fd), FileBasicInfo, &basic, sizeof basic)) return 0;
    return win32::failFromLastError();
}

OVERLAPPED at(off_t offset) {
    OVERLAPPED overlapped{};
    const auto bits = static_cast<std::uint64_t>(offset);
    overlapped.Offset = static_cast<DWORD>(bits & 0xFFFFFFFF);
    overlapped.OffsetHigh = static_cast<DWORD>(bits >> 32);
    return overlapped;
}

// One call moves at most this much: a DWORD count, kept well inside ssize_t.
DWORD chunk(size_t count) {
    return static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
}

ssize_t readAt(int fd, void* buffer, size_t count, off_t offset) {
    OVERLAPPED overlapped = at(offset);
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), buffer, chunk(count), &got, &overlapped)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return win32::failFromLastError();
    }
    return static_cast<ssize_t>(got);
}

ssize_t writeAt(int fd, const void* buffer, size_t count, off_t offset) {
    OVERLAPPED overlapped = at(offset);
    DWORD put = 0;
    if (!WriteFile(handleOf(fd), buffer, chunk(count), &put, &overlapped))
        return win32::failFromLastError();
    return static_cast<ssize_t>(put);
}

int flushToDisk(int fd) {
    return FlushFileBuffers(handleOf(fd)) ? 0 : win32::failFromLastError();
}

// Sets the last-write time of `path` from times[1]; the folder descriptor and
// the flags are not looked at, the access and creation times stay. Others may
// read and write the file meanwhile.
int setLastWriteTime(int, const char* path, const struct timespec times[2], int) {
    const std::int64_t ticks = win32::kTicksTo1970 +
                               static_cast<std::int64_t>(times[1].tv_sec) * win32::kTicksPerSecond +
                               times[1].tv_nsec / 100;
    if (ticks < 0) {
        errno = EINVAL;
        return -1;
    }
    HANDLE handle = CreateFileW(win32::widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win32::failFromLastError();
    const FILETIME lastWrite = win32::fileTimeOf(ticks);
    const bool set = SetFileTime(handle, nullptr, nullptr, &lastWrite);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (set) return 0;
    errno = win32::errnoFromWindowsError(error);
    return -1;
}

// Puts `from` in the place of `to` in one step, on disk before it returns.
int replaceName(const char* from, const char* to) {
    if (MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return win32::failFromLastError();
}

// The same, failing with EEXIST where `to` exists.
int renameNoReplace(const char* from, const char* to) {
    if (MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return win32::failFromLastError();
}

// Windows cannot swap two names in one step.
int renameExchange(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// Windows keeps versions by a rename: a file that replaces another is never
// swapped in (see renameExchange), so no old file is ever given a second name.
int makeLink(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// Each file is flushed on its own (FlushFileBuffers).
int syncFileSystem(const char*) {
    errno = ENOSYS;
    return -1;
}

// The program's own folders are hidden, as a name that begins with "." is on POSIX.
int makeFolder(const char* path) {
    const std::wstring wide = win32::widen(path);
    if (!CreateDirectoryW(wide.c_str(), nullptr)) return win32::failFromLastError();
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return 0;
}

int removeName(const char* path) {
    return DeleteFileW(win32::widen(path).c_str()) ? 0 : win32::failFromLastError();
}

// Windows has no leases: the checks of the file's state are all there is.
int openLease(const char*) {
    errno = ENOSYS;
    return -1;
}

int leaseOn(int) {
    errno = ENOSYS;
    return -1;
}

int leaseBroken(int) {
    return 0;
}

// Only the question whether a process runs (signal 0) has an answer here.
int processState(long process, int signal) {
    if (signal != 0) {
        errno = EINVAL;
        return -1;
    }
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
        return -1;
    }
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(handle, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(handle);
    if (running) return 0;
    errno = ESRCH;
    return -1;
}

// Links are not followed on Windows (see followOwnLinks): there is none to read.
int readLink(const char*, std::string*) {
    errno = EINVAL;
    return -1;
}

long long freeSpace(const char* path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(win32::widen(path).c_str(), &available, nullptr, nullptr))
        return win32::failFromLastError();
    return static_cast<long long>(available.QuadPart);
}

}  // namespace

SystemCalls realSystemCalls() {
    return SystemCalls{
        .open = openFile,
        .close = closeFile,
        .stat = statPath,
        .lstat = lstatPath,
        .fstat = statDescriptor,
        .access = accessPath,
        .realpath = resolvePath,
        .listFolder = listFolder,
        .pread = readAt,
        .pwrite = writeAt,
        .fchown = changeOwner,
        .fchmod = changeMode,
        .fsync = flushToDisk,
        .utimensat = setLastWriteTime,
        .rename = replaceName,
        .renameNoReplace = renameNoReplace,
        .renameExchange = renameExchange,
        .unlink = removeName,
        .link = makeLink,
        .syncFileSystem = syncFileSystem,
        .makeFolder = makeFolder,
        .openLease = openLease,
        .leaseOn = leaseOn,
        .leaseBroken = leaseBroken,
        .kill = processState,
        .readlink = readLink,
        .freeSpace = freeSpace,
    };
}

int openScratchFile(ScratchPlace) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"sw", 0, path) == 0)
        return win32::failFromLastError();
    // Removed by the system when the last handle closes, and kept in memory
    // as long as memory allows.
    HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int failure = win32::failFromLastError();
        DeleteFileW(path);
        return failure;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

}  // namespace seamwell
