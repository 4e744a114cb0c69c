// The watch's host services on Windows: change notices from
// FindFirstChangeNotificationW, and Ctrl-C, Ctrl-Break and a closed console
// window as stop requests. The folder's names come through the seam.
#include <string>

#include "platform/folder_watch.h"
#include "platform/win32_support.h"

namespace seamwell {

namespace {

std::atomic<bool>* stopFlag = nullptr;
std::atomic<int> stopRequests{0};
// Set with the flag, so that a wait in progress ends at once. Manual reset:
// once set it stays set, and a wait that begins after the request ends too.
HANDLE stopEvent = nullptr;

std::wstring folderPath(const std::string& folder) {
    return folder.empty() ? std::wstring(L".") : win32::widen(folder);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    // A second Ctrl-C or Ctrl-Break is left to the default handler, which
    // ends the process at once.
    if (stopRequests.fetch_add(1) > 0 && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT))
        return FALSE;
    if (stopFlag != nullptr) stopFlag->store(true);
    if (stopEvent != nullptr) ::SetEvent(stopEvent);
    // A closed console window ends the process as soon as this returns:
    // waiting here lets the file in progress be finished (Windows allows a
    // few seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

FolderWaker::FolderWaker(const std::string& folder) {
    const HANDLE notices = ::FindFirstChangeNotificationW(
        folderPath(folder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    handle_ = notices == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(notices);
}

// Change notifications tell that something in the folder changed, not what.
bool FolderWaker::namesChanges() const {
    return false;
}

FolderWaker::~FolderWaker() {
    if (handle_ != -1) ::FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle_));
}

FolderWaker::FolderWaker(FolderWaker&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

FolderWaker& FolderWaker::operator=(FolderWaker&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

FolderNotices FolderWaker::wait(std::int64_t timeoutMs, const std::atomic<bool>* stop,
                                bool wakeOnChange) {
    if (stop != nullptr && stop->load()) return {};
    if (timeoutMs < 0) timeoutMs = 0;
    HANDLE handles[2];
    DWORD count = 0;
    if (stopEvent != nullptr) handles[count++] = stopEvent;
    const bool watching = handle_ != -1 && wakeOnChange;
    if (watching) handles[count++] = reinterpret_cast<HANDLE>(handle_);
    const DWORD timeout = static_cast<DWORD>(timeoutMs);
    const DWORD woken = count == 0 ? (::Sleep(timeout), WAIT_TIMEOUT)
                                   : ::WaitForMultipleObjects(count, handles, FALSE, timeout);
    // Re-arm the notices that woke this wait. They name no file: what changed
    // is found by polling.
    if (!watching || woken != WAIT_OBJECT_0 + count - 1) return {};
    ::FindNextChangeNotification(reinterpret_cast<HANDLE>(handle_));
    return {.names = {}, .unnamed = true};
}

void catchStopSignals(std::atomic<bool>& flag) {
    stopFlag = &flag;
    if (stopEvent == nullptr) stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace seamwell
