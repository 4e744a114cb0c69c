// The log's words for one pair: what its conversion did, or why the pass
// could not take it on.
#pragma once

#include <string>

#include "convert/frame.h"
#include "grout/kind_table.h"
#include "sync/folder_names.h"
#include "sync/result_log.h"

namespace seamwell {

// The pair's one log line: "(en) " or "(de) " and the normal name, followed on
// failure by " failed: " and the reason (which calls the file the line names
// "it" instead of naming it again), and on success by its remarks (a
// palette put back in order, hard links that keep the old version).
std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionResult& conversion);

// The remark on a pair both of whose files were edited since it was last
// synced: the older one's edit, `destinationName`, is kept as `keptAs`.
std::string bothEditedRemark(const std::string& destinationName, const std::string& keptAs);

// The line of a pair that cannot be synced because two files of the folder
// match one of its names ignoring letter case (`files.clashed()`).
std::string nameClashLine(const PairFiles& files);

// The line of a pair whose two files differ although both still have the
// date the last pass left, in the tick of the file system's clock in which
// it synced them: either may have been saved again in that tick, and the
// dates cannot tell which.
std::string unsureSaveLine(const PairFiles& files);

// Normal to grouted, and grouted to normal, for one pair on its own: each
// converts by `convertNamedPair`, appends the pair's line to `log` and
// returns whether it succeeded.
bool engrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options = {});
bool degrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options = {});

}  // namespace seamwell
