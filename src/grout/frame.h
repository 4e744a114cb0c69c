// The conversion frame that every kind shares in both directions: open the
// source, check its header, write the destination's header and palette, run
// the kind's pixel stage, fix up the file size, and put the finished file in
// the destination's place with the source's date.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "grout/conversion_error.h"
#include "grout/kind_table.h"
#include "grout/result_log.h"
#include "platform/binary_file.h"
#include "platform/file_state.h"

namespace seamwell {

struct ConvertOptions {
    std::string folder;  // where the pair's files are; empty: the current folder
    std::size_t bufferSize = BinaryFile::kDefaultBufferSize;
    bool dryRun = false;  // open and check the source, write nothing
    // When set and it turns true (from another thread or a signal handler), a
    // pass ends after the pair in progress: no file is ever left half-written.
    const std::atomic<bool>* stop = nullptr;
};

// The pair's two files as they were when their dates were compared.
struct ComparedPair {
    FileState normal;
    FileState grouted;
};

// Converts one pair in `direction`. On success the destination has been
// replaced as a whole by the converted file, dated exactly like the source.
// On failure both files are exactly as they were, no temporary file is left,
// and the result says why. Nothing is converted from a source that is not the
// compared file from its opening to the end of its reading, nor over a
// destination that is no longer the compared file right before it is
// replaced (`compared`, or the files' states when the call begins). A dry run
// stops after checking the source.
[[nodiscard]] ConversionError convertPair(GraphicsKind kind, Direction direction,
                                          const std::string& normalName,
                                          const std::string& groutedName,
                                          const ConvertOptions& options,
                                          const ComparedPair* compared = nullptr);

// The pair's one log line: "(en) " or "(de) " and the normal name, followed on
// failure by " failed: " and the reason, which calls the file the line names
// "it" instead of naming it again.
std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionError& error);

// Normal to grouted, and grouted to normal. Each converts by `convertPair`,
// appends the pair's line to `log` and returns whether it succeeded.
bool engrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options = {},
             const ComparedPair* compared = nullptr);
bool degrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options = {},
             const ComparedPair* compared = nullptr);

// `name` inside `folder` ("" meaning the current folder).
std::string pathIn(const std::string& folder, const std::string& name);

}  // namespace seamwell
