// The POSIX side of a replacement: the host and the process, and the folder
// flushed after a rename.
#include <climits>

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

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

long thisProcess() {
    return static_cast<long>(::getpid());
}

}  // namespace seamwell
