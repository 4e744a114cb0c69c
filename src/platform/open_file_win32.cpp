#include <cerrno>

#include <fcntl.h>
#include <io.h>

#include "platform/open_file.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

HANDLE createHandle(const std::wstring& path, OpenIntent intent) {
    // Others may read the file meanwhile; none may write it, so that what is
    // read is one version of it.
    constexpr DWORD kShare = FILE_SHARE_READ;
    switch (intent) {
        case OpenIntent::Read:
            return CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        case OpenIntent::CreateNew:
            return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        case OpenIntent::CreateOrEmpty: {
            HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Windows refuses to re-create a hidden or system file: empty it in place.
            if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
                handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                                     TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int openRegularFile(const std::string& path, OpenIntent intent, mode_t, std::int64_t& length) {
    const std::wstring widePath = win32::widen(path);
    HANDLE handle = createHandle(widePath, intent);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file at all: say what it is.
        errno = isFolder(widePath) ? EISDIR : win32::errnoFromWindowsError(error);
        return -1;
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        errno = EINVAL;
        return -1;
    }
    const int flags = _O_BINARY | (intent == OpenIntent::Read ? _O_RDONLY : _O_RDWR);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    length = size.QuadPart;
    return fd;
}

int closeFile(int fd) {
    return _close(fd);  // closes the handle too
}

}  // namespace seamwell
