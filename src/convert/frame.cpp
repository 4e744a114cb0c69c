#include "convert/frame.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include "convert/canonical_source.h"
#include "convert/safety_checks.h"
#include "grout/bmp_header.h"
#include "grout/layout.h"
#include "grout/palette_order.h"
#include "grout/source_format.h"
#include "platform/folder.h"
#include "platform/folder_access.h"
#include "platform/replacement.h"

namespace seamwell {

namespace {

// What the pixels of one conversion are made by: the kind and the direction.
// The checks that keep its files safe take the files alone (`Conversion`).
struct PixelWork {
    const KindInfo& info;
    const DirectionInfo& way;
};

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
// the source version's geometry, each of the bytes that version holds.
SourceNeeds sourceNeeds(const KindInfo& info, Direction direction, Counts counts) {
    const VersionGeometry source = versionGeometry(info, sourceVersion(direction), counts);
    SourceNeeds needs;
    needs.stageRows = source.height;
    needs.stageRowBytes = needs.stageRows > 0 ? source.pixelBytes / needs.stageRows : 0;
    needs.canonicalWidth = source.width > INT32_MAX ? -1 : static_cast<std::int32_t>(source.width);
    needs.copyBits = bitsPerPixelOf(sourceVersion(direction));
    return needs;
}

// Copies the 16 colours and, into a grouted file, adds the reserved entries
// and zeros up to 256. Leaves the source at its first pixel byte.
void writePalette(BinaryFile& source, BinaryFile& destination, const KindInfo& info,
                  Version written) {
    source.seek(kPaletteOffset);
    for (int i = 0; i < kNormalPaletteEntries; ++i)
        destination.writeLong(static_cast<std::uint32_t>(source.readLong()));
    if (written == Version::Grouted) {
        destination.writeLong(info.reservedEntry16);
        destination.writeLong(info.reservedEntry17);
        for (int i = 18; i < kGroutedPaletteEntries; ++i) destination.writeLong(0);
    } else {
        source.seek(kGroutedPixelOffset);
    }
}

// The twin's 16 colours, where it is a BMP with a palette (`found`). A twin
// that is missing or not such a BMP is none; one that exists and cannot be
// read, or changes while it is read, fails the pair: its palette decides how
// the source is read.
ConversionError readTwinColours(const Conversion& c, std::uint32_t colours[16], bool& found) {
    found = false;
    BinaryFile twin = BinaryFile::openForRead(c.destinationLinks.path, 4096);
    if (!twin.isOpen()) {
        if (twin.error() == ENOENT) return {};
        return {.fault = twin.notRegular() ? ConversionFault::NotRegularFile
                                           : ConversionFault::SourceUnreadable,
                .file = c.destinationName,
                .systemError = twin.error()};
    }
    const SourceFormat format = readSourceFormat(twin, twin.length());
    std::uint32_t palette[256]{};
    if (format.fault == ConversionFault::None && !format.truecolour())
        readPalette(twin, format, palette);
    if (ConversionError error = sourceReadFault(twin, c.destinationName); !error.ok()) return error;
    for (int i = 0; i < kNormalPaletteEntries; ++i) colours[i] = palette[i];
    found = format.fault == ConversionFault::None && !format.truecolour();
    return {};
}

// Whether a pixel of the source uses an index past the meaningful ones
// whose entry holds a colour: one read of its pixels, nothing written.
bool usesColoursBeyondMeaning(BinaryFile& source, const SourceFormat& format,
                              const SourceNeeds& needs, const std::uint32_t palette[256]) {
    PixelMap beyond;
    for (int i = 0; i < 256; ++i)
        beyond.to[i] = colourBeyondMeaning(needs.copyBits, palette, i)
                           ? kNoMatch
                           : static_cast<std::int16_t>(i);
    return writeCanonicalCopy(source, format, needs, palette, beyond, nullptr).fault ==
           ConversionFault::PaletteUnmatched;
}

// How the source's pixels become the copy's indexes: its palette against
// the twin's (the destination, as it is now), and where the palette holds
// colours past the meaningful entries, the indexes its pixels use.
ConversionError sourcePaletteOrder(const Conversion& c, const KindInfo& info, BinaryFile& source,
                                   const SourceFormat& format, const SourceNeeds& needs,
                                   PaletteOrder& order) {
    std::uint32_t palette[256];
    readPalette(source, format, palette);
    std::uint32_t twin[kNormalPaletteEntries];
    bool haveTwin = false;
    if (ConversionError error = readTwinColours(c, twin, haveTwin); !error.ok()) return error;
    const std::uint32_t* twinColours = haveTwin ? twin : nullptr;
    order = paletteOrder(info, needs.copyBits, format, palette, twinColours);
    if (order.fault == ConversionFault::None && order.ownIndexes &&
        holdsColoursBeyondMeaning(needs.copyBits, format, palette)) {
        const bool beyond = usesColoursBeyondMeaning(source, format, needs, palette);
        if (ConversionError error = sourceReadFault(source, c.sourceName); !error.ok())
            return error;
        if (beyond) order = paletteOrder(info, needs.copyBits, format, palette, twinColours, true);
    }
    if (order.fault != ConversionFault::None)
        return {.fault = order.fault, .file = c.sourceName, .otherFile = c.destinationName};
    return {};
}

// Writes the new file under its temporary name in `temp`, from the planned
// source, which is closed at the end: on success the new file waits, written
// but not yet on disk, and the source was the compared file to its end.
ConversionResult writeDestination(const Conversion& c, const PixelWork& w,
                                  CanonicalSource& canonical, const DestinationGeometry& d,
                                  Replacement& temp) {
    BinaryFile& source = canonical.file;
    if (ReplaceError error = beginReplacement(c.destinationPath, c.options.bufferSize, temp);
        !error.ok())
        return {replaceFault(c, error)};
    const bool keeping = temp.target.exists && !c.options.keepOldIn.empty();
    if (keeping) temp.keepOldAs = keptPath(c.options, c.destinationName);

    writeBmpHeader(temp.file, ownBmpHeader(bitsPerPixelOf(w.way.destination), d.width, d.height,
                                           d.pixelBytes));
    writePalette(source, temp.file, w.info, w.way.destination);
    const PixelStage stage = w.info.*w.way.pixels;
    // A geometry without a pixel (no whole tile column, a panel narrower than
    // two pixels) may still count two billion empty rows: nothing to walk.
    if (d.pixelBytes > 0) stage(source, temp.file, d.counts);
    // The size of what the stage really wrote.
    temp.file.seek(kFileSizeField);
    temp.file.writeLong(static_cast<std::uint32_t>(temp.file.length()));

    if (ConversionError error = sourceReadFault(source, c.sourceName); !error.ok()) {
        abandonReplacement(temp);
        return {error};
    }
    if (ReplaceError error = finishWriting(temp); !error.ok()) return {replaceFault(c, error)};
    if (ConversionError changed = checkSourceUnchanged(c, canonical); !changed.ok()) {
        abandonReplacement(temp);
        return {changed};
    }
    return {.error = {},
            .linksSplit = temp.target.links > 1,
            .keptAs = keeping ? keptName(c.options, c.destinationName) : std::string()};
}

// Opens the source, if it is still the compared file and the pair's files
// and states allow a conversion.
ConversionError openComparedSource(const Conversion& c, BinaryFile& source) {
    if (ConversionError refused = checkLinks(c); !refused.ok()) return refused;
    if (ConversionError refused = checkStates(c); !refused.ok()) return refused;
    source = BinaryFile::openForRead(c.sourceLinks.path, c.options.bufferSize);
    // What was opened may be no regular file, or a link: it was put in the
    // file's place since the checks above.
    if (source.isLink()) return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    if (!source.isOpen())
        return {.fault = source.notRegular() ? ConversionFault::NotRegularFile
                                             : ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = source.error()};
    const FileState& opened = source.openedState();
    if (opened.error != 0)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = opened.error};
    if (!sameFileUnchanged(opened, c.sourceState))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    return {};
}

// What the conversion will write and what it reads it from.
struct ConversionPlan {
    DestinationGeometry destination{};
    PaletteOrder order;
    int sourceBitsPerPixel = 0;
    CanonicalSource source;
};

// Reads and checks the source's header, decides the destination's geometry
// and the palette order, and hands over the source in the canonical layout.
ConversionError planConversion(const Conversion& c, const PixelWork& w, BinaryFile source,
                               ConversionPlan& plan) {
    SourceFormat format = readSourceFormat(source, source.length());
    if (ConversionError error = sourceReadFault(source, c.sourceName); !error.ok()) return error;
    if (format.fault != ConversionFault::None)
        return {.fault = format.fault, .file = c.sourceName, .bitsPerPixel = format.bitsPerPixel};
    plan.destination = destinationGeometry(w.info, w.way.direction, format.width, format.height);
    if (ConversionError refused = checkSource(plan.destination, c.sourceName, c.destinationName);
        !refused.ok())
        return refused;
    const SourceNeeds needs = sourceNeeds(w.info, w.way.direction, plan.destination.counts);
    if (ConversionFault fault = settleRows(format, needs); fault != ConversionFault::None)
        return {.fault = fault, .file = c.sourceName};
    if (ConversionError refused = sourcePaletteOrder(c, w.info, source, format, needs, plan.order);
        !refused.ok())
        return refused;
    plan.sourceBitsPerPixel = format.bitsPerPixel;
    const bool copied = !format.canonical || !plan.order.ownIndexes;
    if (ConversionError refused =
            checkRoom(c, plan.destination.length, copied ? canonicalCopyLength(needs) : 0,
                      c.destinationLinks.path);
        !refused.ok())
        return refused;
    return canonicalSource(std::move(source),
                           {.format = format,
                            .needs = needs,
                            .order = plan.order,
                            .destinationPath = c.destinationPath,
                            .sourceName = c.sourceName,
                            .destinationName = c.destinationName,
                            .bufferSize = c.options.bufferSize,
                            .dryRun = c.options.dryRun},
                           plan.source);
}

// Writes the new file from the planned source, or in a dry run tells what
// writing it would meet. Removes the canonical copy either way.
ConversionResult writeOrPredict(const Conversion& c, const PixelWork& w, ConversionPlan& plan,
                                Replacement& temp) {
    ConversionResult result = c.options.dryRun
                                  ? ConversionResult{predictReplacement(c)}
                                  : writeDestination(c, w, plan.source, plan.destination, temp);
    discardCopy(plan.source);
    if (!result.ok()) return result;
    result.paletteRestored = plan.order.restored;
    if (w.way.source == Version::Normal) {
        if (plan.sourceBitsPerPixel != kNormalBitsPerPixel)
            result.normalBitsPerPixel = plan.sourceBitsPerPixel;
        result.ambiguity = paletteAmbiguity(w.info, plan.order.palette);
    }
    return result;
}

// The conversion's facts, as the checks take them.
Conversion conversionOf(const PendingConversion& p) {
    const DirectionInfo& way = directionInfo(p.direction);
    return Conversion{
        .sourceName = nameOf(p.paths, way.source),
        .destinationName = nameOf(p.paths, way.destination),
        .sourcePath = pathOf(p.paths, way.source),
        .destinationPath = pathOf(p.paths, way.destination),
        .sourceState = stateOf(p.compared, way.source),
        .destinationState = stateOf(p.compared, way.destination),
        .sourceLinks = p.sourceLinks,
        .destinationLinks = p.destinationLinks,
        .options = p.options,
    };
}

}  // namespace

