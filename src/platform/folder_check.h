// Whether a name given by the user is a folder the program can work in.
#pragma once

#include <string>

namespace seamwell {

// 0 when `path` names an existing folder (links followed), ENOTDIR when it
// names something else, otherwise the errno of the failure to look it up.
int folderError(const std::string& path);

}  // namespace seamwell
