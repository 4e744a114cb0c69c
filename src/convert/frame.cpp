#include "convert/frame.h"

#include <cerrno>
#include <cstdint>

#include "convert/canonical_source.h"
#include "convert/safety_checks.h"
#include "convert/version_names.h"
#include "grout/layout.h"
#include "grout/palette_order.h"
#include "grout/pixel_plan.h"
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

// The twin's 16 colours, where it is a BMP with a palette (`found`). A twin
// that is missing or not such a BMP is none; one that exists and cannot be
// read, or changes while it is read, fails the pair: its palette decides how
// the source is read. A link found in its place was put there since the pair
// was looked at, and is not followed. A twin opened by the destination's own
// name that is the compared file is handed over in `compared`: the
// replacement takes it for the destination, looked at already.
ConversionError readTwinColours(const Conversion& c, std::uint32_t colours[16], bool& found,
                                BinaryFile& compared) {
    found = false;
    BinaryFile twin = BinaryFile::openForRead(c.destinationLinks.path, 4096);
    if (!twin.isOpen()) {
        if (twin.error() == ENOENT) return {};
        if (twin.isLink())
            return {.fault = ConversionFault::ChangedDuringSync, .file = c.destinationName};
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
    if (holdsDestinations() && c.destinationLinks.path == c.destinationPath &&
        sameFileUnchanged(twin.openedState(), c.destinationState))
        compared = std::move(twin);
    return {};
}

// Writes the new file under its temporary name in `temp`, from the planned
// source, which is closed at the end: on success the new file waits, written
// but not yet on disk, and the source was the compared file to its end.
// `destination` is the destination as its palette was read, where it was
// the compared file opened by its own name (see readTwinColours); the
// replacement keeps it for its lease.
ConversionResult writeDestination(const Conversion& c, const PixelWork& w,
                                  CanonicalSource& canonical, const DestinationGeometry& d,
                                  BinaryFile& destination, Replacement& temp) {
    BinaryFile& source = canonical.file;
    const FileInfo* opened = destination.isOpen() ? &destination.openedInfo() : nullptr;
    if (ReplaceError error =
            beginReplacement(c.destinationPath, c.options.bufferSize, temp, opened);
        !error.ok())
        return {replaceFault(c, error)};
    holdDestination(temp, std::move(destination));
    const bool keeping = temp.target.exists && !c.options.keepOldIn.empty();
    if (keeping) temp.keepOldAs = keptPath(c.options, c.destinationName);

    writeConvertedFile(source, temp.file, w.info, w.way, d);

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
    // The twin as it was opened for its palette, where it is the compared
    // destination by its own name.
    BinaryFile comparedDestination;
};

// Reads and checks the source's header, has the pixel work planned from it
// and from the twin's colours, and hands over the source in the canonical
// layout.
// With `scratch`, a source not in the canonical layout is copied into a
// scratch file.
ConversionError planConversion(const Conversion& c, const PixelWork& w, BinaryFile source,
                               ConversionPlan& plan, bool scratch = false) {
    SourceFormat format = readSourceFormat(source, source.length());
    if (ConversionError error = sourceReadFault(source, c.sourceName); !error.ok()) return error;
    if (format.fault != ConversionFault::None)
        return {.fault = format.fault, .file = c.sourceName, .bitsPerPixel = format.bitsPerPixel};
    const PixelPlan pixels = planPixels(w.info, w.way.direction, format);
    if (pixels.fault != ConversionFault::None)
        return {.fault = pixels.fault,
                .file = pixels.destinationFault ? c.destinationName : c.sourceName};
    plan.destination = pixels.destination;
    std::uint32_t twin[kNormalPaletteEntries];
    bool haveTwin = false;
    if (ConversionError error = readTwinColours(c, twin, haveTwin, plan.comparedDestination);
        !error.ok())
        return error;
    plan.order =
        sourcePaletteOrder(w.info, format, pixels.needs, source, haveTwin ? twin : nullptr);
    if (ConversionError error = sourceReadFault(source, c.sourceName); !error.ok()) return error;
    if (plan.order.fault != ConversionFault::None)
        return {.fault = plan.order.fault, .file = c.sourceName, .otherFile = c.destinationName};
    plan.sourceBitsPerPixel = format.bitsPerPixel;
    const bool copied = !format.canonical || !plan.order.ownIndexes;
    if (ConversionError refused =
            checkRoom(c, plan.destination.length, copied ? canonicalCopyLength(pixels.needs) : 0,
                      c.destinationLinks.path);
        !refused.ok())
        return refused;
    return canonicalSource(std::move(source),
                           {.format = format,
                            .needs = pixels.needs,
                            .order = plan.order,
                            .destinationPath = c.destinationPath,
                            .sourceName = c.sourceName,
                            .destinationName = c.destinationName,
                            .bufferSize = c.options.bufferSize,
                            .dryRun = c.options.dryRun && !scratch,
                            .scratch = scratch},
                           plan.source);
}

// Writes the new file from the planned source, or in a dry run tells what
// writing it would meet. Removes the canonical copy either way.
ConversionResult writeOrPredict(const Conversion& c, const PixelWork& w, ConversionPlan& plan,
                                Replacement& temp) {
    ConversionResult result =
        c.options.dryRun
            ? ConversionResult{predictReplacement(c)}
            : writeDestination(c, w, plan.source, plan.destination, plan.comparedDestination, temp);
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
    return Conversion{
        .sourceName = p.source.name,
        .destinationName = p.destination.name,
        .sourcePath = p.source.path,
        .destinationPath = p.destination.path,
        .sourceState = p.source.compared,
        .destinationState = p.destination.compared,
        .sourceLinks = p.sourceLinks,
        .destinationLinks = p.destinationLinks,
        .options = p.options,
    };
}

// Opens the kept file of a restoration, itself and not through a link, if
// it is still the file compared.
ConversionError openKept(const Conversion& c, BinaryFile& kept) {
    kept = BinaryFile::openForRead(c.sourcePath);
    if (kept.isLink() || (!kept.isOpen() && kept.notRegular()))
        return {.fault = ConversionFault::NotRegularFile, .file = c.sourceName};
    if (!kept.isOpen())
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = kept.error() != 0 ? kept.error() : ENOENT};
    if (!sameFileUnchanged(kept.state(), c.sourceState))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    return {};
}

