#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace seamwell {

// The C runtime's words, but for a sharing violation (mapped to EBUSY), which
// on Windows nearly always means that an editor still holds the file open.
std::string systemErrorText(int errorNumber) {
    if (errorNumber == EBUSY) return "the file is open in another program";
    return std::strerror(errorNumber);
}

void reportFileSizeLimitAsError() {}

}  // namespace seamwell
