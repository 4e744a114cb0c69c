/*
 * Answers through strerror, and ignores SIGXFSZ so that an oversized write returns an error.
 */
#include <csignal>
#include <cstring>

#include "platform/system_error.h"

namespace seamwell {

std::string systemErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

void reportFileSizeLimitAsError() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace seamwell
