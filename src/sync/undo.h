// Undoing the last pass that changed anything in a folder: each file it
// replaced gets back the version it kept, and each file it created leaves
// the folder (into the versions, like any file a pass takes away). Only a
// file that is still exactly what the pass wrote is touched.
#pragma once

#include <string>

#include "sync/result_log.h"

namespace seamwell {

struct UndoSummary {
    int undone = 0;  // files restored or removed (in a dry run: that would be)
    int failed = 0;  // files left as they are, each with a line saying why
};

// Undoes the last pass in `folder` ("" meaning the current folder), one line
// per file, then a summary line. A restored file goes back through the same
// replacement as a conversion, with its own old date, and the file the pass
// wrote is kept as a version in turn. A dry run only says what it would do.
UndoSummary undoLastPass(ResultLog& log, const std::string& folder, bool dryRun);

}  // namespace seamwell
