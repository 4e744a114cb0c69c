// The conversion frame that every kind shares in both directions: open the
// source, check its header, write the destination's header and palette, run
// the kind's pixel stage, fix up the file size, and put the finished file in
// the destination's place with the source's date.
#pragma once

#include <cstddef>
#include <string>

#include "grout/conversion_error.h"
#include "grout/kind_table.h"
#include "grout/palette_order.h"
#include "platform/binary_file.h"
#include "platform/file_state.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"

namespace seamwell {

// What one conversion is told: where, how, and where the file it replaces goes.
struct ConvertOptions {
    std::string folder = {};  // where the pair's files are; empty: the current folder
    std::size_t bufferSize = BinaryFile::kDefaultBufferSize;
    bool dryRun = false;  // open and check the source, write nothing
    // Where the file a conversion replaces is kept, by a rename, under its
    // version's name for the pass's stamp `keptStamp` (versionFileName);
    // empty: it is removed. `keptInName` is that folder as the log names it.
    std::string keepOldIn = {};
    std::string keptInName = {};
    std::string keptStamp = {};
    // The caller found room for this conversion's files, among many, with
    // plenty to spare, in the destination's folder: a conversion that writes
    // there does not ask the file system again.
    bool roomFound = false;
};

// Where a conversion keeps the file `name` it replaces: its path, and the
// name the log gives it.
std::string keptPath(const ConvertOptions& options, const std::string& name);
std::string keptName(const ConvertOptions& options, const std::string& name);

// The pair's two files, by the names the log gives them and by their paths.
struct PairPaths {
    std::string normalName;
    std::string groutedName;
    std::string normalPath;
    std::string groutedPath;
};

PairPaths pairPaths(const std::string& folder, const std::string& normalName,
                    const std::string& groutedName);

// The pair's two files as they were when their dates were compared.
struct ComparedPair {
    FileState normal;
    FileState grouted;
    // Each name was seen to be no link as it was looked at (see namedFileState).
    bool normalNoLink = false;
    bool groutedNoLink = false;
};

// Both files' states read now.
ComparedPair pairStatesNow(const PairPaths& paths);

// One file of the pair by its version: a direction's source and destination
// are found by these, the one place that tells the two files apart.
const std::string& nameOf(const PairPaths& paths, Version version);
const std::string& pathOf(const PairPaths& paths, Version version);
const FileState& stateOf(const ComparedPair& pair, Version version);
FileState& stateOf(ComparedPair& pair, Version version);

// What converting one pair did: the fault (None when the destination was
// replaced, or in a dry run would be), and on success whether the source's
// rebuilt palette was put back in its twin's order and whether the
// destination's other hard links keep the old version; when engrouting, the
// normal source's depth where it is not the game's 4 bits, and what in its
// palette makes the grouted file ambiguous.
struct ConversionResult {
    ConversionError error;
    bool paletteRestored = false;
    bool linksSplit = false;
    std::string keptAs = {};     // where the replaced file was kept, as the log names it; or empty
    int normalBitsPerPixel = 0;  // 0: a 4-bit normal file, or degrouting
    PaletteAmbiguity ambiguity{};

    bool ok() const { return error.ok(); }
};

// Converts one pair in `direction`. On success the destination has been
// replaced as a whole by the converted file, dated exactly like the source.
// On failure both files are exactly as they were, no temporary file is left,
// and the result says why. Nothing is converted from a source that is not the
// `compared` file from its opening to the end of its reading, nor over a
// destination that is no longer the `compared` file right before it is
// replaced. A dry run stops after checking the source.
[[nodiscard]] ConversionResult convertPair(GraphicsKind kind, Direction direction,
                                           const PairPaths& paths, const ComparedPair& compared,
                                           const ConvertOptions& options);

// One conversion taken in three steps, so that a pass can write the new files
// of many pairs, make them durable together and only then put each in its
// place: `writeConversion`, `makeConversionDurable`, `commitConversion`.
// Together they promise what `convertPair` does. A step after one that failed
// does nothing; `result` tells how it went. Steps of different pairs may run
// at the same time on different threads.
// One file of a conversion: the name the log gives it, its path, and what it
// was when the pair was compared.
struct ConvertedFile {
    std::string name;
    std::string path;
    FileState compared;
    bool noLink = false;  // the name was seen to be no link as it was compared
};

struct PendingConversion {
    Direction direction = Direction::Engrout;  // a restoration has none
    ConvertedFile source;
    ConvertedFile destination;
    ConvertOptions options;
    ConversionResult result;  // the fault so far, or what the conversion did
    // Where each name leads, looked at once the conversion begins.
    LinkCheck sourceLinks = {};
    LinkCheck destinationLinks = {};
    Replacement replacement = {};
    bool waiting = false;     // a new file waits under its temporary name
    bool keepingOld = false;  // and the file it replaces is to be kept
    // Once durable: the new file as it was dated, which the destination is
    // once committed (unless a save replaced it since).
    FileState written = {};
    // Once committed: the folders whose renames are the caller's to flush.
    std::string renamedIn = {};
    std::string keptIn = {};
};

PendingConversion pendingConversion(Direction direction, const PairPaths& paths,
                                    const ComparedPair& compared, const ConvertOptions& options);

// Reads the source and writes the new file, of `kind`, under a temporary name
// beside the destination, not yet on disk; a dry run only checks the source.
// The source must stay the compared file until it is read to its end. Only
// this step needs the kind: the others handle the files alone.
void writeConversion(PendingConversion& pending, GraphicsKind kind);

// A kept file put back in a file's place by the same steps and checks as a
// conversion: `writeRestoration` copies `kept` byte for byte to a new file
// beside `file`, then `makeConversionDurable` gives it the kept file's own
// date and `commitConversion` puts it in place while `kept` is still the
// file compared and `file` too, keeping the file it replaces where `options`
// says. Neither name is followed through a link.
PendingConversion pendingRestoration(const ConvertedFile& kept, const ConvertedFile& file,
                                     const ConvertOptions& options);
void writeRestoration(PendingConversion& pending);

// Puts the written new file on disk (unless its caller does, see
// Replacement::flushedByCaller) and gives it the source's date.
void makeConversionDurable(PendingConversion& pending);

// Gives up a conversion whose new file waits, for `error` (the flush the
// caller made for it failed): the new file goes, the destination stays.
void abandonConversion(PendingConversion& pending, const ReplaceError& error);

// Puts the durable new file in the destination's place, if the source is
// still the compared file and the destination too, right before its rename.
// With FolderFlush::ByCaller the renames are on disk only once the caller
// flushes `renamedIn` and `keptIn`.
void commitConversion(PendingConversion& pending, FolderFlush flush);

// One pair on its own, outside a pass: its paths in `options.folder` and its
// states as they are now, then `convertPair`.
[[nodiscard]] ConversionResult convertNamedPair(GraphicsKind kind, Direction direction,
                                                const std::string& normalName,
                                                const std::string& groutedName,
                                                const ConvertOptions& options);

// What converting one pair would write, written whole into `into` (a
// scratch file: BinaryFile::createScratch) and nothing else: the pair's
// folder is left untouched. The source is opened, checked and read as
// `convertPair` reads it; the error says why it could not be.
[[nodiscard]] ConversionError previewConversion(GraphicsKind kind, Direction direction,
                                                const PairPaths& paths,
                                                const ComparedPair& compared,
                                                const ConvertOptions& options, BinaryFile& into);

}  // namespace seamwell
