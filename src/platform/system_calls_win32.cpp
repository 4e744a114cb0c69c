// The seam's calls over Win32. A descriptor is a C runtime descriptor that
// owns a Win32 handle (see open_file_win32.cpp); paths are UTF-8.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <io.h>

#include "platform/system_calls.h"
#include "platform/win32_support.h"

namespace seamwell {

static_assert(sizeof(off_t) == 8, "positions past 2 GiB need _FILE_OFFSET_BITS=64");

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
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

}  // namespace

SystemCalls realSystemCalls() {
    return SystemCalls{
        .pread = readAt,
        .pwrite = writeAt,
        .fsync = flushToDisk,
        .utimensat = setLastWriteTime,
        .rename = replaceName,
    };
}

SystemCalls& systemCalls() {
    static SystemCalls calls = realSystemCalls();
    return calls;
}

}  // namespace seamwell
