#include "grout/frame.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include "grout/layout.h"
#include "platform/file_times.h"
#include "platform/replacement.h"

namespace seamwell {

namespace {

struct SourceHeader {
    std::uint8_t signature[2];
    std::int32_t infoHeaderSize;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t bitsPerPixel;
    std::int32_t compression;
};

// Reads the fields that tell whether the source is what its name claims. A
// file too short to hold them reads as zeros there and so fails the checks.
SourceHeader readSourceHeader(BinaryFile& source) {
    SourceHeader header{};
    source.seek(0);
    header.signature[0] = source.readByte();
    header.signature[1] = source.readByte();
    source.seek(14);
    header.infoHeaderSize = source.readLong();
    header.width = source.readLong();
    header.height = source.readLong();
    source.seek(kBitsPerPixelOffset);
    header.bitsPerPixel = source.readByte();
    header.bitsPerPixel |= static_cast<std::uint32_t>(source.readByte()) << 8;
    header.compression = source.readLong();
    return header;
}

struct DestinationGeometry {
    Counts counts;
    std::int64_t width;
    std::int64_t height;
    std::int64_t pixelBytes;
    std::int64_t length;  // headers, palette and pixel data
};

DestinationGeometry destinationGeometry(const KindInfo& info, Direction direction,
                                        std::int32_t width, std::int32_t height) {
    const Geometry& g = geometryFor(info, direction);
    DestinationGeometry d{};
    d.counts.across = g.widthDivisor == 0 ? 1 : width / g.widthDivisor;
    d.counts.down = height / g.heightDivisor;
    d.width = static_cast<std::int64_t>(d.counts.across) * g.widthPerAcross;
    d.height = static_cast<std::int64_t>(d.counts.down) * g.heightPerDown;
    const bool grouted = direction == Direction::Engrout;
    d.pixelBytes = grouted ? info.engroutBytes(d.counts) : info.degroutBytes(d.counts);
    d.length = (grouted ? kGroutedPixelOffset : kNormalPixelOffset) + d.pixelBytes;
    return d;
}

// Checks every header field the conversion depends on, before any byte is written.
ConversionError checkSource(const SourceHeader& header, Direction direction,
                            const DestinationGeometry& destination, const std::string& sourceName,
                            const std::string& destinationName) {
    const int expectedBits =
        direction == Direction::Engrout ? kNormalBitsPerPixel : kGroutedBitsPerPixel;
    auto refuse = [&](ConversionFault fault) {
        return ConversionError{.fault = fault,
                               .file = sourceName,
                               .systemError = 0,
                               .expectedBitsPerPixel = expectedBits};
    };
    if (header.signature[0] != 'B' || header.signature[1] != 'M')
        return refuse(ConversionFault::NotBmp);
    if (header.infoHeaderSize != kInfoHeaderSize) return refuse(ConversionFault::UnsupportedHeader);
    if (header.bitsPerPixel != static_cast<std::uint32_t>(expectedBits))
        return refuse(ConversionFault::WrongBitDepth);
    if (header.compression != 0) return refuse(ConversionFault::Compressed);
    if (header.width < 0 || header.height < 0) return refuse(ConversionFault::NegativeSize);
    // The header's width and height fields are signed 32-bit, the size field unsigned 32-bit.
    if (destination.length > kMaxBmpFileSize || destination.width > INT32_MAX ||
        destination.height > INT32_MAX) {
        return ConversionError{.fault = ConversionFault::TooLarge, .file = destinationName};
    }
    return {};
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
    }
    return {.fault = fault, .file = c.destinationName, .systemError = error.systemError};
}

// Whether the source is still the file compared, both as the descriptor read
// and under its name: a save in place or by rename while it was read would
// give a copy of neither version. Closes the source.
ConversionError checkSourceUnchanged(const Conversion& c, BinaryFile& source,
                                     const FileState& compared) {
    const FileState read = openFileState(source.fileDescriptor());
    source.close();
    const FileState named = fileState(c.sourcePath);
    const int cause = read.error != 0 ? read.error : named.error;
    if (cause != 0)
        return {
            .fault = ConversionFault::SourceUnreadable, .file = c.sourceName, .systemError = cause};
    if (!sameFileUnchanged(read, compared) || !sameFileUnchanged(named, compared))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    return {};
}

ConversionError writeDestination(const Conversion& c, BinaryFile& source,
                                 const DestinationGeometry& d, const FileState& sourceState,
                                 const FileState& destinationState) {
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
    if (ConversionError changed = checkSourceUnchanged(c, source, sourceState); !changed.ok()) {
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
    const SourceHeader header = readSourceHeader(source);
    if (source.error() != 0)
        return {.fault = ConversionFault::ReadFailed,
                .file = c.sourceName,
                .systemError = source.error()};
    const DestinationGeometry d =
        destinationGeometry(c.info, direction, header.width, header.height);
    if (ConversionError refused =
            checkSource(header, direction, d, c.sourceName, c.destinationName);
        !refused.ok())
        return refused;
    if (options.dryRun) return {};
    return writeDestination(c, source, d, sourceState, destinationState);
}

std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionError& error) {
    std::string line = prefixOf(direction) + normalName;
    if (!error.ok()) line += " failed: " + describeError(error);
    if (error.ok() && error.linksSplit)
        line += " (the destination's other hard links keep the old version)";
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