// Copies the kept file to a new one under its temporary name beside the
// file it goes back to: on success the new file waits, written but not on
// disk yet.
ConversionResult writeCopy(const Conversion& c, BinaryFile& kept, Replacement& temp) {
    if (ReplaceError error = beginReplacement(c.destinationPath, c.options.bufferSize, temp);
        !error.ok())
        return {replaceFault(c, error)};
    const bool keeping = temp.target.exists && !c.options.keepOldIn.empty();
    if (keeping) temp.keepOldAs = keptPath(c.options, c.destinationName);
    for (std::int64_t i = 0; i < c.sourceState.size; ++i) temp.file.writeByte(kept.readByte());
    if (ConversionError error = sourceReadFault(kept, c.sourceName); !error.ok()) {
        abandonReplacement(temp);
        return {error};
    }
    if (ReplaceError error = finishWriting(temp); !error.ok()) return {replaceFault(c, error)};
    return {.error = {},
            .linksSplit = temp.target.links > 1,
            .keptAs = keeping ? keptName(c.options, c.destinationName) : std::string()};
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
    ComparedPair pair;
    pair.normal = namedFileState(paths.normalPath, pair.normalNoLink);
    pair.grouted = namedFileState(paths.groutedPath, pair.groutedNoLink);
    return pair;
}

std::string keptPath(const ConvertOptions& options, const std::string& name) {
    return pathIn(options.keepOldIn, versionFileName(name, options.keptStamp));
}

