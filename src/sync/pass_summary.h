// How a pass went, in counts: what a front end shows of it, without the
// engine's own records.
#pragma once

namespace seamwell {

// Pairs converted (or, in a dry run, that would be) and pairs that failed.
struct PassSummary {
    int converted = 0;
    int failed = 0;
    bool stopped = false;  // ended early on request, without its summary line
    // Not one file of the naming scheme in the folder (an empty folder, the
    // wrong folder): nothing to sync, which the summary says as such.
    bool foundNone = false;
    // The record an undo reads could not be written whole: an undo cannot
    // take back all that the pass did, which a line has said.
    bool recordLost = false;
};

}  // namespace seamwell
