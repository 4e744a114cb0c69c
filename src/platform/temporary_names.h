// The names of the program's temporary files, ".seamwell-HOST-PID-N.tmp":
// the leading dot keeps them from ever reading as graphics names, and the
// host and process let a later pass on the same host tell a leftover of a
// dead process from the file of a live one. The same on every system.
#pragma once

#include <string>

namespace seamwell {

// The name (without folder) for the `counter`th temporary file of `process` on `host`.
std::string temporaryFileName(const std::string& host, long process, unsigned counter);

// The host and process of a temporary name; false for any other name.
bool parseTemporaryName(const std::string& name, std::string& host, long& process);

// A host name as temporary names carry it: only characters that are safe in a
// file name on every file system a share may sit on; "localhost" for none.
std::string hostTagOf(const std::string& hostName);

}  // namespace seamwell
