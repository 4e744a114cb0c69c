#include <cerrno>

#include <io.h>

#include "platform/file_state.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

// The state of an open handle; the file's index within its volume serves as
// its inode, the volume's serial number as its device.
FileState describe(HANDLE handle) {
    FileState state;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    const DWORD type = GetFileType(handle);
    if (!read) {
        state.error = win32::errnoFromWindowsError(error);
        return state;
    }
    state.exists = true;
    state.regular =
        type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    state.device = info.dwVolumeSerialNumber;
    state.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    state.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                                           info.nFileSizeLow);
    state.modifiedNs = (win32::ticksOf(info.ftLastWriteTime) - win32::kTicksTo1970) * 100;
    // The change time, which no program sets back; 0 where the file system keeps none.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        state.changedNs = (basic.ChangeTime.QuadPart - win32::kTicksTo1970) * 100;
    return state;
}

}  // namespace

FileState fileState(const std::string& path) {
    // Asks for the attributes only, so a file another program holds open is
    // read all the same; a folder opens with the backup-semantics flag.
    HANDLE handle = CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FileState state;
        const int cause = win32::errnoFromWindowsError(GetLastError());
        state.error = cause == ENOENT || cause == ENOTDIR ? 0 : cause;
        return state;
    }
    const FileState state = describe(handle);
    CloseHandle(handle);
    return state;
}

FileState openFileState(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        FileState state;
        state.error = EBADF;
        return state;
    }
    return describe(handle);
}

}  // namespace seamwell