PairPaths pairPaths(const std::string& folder, const std::string& normalName,
                    const std::string& groutedName) {
    return {.normalName = normalName,
            .groutedName = groutedName,
            .normalPath = pathIn(folder, normalName),
            .groutedPath = pathIn(folder, groutedName)};
}

ComparedPair pairStatesNow(const PairPaths& paths) {
    return {.normal = fileState(paths.normalPath), .grouted = fileState(paths.groutedPath)};
}

std::string keptPath(const ConvertOptions& options, const std::string& name) {
    return pathIn(options.keepOldIn, name + options.keptSuffix);
}

std::string keptName(const ConvertOptions& options, const std::string& name) {
    return pathIn(options.keptInName, name + options.keptSuffix);
}

const std::string& nameOf(const PairPaths& paths, Version version) {
    return version == Version::Normal ? paths.normalName : paths.groutedName;
}

const std::string& pathOf(const PairPaths& paths, Version version) {
    return version == Version::Normal ? paths.normalPath : paths.groutedPath;
}

const FileState& stateOf(const ComparedPair& pair, Version version) {
    return version == Version::Normal ? pair.normal : pair.grouted;
}

FileState& stateOf(ComparedPair& pair, Version version) {
    return version == Version::Normal ? pair.normal : pair.grouted;
}

