// The Windows side of a replacement. Windows cannot swap two names, so the
// last check is followed right away by MoveFileExW (replace, write-through):
// the new name is on disk when it returns, and there is no folder to flush.
#include <cerrno>

#include "platform/replacement_parts.h"
#include "platform/win32_support.h"

namespace seamwell {

// Windows has no leases: a destination held open would only keep others
// from replacing it.
int mostHeldDestinations() {
    return 0;
}

namespace {

// Whether another program holds `path` open in a way that keeps it from being
// replaced. Outside the seam: it only words a rename that already failed.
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

void syncFolder(const std::string&) {}

// Each file is flushed on its own (FlushFileBuffers).
bool fileSystemsFlushWhole() {
    return false;
}

// The flush itself (FlushFileBuffers) writes what is pending.
void startWriteback(const BinaryFile&) {}

// Windows refuses to rename over a file another program holds open as
// "access denied", which would send the user looking for a permission
// problem that is not there.
int renameFailureCause(int cause, const std::string& target) {
    return cause == EACCES && isHeldOpen(target) ? EBUSY : cause;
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

}  // namespace seamwell
