// Graphics files for the benchmark, written straight to disk in chunks so that
// a sheet of gigabytes needs no memory to speak of. The geometry of both
// versions comes from the kind table.
#pragma once

#include <cstdint>
#include <string>

#include "grout/kind_table.h"

namespace seamwell::bench {

// Width, height, pixel bytes and length of one version of a kind for given counts.
VersionGeometry normalSize(GraphicsKind kind, Counts counts);
VersionGeometry groutedSize(GraphicsKind kind, Counts counts);

// Writes the normal (4-bit) or grouted (8-bit) version of `kind` with the
// given counts, dated `modified` (UTC seconds). About half of the pixels are
// masked, in runs as in drawn graphics, or pixel by pixel at random with
// `noise` (see Pixels in sheets.cpp). Returns false when the file cannot be
// written.
bool writeNormalSheet(const std::string& path, GraphicsKind kind, Counts counts,
                      std::int64_t modified, bool noise = false);
bool writeGroutedSheet(const std::string& path, GraphicsKind kind, Counts counts,
                       std::int64_t modified, bool noise = false);

// Sets a file's modification time (UTC seconds).
bool setModified(const std::string& path, std::int64_t modified);

// The file's size in bytes, -1 when missing.
std::int64_t fileSize(const std::string& path);

}  // namespace seamwell::bench