std::string keptName(const ConvertOptions& options, const std::string& name) {
    return pathIn(options.keptInName, versionFileName(name, options.keptStamp));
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

namespace {

bool noLinkOf(const ComparedPair& pair, Version version) {
    return version == Version::Normal ? pair.normalNoLink : pair.groutedNoLink;
}

}  // namespace

PendingConversion pendingConversion(Direction direction, const PairPaths& paths,
                                    const ComparedPair& compared, const ConvertOptions& options) {
    const DirectionInfo& way = directionInfo(direction);
    return {.direction = direction,
            .source = {.name = nameOf(paths, way.source),
                       .path = pathOf(paths, way.source),
                       .compared = stateOf(compared, way.source),
                       .noLink = noLinkOf(compared, way.source)},
            .destination = {.name = nameOf(paths, way.destination),
                            .path = pathOf(paths, way.destination),
                            .compared = stateOf(compared, way.destination),
                            .noLink = noLinkOf(compared, way.destination)},
            .options = options,
            .result = {}};
}

namespace {

// Where a file's name leads. A name seen to be no link as the pair was
// compared leads to itself: both files are opened refusing a link
// (O_NOFOLLOW), and the replacement looks at the destination's name again
// unless it has the file open by that name, so a link put there since is met
// as a change, never followed.
LinkCheck linksOf(const ConvertedFile& file) {
    if (!file.noLink) return followOwnLinks(file.path);
    LinkCheck itself;
    itself.path = file.path;
    return itself;
}

}  // namespace

void writeConversion(PendingConversion& p, GraphicsKind kind) {
    p.sourceLinks = linksOf(p.source);
    p.destinationLinks = linksOf(p.destination);
    const Conversion c = conversionOf(p);
    BinaryFile source;
    if (ConversionError refused = openComparedSource(c, source); !refused.ok()) {
        p.result = {refused};
        return;
    }
    const PixelWork work{.info = kindInfo(kind), .way = directionInfo(p.direction)};
    ConversionPlan plan;
    if (ConversionError refused = planConversion(c, work, std::move(source), plan); !refused.ok()) {
        p.result = {refused};
        return;
    }
    p.result = writeOrPredict(c, work, plan, p.replacement);
    p.waiting = p.result.ok() && !p.options.dryRun;
    p.keepingOld = p.waiting && !p.replacement.keepOldAs.empty();
}

PendingConversion pendingRestoration(const ConvertedFile& kept, const ConvertedFile& file,
                                     const ConvertOptions& options) {
    return {.source = kept, .destination = file, .options = options, .result = {}};
}

void writeRestoration(PendingConversion& p) {
    p.sourceLinks.path = p.source.path;
    p.destinationLinks.path = p.destination.path;
    const Conversion c = conversionOf(p);
    BinaryFile kept;
    if (ConversionError refused = openKept(c, kept); !refused.ok()) {
        p.result = {refused};
        return;
    }
    p.result = writeCopy(c, kept, p.replacement);
    p.waiting = p.result.ok();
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
    PendingConversion pending = pendingConversion(direction, paths, compared, options);
    writeConversion(pending, kind);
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

ConversionError previewConversion(GraphicsKind kind, Direction direction, const PairPaths& paths,
                                  const ComparedPair& compared, const ConvertOptions& options,
                                  BinaryFile& into) {
    PendingConversion p = pendingConversion(direction, paths, compared, options);
    const DirectionInfo& way = directionInfo(direction);
    p.sourceLinks = followOwnLinks(p.source.path);
    p.destinationLinks = followOwnLinks(p.destination.path);
    const Conversion c = conversionOf(p);
    BinaryFile source;
    if (ConversionError refused = openComparedSource(c, source); !refused.ok()) return refused;
    const PixelWork work{.info = kindInfo(kind), .way = way};
    ConversionPlan plan;
    if (ConversionError refused = planConversion(c, work, std::move(source), plan, true);
        !refused.ok())
        return refused;
    writeConvertedFile(plan.source.file, into, work.info, work.way, plan.destination);
    ConversionError error = sourceReadFault(plan.source.file, c.sourceName);
    discardCopy(plan.source);
    if (error.ok() && into.error() != 0)
        error = {.fault = ConversionFault::WriteFailed, .file = {}, .systemError = into.error()};
    return error;
}

}  // namespace seamwell
