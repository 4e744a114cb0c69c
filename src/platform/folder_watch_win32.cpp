// The watch's host services on Windows: the names of changed files from
// ReadDirectoryChangesW, and Ctrl-C, Ctrl-Break and a closed console window
// as stop requests. The folder's names come through the seam.
#include <cstddef>
#include <cstring>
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

// Every way a save can end: a name made, removed or renamed, a size or a
// date of last write changed.
constexpr DWORD kNoticed =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// One folder's read of its changes, which the system fills in while it is
// pending. It lives on the heap, where a waker's moves leave it: the system
// writes into `buffer` and `pending` until the read is finished.
struct ChangeRead {
    std::wstring folder;
    HANDLE directory = INVALID_HANDLE_VALUE;
    OVERLAPPED pending{};
    bool armed = false;  // a read is pending (or done and not yet collected)
    // The system keeps the changes made between two reads up to this size;
    // beyond it they are lost, and the next read says so. 64 KiB is the most
    // a read over the network may ask for.
    alignas(DWORD) std::byte buffer[64 * 1024];
};

std::wstring folderPath(const std::string& folder) {
    return folder.empty() ? std::wstring(L".") : win32::widen(folder);
}

ChangeRead* readOf(std::intptr_t handle) {
    return reinterpret_cast<ChangeRead*>(handle);
}

// Asks for the next changes; false where the folder no longer tells them.
bool arm(ChangeRead& read) {
    ::ResetEvent(read.pending.hEvent);
    read.armed = ::ReadDirectoryChangesW(read.directory, read.buffer, sizeof read.buffer, FALSE,
                                         kNoticed, nullptr, &read.pending, nullptr) != FALSE;
    return read.armed;
}

ChangeRead* openChangeRead(const std::string& folder) {
    auto* read = new ChangeRead;
    read->folder = folderPath(folder);
    read->directory =
        ::CreateFileW(read->folder.c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    read->pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (read->directory != INVALID_HANDLE_VALUE && read->pending.hEvent != nullptr && arm(*read))
        return read;
    if (read->directory != INVALID_HANDLE_VALUE) ::CloseHandle(read->directory);
    if (read->pending.hEvent != nullptr) ::CloseHandle(read->pending.hEvent);
    delete read;
    return nullptr;
}

// Ends the pending read and frees what it writes into, once the system is
// done with it.
void closeChangeRead(ChangeRead* read) {
    if (read == nullptr) return;
    if (read->armed) {
        ::CancelIoEx(read->directory, &read->pending);
        DWORD got = 0;
        ::GetOverlappedResult(read->directory, &read->pending, &got, TRUE);
    }
    ::CloseHandle(read->directory);
    ::CloseHandle(read->pending.hEvent);
    delete read;
}

// `name` as the folder holds it. A change made through a file's short name
// (G1TILE~1.BMP) is told by that name: the long one is asked of the file,
// and where it has gone already the name is left untold. Empty when untold.
std::string longName(const ChangeRead& read, const std::wstring& name) {
    if (name.empty()) return {};
    if (name.find(L'~') == std::wstring::npos) return win32::narrow(name);
    const std::wstring path = read.folder + L"\\" + name;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetLongPathNameW(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    const std::size_t slash = full.find_last_of(L"\\/");
    return win32::narrow(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

// The names in the `got` bytes that a finished read left in the buffer.
void addNames(const ChangeRead& read, DWORD got, FolderNotices& notices) {
    constexpr std::size_t kHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    for (std::size_t at = 0; at + kHead <= got;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(read.buffer + at);
        const std::size_t bytes = change->FileNameLength;
        if (at + kHead + bytes > got) {
            notices.unnamed = true;
            return;
        }
        const std::string name =
            longName(read, std::wstring(change->FileName, bytes / sizeof(WCHAR)));
        if (name.empty())
            notices.unnamed = true;
        else
            notices.names.push_back(name);
        if (change->NextEntryOffset == 0) return;
        at += change->NextEntryOffset;
    }
}

// Takes the changes of a read that has finished and asks for the next ones,
// until none are waiting. A read that returns nothing, or says the changes
// overflowed the system's buffer, lost some: that is told as an unnamed
// change, and so is a read that fails, whose folder was removed or is no
// longer reachable; that one is not asked again, so that a wait does not end
// at once forever after. A read cancelled because the thread that asked for
// it ended is asked again.
FolderNotices collect(ChangeRead& read) {
    FolderNotices notices;
    DWORD got = 0;
    while (read.armed && ::GetOverlappedResult(read.directory, &read.pending, &got, FALSE)) {
        if (got == 0)
            notices.unnamed = true;
        else
            addNames(read, got, notices);
        if (!arm(read)) notices.unnamed = true;
    }
    if (!read.armed) return notices;
    if (const DWORD error = ::GetLastError(); error != ERROR_IO_INCOMPLETE) {
        notices.unnamed = true;
        read.armed =
            (error == ERROR_NOTIFY_ENUM_DIR || error == ERROR_OPERATION_ABORTED) && arm(read);
    }
    return notices;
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
    ChangeRead* read = openChangeRead(folder);
    handle_ = read == nullptr ? -1 : reinterpret_cast<std::intptr_t>(read);
}

bool FolderWaker::namesChanges() const {
    return notices();
}

FolderWaker::~FolderWaker() {
    if (handle_ != -1) closeChangeRead(readOf(handle_));
}

FolderWaker::FolderWaker(FolderWaker&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

FolderWaker& FolderWaker::operator=(FolderWaker&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) closeChangeRead(readOf(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

FolderNotices FolderWaker::wait(std::int64_t timeoutMs, const std::atomic<bool>* stop,
                                bool wakeOnChange) {
    if (stop != nullptr && stop->load()) return {};
    if (timeoutMs < 0) timeoutMs = 0;
    ChangeRead* read = handle_ == -1 || !wakeOnChange ? nullptr : readOf(handle_);
    HANDLE handles[2];
    DWORD count = 0;
    if (stopEvent != nullptr) handles[count++] = stopEvent;
    if (read != nullptr && read->armed) handles[count++] = read->pending.hEvent;
    const DWORD timeout = static_cast<DWORD>(timeoutMs);
    if (count == 0)
        ::Sleep(timeout);
    else
        ::WaitForMultipleObjects(count, handles, FALSE, timeout);
    return read == nullptr ? FolderNotices{} : collect(*read);
}

void catchStopSignals(std::atomic<bool>& flag) {
    stopFlag = &flag;
    if (stopEvent == nullptr) stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

std::int64_t threadWorkUs() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10;  // in 100 ns
}

}  // namespace seamwell
