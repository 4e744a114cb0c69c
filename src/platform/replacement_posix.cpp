// The POSIX side of a replacement: the host and the process, and the folder
// flushed after a rename.
#include <algorithm>
#include <atomic>
#include <climits>

#include <pthread.h>

#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/folder.h"
#include "platform/replacement_parts.h"
#include "platform/system_calls.h"

namespace seamwell {

void syncFolder(const std::string& folder) {
    SystemCalls& calls = systemCalls();
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.fsync(fd);
    calls.close(fd);
}

bool fileSystemsFlushWhole() {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

// Outside the seam: a hint whose failure changes nothing.
void startWriteback(const BinaryFile& file) {
#ifdef __linux__
    ::sync_file_range(descriptorOf(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

int renameFailureCause(int cause, const std::string&) {
    return cause;
}

// Few: the system grows a process's table of descriptors by doubling it,
// and in a process with threads each growth waits until every processor has
// let go of the old table, which costs a pass over a few thousand pairs more
// than the calls saved. With the workers' own files, 64 held keep the table
// within 128 descriptors. Fewer where the process may open only a few more
// than what else a pass holds at once (each worker's source, new file and
// copy, the versions' listing, the window's own).
int mostHeldDestinations() {
    static const int most = [] {
        constexpr rlim_t kMostHeld = 64;
        constexpr rlim_t kLeftToTheRest = 256;
        struct rlimit limit {};
        // Outside the seam: asked once, and where it fails each lease opens its file.
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
        if (limit.rlim_cur <= kLeftToTheRest) return 0;
        return static_cast<int>(std::min(limit.rlim_cur - kLeftToTheRest, kMostHeld));
    }();
    return most;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

namespace {

// Asked of the system once (every temporary name shows it), and again in a
// child made by fork.
std::atomic<long> knownProcess{0};

}  // namespace

long thisProcess() {
    long process = knownProcess.load(std::memory_order_relaxed);
    if (process != 0) return process;
    static const bool forgetInChild = [] {
        ::pthread_atfork(nullptr, nullptr, [] { knownProcess.store(0); });
        return true;
    }();
    (void)forgetInChild;
    process = static_cast<long>(::getpid());
    knownProcess.store(process, std::memory_order_relaxed);
    return process;
}

}  // namespace seamwell
