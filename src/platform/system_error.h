// The words for a system error, as the log shows them in brackets after what
// failed, and a limit that is made to report itself as one.
#pragma once

#include <string>

namespace seamwell {

// What `errorNumber` (an errno value) means, in the system's own words; on
// Windows a file held open by another program is named as such.
std::string systemErrorText(int errorNumber);

// Makes a write past the process's file-size limit (ulimit -f) fail with EFBIG
// instead of ending the process. Windows has no such limit: nothing to do.
void reportFileSizeLimitAsError();

}  // namespace seamwell
