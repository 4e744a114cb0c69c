// What one conversion's facts are, and the checks that make replacing its
// destination safe: the pair's states and links before the source is opened,
// the room the writing needs, the source unchanged at the end, what a dry run
// can foresee, and how a failed replacement is worded. Private to the
// conversion floor.
#pragma once

#include <cstdint>
#include <string>

#include "convert/canonical_source.h"
#include "convert/frame.h"
#include "grout/conversion_error.h"
#include "grout/kind_table.h"
#include "platform/file_state.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"

namespace seamwell {

// One conversion's facts, taken from the pair the pass built.
struct Conversion {
    const std::string& sourceName;
    const std::string& destinationName;
    const std::string& sourcePath;
    const std::string& destinationPath;
    // What the files were when the pair was compared: the source is converted
    // only if it stays that file while it is read, and the destination is
    // replaced only if it is still that file at the end.
    const FileState& sourceState;
    const FileState& destinationState;
    // Where the names lead, and whether their links may be followed.
    const LinkCheck& sourceLinks;
    const LinkCheck& destinationLinks;
    const ConvertOptions& options;
};

// A file of the pair whose links may not be followed, `name` as the log names it.
ConversionError linkFault(const std::string& name, const LinkCheck& links);

// The checks on the pair's two states before the source is opened.
ConversionError checkStates(const Conversion& c);

// Nothing is read through, nor written through, a link another user
// planted, nor anything told of its target.
ConversionError checkLinks(const Conversion& c);

// Whether the folders the conversion writes in have the room for it: the
// canonical copy beside the destination (`copyLength`, 0 for none) and the
// new file beside the destination's target (`targetPath`), which both stand
// until the end. A full disk found midway would cost the whole write first.
ConversionError checkRoom(const Conversion& c, std::int64_t destinationLength,
                          std::int64_t copyLength, const std::string& targetPath);

// Whether the source read is still the file compared: a save in place while
// it was read would give a copy of neither version. Closes the source. Its
// name is left to `checkSourceStillNamed` at the commit.
ConversionError checkSourceUnchanged(const Conversion& c, CanonicalSource& source);

// Whether the file under the source's name is still the one compared: a new
// file made from a source saved over since is not put in place.
ConversionError checkSourceStillNamed(const Conversion& c);

// What a dry run can tell of the replacement without writing: the faults that
// the replacement would meet when the destination or its
// folder may not be written. A full disk or a failing write stays unforeseen.
ConversionError predictReplacement(const Conversion& c);

// The fault a failed replacement means, as the log words it.
ConversionError replaceFault(const Conversion& c, const ReplaceError& error);

}  // namespace seamwell