PendingConversion pendingConversion(GraphicsKind kind, Direction direction, const PairPaths& paths,
                                    const ComparedPair& compared, const ConvertOptions& options) {
    return {.kind = kind,
            .direction = direction,
            .paths = paths,
            .compared = compared,
            .options = options,
            .result = {}};
}

void writeConversion(PendingConversion& p) {
    const DirectionInfo& way = directionInfo(p.direction);
    p.sourceLinks = followOwnLinks(pathOf(p.paths, way.source));
    p.destinationLinks = followOwnLinks(pathOf(p.paths, way.destination));
    const Conversion c = conversionOf(p);
    BinaryFile source;
    if (ConversionError refused = openComparedSource(c, source); !refused.ok()) {
        p.result = {refused};
        return;
    }
    const PixelWork work{.info = kindInfo(p.kind), .way = way};
    ConversionPlan plan;
    if (ConversionError refused = planConversion(c, work, std::move(source), plan); !refused.ok()) {
        p.result = {refused};
        return;
    }
    p.result = writeOrPredict(c, work, plan, p.replacement);
    p.waiting = p.result.ok() && !p.options.dryRun;
    p.keepingOld = p.waiting && !p.replacement.keepOldAs.empty();
}

void makeConversionDurable(PendingConversion& p) {
    if (!p.waiting) return;
    const Conversion c = conversionOf(p);
    // A copy gets exactly its source's date, so that the pair compares equal.
    if (ReplaceError error = makeDurable(p.replacement, c.sourceState.modifiedNs); !error.ok()) {
        p.waiting = false;
        p.result = {replaceFault(c, error)};
        return;
    }
    p.written = p.replacement.dated;
}

