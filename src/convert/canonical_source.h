// The source as the pixel stages read it: the file itself where it is in
// the canonical layout, otherwise a hidden canonical copy written beside the
// destination and removed once the conversion is over.
#pragma once

#include <cstddef>
#include <string>

#include "grout/conversion_error.h"
#include "grout/palette_order.h"
#include "grout/source_format.h"
#include "platform/binary_file.h"

namespace seamwell {

struct CanonicalSource {
    BinaryFile file;
    std::string copyPath;  // empty where `file` is the source itself
};

struct CopyRequest {
    const SourceFormat& format;
    const SourceNeeds& needs;
    const PaletteOrder& order;  // the copy's palette and how each pixel maps
    std::string destinationPath;
    std::string sourceName;
    std::string destinationName;
    std::size_t bufferSize;
    bool dryRun;  // check what a copy would hold, write nothing
    // Make the copy in a scratch file that no folder names (a picture of a
    // conversion not made), not beside the destination.
    bool scratch = false;
};

// Hands `source` through where it is canonical and its palette order is its
// own; otherwise rewrites it into a copy (in a dry run only reads it through)
// and hands over the copy, open for reading at its start. On failure no copy
// is left and the error says why.
ConversionError canonicalSource(BinaryFile source, const CopyRequest& request,
                                CanonicalSource& out);

// What reading the source `file` (named `name` in the log) met: a read
// error, or the file cut short under the read, which makes what was read no
// copy of either version; ok when neither.
ConversionError sourceReadFault(const BinaryFile& file, const std::string& name);

// Closes `source` and removes its copy, if it has one.
void discardCopy(CanonicalSource& source);

}  // namespace seamwell
