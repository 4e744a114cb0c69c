// The names kept versions go by: the one place they are made and read.
#pragma once

#include <string>

namespace seamwell {

// The name of the version of `file` that a pass stamped `stamp` keeps: the
// stamp goes before the file's extension, so that a paint program's Open
// dialog, which goes by the extension, shows the version as a picture:
// "1TIL0000.BMP" and ".v20270104-140210-4242-000001@host" give
// "1TIL0000.v20270104-140210-4242-000001@host.BMP". A name without an
// extension gets the stamp at its end.
std::string versionFileName(const std::string& file, const std::string& stamp);

// Reads a version's name back into the file's name and the stamp (".v" to
// the end of the host). Also reads the names earlier releases gave, with the
// stamp after the whole name ("1TIL0000.BMP.v20261225-130501-42-1@host").
// False where `name` has no stamp.
bool splitVersionFileName(const std::string& name, std::string& file, std::string& stamp);

// Whether `name` is laid out as a version of `file` (either layout), before
// its stamp is read: a cheap look over a folder of many versions.
bool namedAsVersionOf(const std::string& name, const std::string& file);

}  // namespace seamwell