void abandonConversion(PendingConversion& p, const ReplaceError& error) {
    if (!p.waiting) return;
    p.waiting = false;
    abandonReplacement(p.replacement);
    p.result = {replaceFault(conversionOf(p), error)};
}

void commitConversion(PendingConversion& p, FolderFlush flush) {
    if (!p.waiting) return;
    p.waiting = false;
    const Conversion c = conversionOf(p);
    if (ConversionError changed = checkSourceStillNamed(c); !changed.ok()) {
        abandonReplacement(p.replacement);
        p.result = {changed};
        return;
    }
    const std::string keptAs = p.replacement.keepOldAs;
    if (ReplaceError error = commitReplacement(p.replacement, c.destinationState, flush);
        !error.ok()) {
        p.result = {replaceFault(c, error)};
        return;
    }
    p.renamedIn = folderOf(p.replacement.target.path);
    if (!keptAs.empty()) p.keptIn = folderOf(keptAs);
}

ConversionResult convertPair(GraphicsKind kind, Direction direction, const PairPaths& paths,
                             const ComparedPair& compared, const ConvertOptions& options) {
    PendingConversion pending = pendingConversion(kind, direction, paths, compared, options);
    writeConversion(pending);
    makeConversionDurable(pending);
    commitConversion(pending, FolderFlush::Now);
    return pending.result;
}

ConversionResult convertNamedPair(GraphicsKind kind, Direction direction,
                                  const std::string& normalName, const std::string& groutedName,
                                  const ConvertOptions& options) {
    const PairPaths paths = pairPaths(options.folder, normalName, groutedName);
    return convertPair(kind, direction, paths, pairStatesNow(paths), options);
}

}  // namespace seamwell
