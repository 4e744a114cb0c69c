// A pair's two files as they stand before a conversion, and the check that
// nothing was lost afterwards: the source keeps its bytes and date, the old
// destination is either untouched or wholly replaced by the converted file
// with the source's date, and no temporary file is left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace seamwell::test {

struct PairSnapshot {
    std::string folder;
    std::string sourceName;
    std::string destinationName;
    demo::Bytes source;
    std::int64_t sourceDate = 0;
    bool destinationExisted = false;
    demo::Bytes destination;
    std::int64_t destinationDate = 0;
    std::vector<std::string> names;  // everything in the folder, sorted
};

PairSnapshot snapshotPair(const std::string& folder, const std::string& sourceName,
                          const std::string& destinationName);

// What the conversion is known to have done.
enum class Outcome {
    Failed,     // the old destination must be untouched
    Converted,  // the destination must be the converted file
    Either,     // one or the other: a process killed at an unknown moment
};

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Whether `name` is one of the conversion's temporary files.
bool isTemporaryName(const std::string& name);

// "" when the invariant holds after a conversion whose successful result is
// `converted`; otherwise one line for each thing found wrong. Temporary files
// are counted into `temporaryFiles` when it is given, and are then allowed.
std::string brokenInvariant(const PairSnapshot& before, Outcome outcome,
                            const demo::Bytes& converted, int* temporaryFiles = nullptr);

// The bytes of `path` (empty when it cannot be read), read in one go: large
// files are compared often.
demo::Bytes fileBytes(const std::string& path);

// The modification time of `path` in whole seconds (UTC), -1 when missing.
std::int64_t modifiedSeconds(const std::string& path);

}  // namespace seamwell::test
