#include "grout/frame.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include "grout/canonical_source.h"
#include "grout/layout.h"
#include "grout/palette_order.h"
#include "grout/source_format.h"
#include "platform/file_times.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"

namespace seamwell {

namespace {

// Checks what the destination would be, before any byte is written: the
// source's own fields have been read by `readSourceFormat`.
ConversionError checkSource(const DestinationGeometry& destination, const std::string& sourceName,
                            const std::string& destinationName) {
    // The header's width and height fields are signed 32-bit, the size field unsigned 32-bit.
    if (destination.length > kMaxBmpFileSize || destination.width > INT32_MAX ||
        destination.height > INT32_MAX) {
        return ConversionError{.fault = ConversionFault::TooLarge, .file = destinationName};
    }
    // A geometry without a pixel (no whole tile, a height of 0, a panel
    // narrower than two pixels) would replace the twin with an empty picture.
    if (destination.pixelBytes <= 0)
        return ConversionError{.fault = ConversionFault::NothingToConvert, .file = sourceName};
    return {};
}

// What the pixel stage reads from a source with these counts: the rows of
// the other direction's geometry, each of the bytes that direction writes.
SourceNeeds sourceNeeds(const KindInfo& info, Direction direction, Counts counts) {
    const bool grouting = direction == Direction::Engrout;
    const Geometry& source = grouting ? info.degrout : info.engrout;
    SourceNeeds needs;
    needs.stageRows = static_cast<std::int64_t>(counts.down) * source.heightPerDown;
    const std::int64_t bytes = grouting ? info.degroutBytes(counts) : info.engroutBytes(counts);
    needs.stageRowBytes = needs.stageRows > 0 ? bytes / needs.stageRows : 0;
    const std::int64_t width = static_cast<std::int64_t>(counts.across) * source.widthPerAcross;
    needs.canonicalWidth = width > INT32_MAX ? -1 : static_cast<std::int32_t>(width);
    needs.copyBits = grouting ? kNormalBitsPerPixel : kGroutedBitsPerPixel;
    return needs;
}

// The twin's 16 colours, where it is a BMP with a palette (`found`). A twin
// that is missing or not such a BMP is none; one that exists and cannot be
// read is an error, as its palette decides how the source is read.
int readTwinColours(const std::string& twinPath, std::uint32_t colours[16], bool& found) {
    found = false;
    BinaryFile twin = BinaryFile::openForRead(twinPath, 4096);
    if (!twin.isOpen()) return twin.error() == ENOENT ? 0 : twin.error();
    const SourceFormat format = readSourceFormat(twin, twin.length());
    std::uint32_t palette[256]{};
    if (format.fault == ConversionFault::None && !format.truecolour())
        readPalette(twin, format, palette);
    if (twin.error() != 0) return twin.error();
    for (int i = 0; i < kNormalPaletteEntries; ++i) colours[i] = palette[i];
    found = format.fault == ConversionFault::None && !format.truecolour();
    return 0;
}

void writeHeader(BinaryFile& destination, Direction direction, const DestinationGeometry& d) {
    const bool grouted = direction == Direction::Engrout;
    destination.writeWord(kBmpSignature);
    destination.writeLong(0);  // file size, fixed up at the end
    destination.writeLong(0);  // the two reserved words
    destination.writeLong(
        static_cast<std::uint32_t>(grouted ? kGroutedPixelOffset : kNormalPixelOffset));
    destination.writeLong(kInfoHeaderSize);
    destination.writeLong(static_cast<std::uint32_t>(d.width));
    destination.writeLong(static_cast<std::uint32_t>(d.height));
    destination.writeWord(1);  // planes
    destination.writeWord(grouted ? kGroutedBitsPerPixel : kNormalBitsPerPixel);
    for (int i = 0; i < 6; ++i) destination.writeLong(0);  // compression .. important colours
}

// Copies the 16 colours and, when grouting, adds the reserved entries and
// zeros up to 256. Leaves the source at its first pixel byte.
void writePalette(BinaryFile& source, BinaryFile& destination, const KindInfo& info,
                  Direction direction) {
    source.seek(kPaletteOffset);
    for (int i = 0; i < kNormalPaletteEntries; ++i)
        destination.writeLong(static_cast<std::uint32_t>(source.readLong()));
    if (direction == Direction::Engrout) {
        destination.writeLong(info.reservedEntry16);
        destination.writeLong(info.reservedEntry17);
        for (int i = 18; i < kGroutedPaletteEntries; ++i) destination.writeLong(0);
    } else {
        source.seek(kGroutedPixelOffset);
    }
}

const char* prefixOf(Direction direction) {
    return direction == Direction::Engrout ? "(en) " : "(de) ";
}

struct Conversion {
    const KindInfo& info;
    Direction direction;
    std::string sourceName;
    std::string destinationName;
    std::string sourcePath;
    std::string destinationPath;
    const ConvertOptions& options;
};

// How the source's pixels become the copy's indexes: its palette against
// the twin's (the destination, as it is now).
ConversionError sourcePaletteOrder(const Conversion& c, BinaryFile& source,
                                   const SourceFormat& format, int copyBits, PaletteOrder& order) {
    std::uint32_t palette[256];
    readPalette(source, format, palette);
    std::uint32_t twin[kNormalPaletteEntries];
    bool haveTwin = false;
    if (const int cause = readTwinColours(c.destinationPath, twin, haveTwin); cause != 0)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.destinationName,
                .systemError = cause};
    order = paletteOrder(c.info, copyBits, format, palette, haveTwin ? twin : nullptr);
    if (order.fault != ConversionFault::None)
        return {.fault = order.fault, .file = c.sourceName, .otherFile = c.destinationName};
    return {};
}

void addNote(std::string& notes, const std::string& note) {
    notes += notes.empty() ? note : ") (" + note;
}

// What the line says besides the name: a rebuilt palette mapped back; a
// normal file that is no longer the game's 4-bit file, or no longer in its
// twin's palette order, and how to get it back; a normal palette that makes
// the grouted file ambiguous.
std::string conversionNotes(const Conversion& c, const SourceFormat& format,
                            const PaletteOrder& order) {
    std::string notes;
    if (order.restored) addNote(notes, "palette order restored");
    if (c.direction != Direction::Engrout) return notes;
    const std::string touch = "; touch " + c.destinationName + " and sync again to ";
    const int bits = format.bitsPerPixel;
    if (bits != kNormalBitsPerPixel)
        addNote(notes, c.sourceName + (bits == 8 ? " is an " : " is a ") + std::to_string(bits) +
                           "-bit file now, not the 4-bit one the game reads" + touch +
                           "write it as 4-bit");
    else if (order.restored)
        addNote(notes, c.sourceName + " keeps its editor's palette order" + touch + "put it back");
    const PaletteAmbiguity ambiguity = paletteAmbiguity(c.info, order.palette);
    if (ambiguity.reservedEntry >= 0)
        addNote(notes, "palette entry " + std::to_string(ambiguity.reservedEntry) + " holds the " +
                           (ambiguity.reservedColour == kGroutColour ? "grout" : "mask") +
                           " colour: in " + c.destinationName + " its pixels cannot be told from " +
                           (ambiguity.reservedColour == kGroutColour ? "grout" : "masked ones") +
                           "; give it another colour");
    if (ambiguity.firstTwin >= 0)
        addNote(notes, "palette entries " + std::to_string(ambiguity.firstTwin) + " and " +
                           std::to_string(ambiguity.secondTwin) + " hold one colour: in " +
                           c.destinationName +
                           " their pixels cannot be told apart; give one of them another colour");
    return notes;
}

// What a dry run can tell of the replacement without writing: the faults that
// the replacement would meet when the destination or its
// folder may not be written. A full disk or a failing write stays unforeseen.
ConversionError predictReplacement(const Conversion& c) {
    const WriteAccess access = destinationWriteAccess(c.destinationPath);
    if (access.destinationError != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = access.destinationError};
    if (access.folderError != 0)
        return {.fault = folderRefusesNewFiles(access.folderError)
                             ? ConversionFault::FolderUnwritable
                             : ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = access.folderError,
                .folder = access.folder};
    return {};
}

ConversionError replaceFault(const Conversion& c, const ReplaceError& error) {
    ConversionFault fault = ConversionFault::DestinationUnwritable;
    switch (error.failure) {
        case ReplaceFailure::None:
            return {};
        case ReplaceFailure::CannotCreate:
        case ReplaceFailure::CannotKeepMode:
            fault = ConversionFault::DestinationUnwritable;
            break;
        case ReplaceFailure::NotRegular:
            fault = ConversionFault::NotRegularFile;
            break;
        case ReplaceFailure::WriteFailed:
            fault = ConversionFault::WriteFailed;
            break;
        case ReplaceFailure::DateNotSet:
            fault = ConversionFault::DateNotSet;
            break;
        case ReplaceFailure::Changed:
            fault = ConversionFault::ChangedDuringSync;
            break;
        case ReplaceFailure::RenameFailed:
            fault = ConversionFault::ReplaceFailed;
            break;
        case ReplaceFailure::FolderRefuses:
            return {.fault = ConversionFault::FolderUnwritable,
                    .file = c.destinationName,
                    .systemError = error.systemError,
                    .folder = error.folder};
    }
    return {.fault = fault, .file = c.destinationName, .systemError = error.systemError};
}

// Whether the source is still the file compared, both as the descriptor read
// and under its name: a save in place or by rename while it was read would
// give a copy of neither version. Closes the source.
ConversionError checkSourceUnchanged(const Conversion& c, CanonicalSource& source,
                                     const FileState& compared) {
    // A canonical copy was read instead of the source: the source's name tells.
    const FileState read =
        source.copyPath.empty() ? openFileState(source.file.fileDescriptor()) : compared;
    discardCopy(source);
    const FileState named = fileState(c.sourcePath);
    const int cause = read.error != 0 ? read.error : named.error;
    if (cause != 0)
        return {
            .fault = ConversionFault::SourceUnreadable, .file = c.sourceName, .systemError = cause};
    if (!sameFileUnchanged(read, compared) || !sameFileUnchanged(named, compared))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    return {};
}

ConversionError writeDestination(const Conversion& c, CanonicalSource& canonical,
                                 const DestinationGeometry& d, const FileState& sourceState,
                                 const FileState& destinationState) {
    BinaryFile& source = canonical.file;
    Replacement temp;
    if (ReplaceError error = beginReplacement(c.destinationPath, c.options.bufferSize, temp);
        !error.ok())
        return replaceFault(c, error);

    writeHeader(temp.file, c.direction, d);
    writePalette(source, temp.file, c.info, c.direction);
    const PixelStage stage =
        c.direction == Direction::Engrout ? c.info.engroutPixels : c.info.degroutPixels;
    // A geometry without a pixel (no whole tile column, a panel narrower than
    // two pixels) may still count two billion empty rows: nothing to walk.
    if (d.pixelBytes > 0) stage(source, temp.file, d.counts);
    temp.file.seek(kFileSizeOffset);
    temp.file.writeLong(static_cast<std::uint32_t>(temp.file.length()));

    if (source.error() != 0) {
        abandonReplacement(temp);
        return {.fault = ConversionFault::ReadFailed,
                .file = c.sourceName,
                .systemError = source.error()};
    }
    // A copy gets exactly its source's date, so that the pair compares equal.
    if (ReplaceError error = prepareReplacement(temp, sourceState.modifiedNs); !error.ok())
        return replaceFault(c, error);
    if (ConversionError changed = checkSourceUnchanged(c, canonical, sourceState); !changed.ok()) {
        abandonReplacement(temp);
        return changed;
    }
    if (ReplaceError error = commitReplacement(temp, destinationState); !error.ok())
        return replaceFault(c, error);
    ConversionError done;
    done.linksSplit = temp.target.links > 1;
    return done;
}

// A date more than this far ahead of the clock is taken for a wrong one (an
// archive from another machine, a clock set wrong) rather than for a save:
// converted, it would win over every later edit of its twin.
constexpr FileTimestamp kFutureTolerance = 60 * kNanosecondsPerSecond;

// The checks on the pair's two states before the source is opened.
ConversionError checkStates(const Conversion& c, const FileState& source,
                            const FileState& destination) {
    if (source.error != 0 || !source.exists)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = source.error != 0 ? source.error : ENOENT};
    if (!source.regular) return {.fault = ConversionFault::NotRegularFile, .file = c.sourceName};
    if (destination.error != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = destination.error};
    if (destination.exists && !destination.regular)
        return {.fault = ConversionFault::NotRegularFile, .file = c.destinationName};
    if (source.modifiedNs > currentTimestamp() + kFutureTolerance)
        return {.fault = ConversionFault::DatedInFuture,
                .file = c.sourceName,
                .date = source.modifiedNs};
    return {};
}

}  // namespace

