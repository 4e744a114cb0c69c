#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/folder_watch.h"

#if defined(__linux__)
#include <sys/inotify.h>
#endif

namespace seamwell {

namespace {

std::atomic<bool>* stopFlag = nullptr;

// The first signal asks for a stop; the handler then steps aside, so that a
// second one ends the process at once, as a user pressing Ctrl-C again means.
// A conversion cut short that way leaves its destination as it was.
extern "C" void setStopFlag(int signalNumber) {
    if (stopFlag != nullptr) stopFlag->store(true);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
}

#if defined(__linux__)
int openNotifier(const std::string& folder) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // Every way a save can end: written in place, renamed over, created,
    // removed, or dated afresh (an editor that only stamps the file).
    constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO |
                                      IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                      IN_MOVE_SELF;
    if (::inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), kEvents) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads away the events that woke a wait, with the names they give.
FolderNotices drainNotifier(int fd) {
    FolderNotices notices;
    alignas(struct inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && (event->mask & IN_Q_OVERFLOW) == 0)
                notices.names.emplace_back(event->name);
            else
                notices.unnamed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return notices;
}
#else
int openNotifier(const std::string&) {
    return -1;
}
FolderNotices drainNotifier(int) {
    return {};
}
#endif

}  // namespace

FolderWaker::FolderWaker(const std::string& folder) : handle_(openNotifier(folder)) {}

bool FolderWaker::namesChanges() const {
    return notices();
}

FolderWaker::~FolderWaker() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FolderWaker::FolderWaker(FolderWaker&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

FolderWaker& FolderWaker::operator=(FolderWaker&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

FolderNotices FolderWaker::wait(std::int64_t timeoutMs, const std::atomic<bool>* stop,
                                bool wakeOnChange) {
    if (timeoutMs < 0) timeoutMs = 0;
    // The stop signals stay blocked from the look at `stop` until ppoll
    // unblocks them atomically: one that arrives in between interrupts the
    // wait instead of being noticed only when the timeout ends.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    if (stop == nullptr || !stop->load()) {
        struct pollfd watched {
            .fd = static_cast<int>(handle_), .events = POLLIN, .revents = 0
        };
        const struct timespec timeout {
            .tv_sec = static_cast<time_t>(timeoutMs / 1000),
            .tv_nsec = static_cast<long>(timeoutMs % 1000 * 1000000)
        };
        ::ppoll(&watched, handle_ >= 0 && wakeOnChange ? 1 : 0, &timeout, &previous);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (handle_ < 0 || !wakeOnChange) return {};
    return drainNotifier(static_cast<int>(handle_));
}

void catchStopSignals(std::atomic<bool>& flag) {
    stopFlag = &flag;
    struct sigaction action {};
    action.sa_handler = setStopFlag;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in progress ends at once
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader of the output that went away makes the next write fail
    // (EPIPE), which the caller tells, instead of ending the process mid-file.
    ::signal(SIGPIPE, SIG_IGN);
}

std::int64_t threadWorkUs() {
    struct timespec used {};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
    return static_cast<std::int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

}  // namespace seamwell
