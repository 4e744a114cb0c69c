// What the watch mode needs from the host: the names in a folder, and a wait
// that a change in the folder or a stop request can cut short.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/folder.h"

namespace seamwell {

// What a wait heard of its folder: the names the host said changed, and
// whether something changed that it did not name (a host that never names,
// a queue of notices that overflowed, the folder itself moved or removed).
struct FolderNotices {
    std::vector<std::string> names;
    bool unnamed = false;
};

// Notices changes in one folder where the host tells of them (inotify on
// Linux, ReadDirectoryChangesW on Windows). It is only a hint that makes a wait end sooner: a watch
// must still poll, because network drives and emulated file systems tell nothing. Move only; closes
// what it holds when destroyed.
class FolderWaker {
public:
    // Starts noticing changes in `folder`; where the host cannot, the waker
    // still waits, for the whole time asked.
    explicit FolderWaker(const std::string& folder);
    ~FolderWaker();
    FolderWaker(FolderWaker&& other) noexcept;
    FolderWaker& operator=(FolderWaker&& other) noexcept;
    FolderWaker(const FolderWaker&) = delete;
    FolderWaker& operator=(const FolderWaker&) = delete;

    // Whether the host tells this waker of changes.
    bool notices() const { return handle_ != -1; }
    // Whether it also names every file that changed (or says that it cannot).
    bool namesChanges() const;

    // Waits up to `timeoutMs` milliseconds. Returns sooner when a signal
    // arrives, at once when `stop` is set (a stop signal that arrives just
    // before the wait still ends it), and, with `wakeOnChange`, when the
    // folder may have changed since the last wait; tells what it heard.
    FolderNotices wait(std::int64_t timeoutMs, const std::atomic<bool>* stop,
                       bool wakeOnChange = true);

private:
    // The host's handle of its change notices (on Windows, the record of the
    // pending read of them, which stays where it is while the waker moves),
    // -1 for none.
    std::intptr_t handle_ = -1;
};

// The processor time the calling thread has used, in microseconds: what the
// watch's polls cost in work, apart from the time they wait on a share.
std::int64_t threadWorkUs();

// Makes the first Ctrl-C or polite termination request (SIGINT, SIGTERM) set
// `flag` instead of ending the process, so that the work in progress can be
// finished; a second one ends the process as usual. A closed pipe on the
// output then makes a write fail rather than end the process (POSIX). `flag`
// must outlive the process's use of it.
void catchStopSignals(std::atomic<bool>& flag);

}  // namespace seamwell