std::string pathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

ConversionError convertPair(GraphicsKind kind, Direction direction, const std::string& normalName,
                            const std::string& groutedName, const ConvertOptions& options,
                            const ComparedPair* compared) {
    const bool engrouting = direction == Direction::Engrout;
    const Conversion c{
        .info = kindInfo(kind),
        .direction = direction,
        .sourceName = engrouting ? normalName : groutedName,
        .destinationName = engrouting ? groutedName : normalName,
        .sourcePath = pathIn(options.folder, engrouting ? normalName : groutedName),
        .destinationPath = pathIn(options.folder, engrouting ? groutedName : normalName),
        .options = options,
    };
    // What the files were when the pair was compared: the source is converted
    // only if it stays that file while it is read, and the destination is
    // replaced only if it is still that file at the end.
    const ComparedPair states =
        compared != nullptr
            ? *compared
            : ComparedPair{.normal = fileState(pathIn(options.folder, normalName)),
                           .grouted = fileState(pathIn(options.folder, groutedName))};
    const FileState& sourceState = engrouting ? states.normal : states.grouted;
    const FileState& destinationState = engrouting ? states.grouted : states.normal;
    if (ConversionError refused = checkStates(c, sourceState, destinationState); !refused.ok())
        return refused;
    BinaryFile source = BinaryFile::openForRead(c.sourcePath, options.bufferSize);
    // EINVAL: what was opened is not a regular file (it was replaced since the check above).
    if (!source.isOpen())
        return {.fault = source.error() == EINVAL ? ConversionFault::NotRegularFile
                                                  : ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = source.error() == EINVAL ? 0 : source.error()};
    const FileState opened = openFileState(source.fileDescriptor());
    if (opened.error != 0)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = opened.error};
    if (!sameFileUnchanged(opened, sourceState))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    SourceFormat format = readSourceFormat(source, source.length());
    if (source.error() != 0)
        return {.fault = ConversionFault::ReadFailed,
                .file = c.sourceName,
                .systemError = source.error()};
    if (format.fault != ConversionFault::None)
        return {.fault = format.fault, .file = c.sourceName, .bitsPerPixel = format.bitsPerPixel};
    const DestinationGeometry d =
        destinationGeometry(c.info, direction, format.width, format.height);
    if (ConversionError refused = checkSource(d, c.sourceName, c.destinationName); !refused.ok())
        return refused;
    const SourceNeeds needs = sourceNeeds(c.info, direction, d.counts);
    if (ConversionFault fault = settleRows(format, needs); fault != ConversionFault::None)
        return {.fault = fault, .file = c.sourceName};
    PaletteOrder order;
    if (ConversionError refused = sourcePaletteOrder(c, source, format, needs.copyBits, order);
        !refused.ok())
        return refused;
    CanonicalSource canonical;
    if (ConversionError error = canonicalSource(std::move(source),
                                                {.format = format,
                                                 .needs = needs,
                                                 .order = order,
                                                 .destinationPath = c.destinationPath,
                                                 .sourceName = c.sourceName,
                                                 .destinationName = c.destinationName,
                                                 .bufferSize = options.bufferSize,
                                                 .dryRun = options.dryRun},
                                                canonical);
        !error.ok())
        return error;
    const ConversionError result =
        options.dryRun ? predictReplacement(c)
                       : writeDestination(c, canonical, d, sourceState, destinationState);
    discardCopy(canonical);
    if (!result.ok()) return result;
    ConversionError done = result;
    done.note = conversionNotes(c, format, order);
    return done;
}

std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionError& error) {
    std::string line = prefixOf(direction) + normalName;
    if (!error.ok()) {
        line += " failed: " + describeError(error);
        return line;
    }
    if (!error.note.empty()) line += " (" + error.note + ")";
    if (error.linksSplit) line += " (the destination's other hard links keep the old version)";
    return line;
}

namespace {
bool convertAndLog(GraphicsKind kind, Direction direction, const std::string& normalName,
                   const std::string& groutedName, ResultLog& log, const ConvertOptions& options,
                   const ComparedPair* compared) {
    const ConversionError error =
        convertPair(kind, direction, normalName, groutedName, options, compared);
    appendLine(log, resultLine(direction, normalName, error));
    return error.ok();
}
}  // namespace

bool engrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options, const ComparedPair* compared) {
    return convertAndLog(kind, Direction::Engrout, normalName, groutedName, log, options, compared);
}

bool degrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options, const ComparedPair* compared) {
    return convertAndLog(kind, Direction::Degrout, normalName, groutedName, log, options, compared);
}

}  // namespace seamwell
