#include "grout/frame.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "grout/canonical_source.h"
#include "grout/layout.h"
#include "grout/palette_order.h"
#include "grout/source_format.h"
#include "platform/file_times.h"
#include "platform/folder_access.h"
#include "platform/system_calls.h"

namespace seamwell {

namespace {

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
    return needs;
}

// The grouted source's palette against its twin's: whether its editor re-sorted it.
PaletteOrder sourcePaletteOrder(const KindInfo& info, BinaryFile& source,
                                const SourceFormat& format, const std::string& twinPath) {
    std::uint32_t palette[256];
    readPalette(source, format, palette);
    if (!paletteRenumbered(info, palette, format.paletteEntries)) return {};
    std::uint32_t twinPalette[256];
    bool haveTwin = false;
    if (BinaryFile twin = BinaryFile::openForRead(twinPath, 4096); twin.isOpen()) {
        const SourceFormat twinFormat = readSourceFormat(twin, twin.length(), kNormalBitsPerPixel);
        if (twinFormat.fault == ConversionFault::None) {
            readPalette(twin, twinFormat, twinPalette);
            haveTwin = twin.error() == 0;
        }
    }
    return restoredOrder(info, palette, format.paletteEntries, haveTwin ? twinPalette : nullptr);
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

// Where a replacement goes: the destination itself, or the target of a
// destination that is a symbolic link (the link stays).
struct ReplaceTarget {
    std::string path;
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

int resolveTarget(const std::string& destinationPath, ReplaceTarget& target) {
    struct stat link {};
    if (::lstat(destinationPath.c_str(), &link) != 0) {
        if (errno != ENOENT) return errno;
        target.path = destinationPath;
        return 0;
    }
    target.path = destinationPath;
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(destinationPath.c_str(), resolved) == nullptr) return errno;
        target.path = resolved;
    }
    struct stat info {};
    if (::stat(target.path.c_str(), &info) != 0) return errno;
    target.exists = true;
    target.mode = info.st_mode & 07777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    // A file the user may not write is not replaced behind their back.
    if (::access(target.path.c_str(), W_OK) != 0) return errno;
    return 0;
}

// Gives the finished new file the old one's owner, group and permission bits.
// Only after the last write: a write by an ordinary user clears the
// set-user-id bit, and a change of owner clears both set-id bits, hence owner
// first. Where the system refuses the owner (an ordinary user cannot give a
// file away), the file stays the user's, with the old group where the user
// may keep it: what it holds and who may read it are what matter.
bool keepOwnerAndMode(BinaryFile& file, const ReplaceTarget& target) {
    const int fd = file.fileDescriptor();
    if (::fchown(fd, target.owner, target.group) != 0) {
        const int ignored = ::fchown(fd, static_cast<uid_t>(-1), target.group);
        (void)ignored;
    }
    return ::fchmod(fd, target.mode) == 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new file beside `target`, named so that it can never be taken for a
// graphics file: those names begin with a digit or "G".
BinaryFile createTemporary(const ReplaceTarget& target, std::size_t bufferSize,
                           std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target.path);
    for (int attempt = 0;; ++attempt) {
        tempPath = folder + "/.seamwell-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + ".tmp";
        // A file that replaces another stays private until it gets the old
        // one's bits; a new destination takes the usual bits less the umask.
        BinaryFile file = BinaryFile::createNew(tempPath, target.exists ? 0600 : 0666, bufferSize);
        if (file.isOpen() || file.error() != EEXIST || attempt == 100) return file;
    }
}

void syncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    systemCalls().fsync(fd);  // best effort: the rename itself has already succeeded
    ::close(fd);
}

// Why a destination cannot be replaced when the new file cannot be made beside
// it: a refusal to create a file is the folder's, anything else (a full disk,
// too many open files) is reported against the destination.
bool folderRefuses(int cause) {
    return cause == EACCES || cause == EPERM || cause == EROFS;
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

ConversionError temporaryNotCreated(const Conversion& c, const ReplaceTarget& target, int cause) {
    if (folderRefuses(cause))
        return {.fault = ConversionFault::FolderUnwritable,
                .file = c.destinationName,
                .systemError = cause,
                .folder = folderOf(target.path)};
    return {.fault = ConversionFault::DestinationUnwritable,
            .file = c.destinationName,
            .systemError = cause};
}

// What a dry run can tell of the replacement without writing: the faults that
// `resolveTarget` and `createTemporary` would meet when the destination or its
// folder may not be written. A full disk or a failing write stays unforeseen.
ConversionError predictReplacement(const Conversion& c) {
    const WriteAccess access = destinationWriteAccess(c.destinationPath);
    if (access.destinationError != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = access.destinationError};
    if (access.folderError != 0)
        return {.fault = folderRefuses(access.folderError) ? ConversionFault::FolderUnwritable
                                                           : ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = access.folderError,
                .folder = access.folder};
    return {};
}

ConversionError writeDestination(const Conversion& c, BinaryFile& source,
                                 const DestinationGeometry& d, FileTimestamp sourceDate) {
    ReplaceTarget target;
    if (int cause = resolveTarget(c.destinationPath, target); cause != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = cause};
    std::string tempPath;
    BinaryFile temp = createTemporary(target, c.options.bufferSize, tempPath);
    if (!temp.isOpen()) return temporaryNotCreated(c, target, temp.error());
    auto fail = [&](ConversionFault fault, int cause) {
        temp.close();
        ::unlink(tempPath.c_str());
        return ConversionError{
            .fault = fault,
            .file = fault == ConversionFault::ReadFailed ? c.sourceName : c.destinationName,
            .systemError = cause};
    };

    writeHeader(temp, c.direction, d);
    writePalette(source, temp, c.info, c.direction);
    const PixelStage stage =
        c.direction == Direction::Engrout ? c.info.engroutPixels : c.info.degroutPixels;
    // A geometry without a pixel (no whole tile column, a panel narrower than
    // two pixels) may still count two billion empty rows: nothing to walk.
    if (d.pixelBytes > 0) stage(source, temp, d.counts);
    temp.seek(kFileSizeOffset);
    temp.writeLong(static_cast<std::uint32_t>(temp.length()));

    if (source.error() != 0) return fail(ConversionFault::ReadFailed, source.error());
    if (!temp.writePending()) return fail(ConversionFault::WriteFailed, temp.error());
    if (target.exists && !keepOwnerAndMode(temp, target))
        return fail(ConversionFault::DestinationUnwritable, errno);
    if (!temp.syncToDisk() || !temp.close())
        return fail(ConversionFault::WriteFailed, temp.error());
    source.close();
    // The new file carries the source's date before it takes the destination's
    // place, so the destination never shows any other date.
    if (sourceDate == 0 || !setFileTimestamp(tempPath, sourceDate))
        return fail(ConversionFault::DateNotSet, sourceDate == 0 ? ENOENT : errno);
    if (systemCalls().rename(tempPath.c_str(), target.path.c_str()) != 0)
        return fail(ConversionFault::ReplaceFailed, errno);
    syncFolder(target.path);
    return {};
}

}  // namespace

std::string pathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

ConversionError convertPair(GraphicsKind kind, Direction direction, const std::string& normalName,
                            const std::string& groutedName, const ConvertOptions& options) {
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
    // The date is taken before any byte is read: a source saved again while it
    // is being converted is then newer than its copy, and the next pass
    // converts it again instead of keeping a copy of the older content.
    const FileTimestamp sourceDate = getFileTimestamp(c.sourcePath);
    BinaryFile source = BinaryFile::openForRead(c.sourcePath, options.bufferSize);
    if (!source.isOpen())
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = source.error()};
    const int expectedBits = engrouting ? kNormalBitsPerPixel : kGroutedBitsPerPixel;
    SourceFormat format = readSourceFormat(source, source.length(), expectedBits);
    if (source.error() != 0)
        return {.fault = ConversionFault::ReadFailed,
                .file = c.sourceName,
                .systemError = source.error()};
    if (format.fault != ConversionFault::None)
        return {.fault = format.fault, .file = c.sourceName, .expectedBitsPerPixel = expectedBits};
    const DestinationGeometry d =
        destinationGeometry(c.info, direction, format.width, format.height);
    if (ConversionError refused = checkSource(d, c.sourceName, c.destinationName); !refused.ok())
        return refused;
    const SourceNeeds needs = sourceNeeds(c.info, direction, d.counts);
    if (ConversionFault fault = settleRows(format, needs); fault != ConversionFault::None)
        return {.fault = fault, .file = c.sourceName};
    const PaletteOrder order =
        engrouting ? PaletteOrder{} : sourcePaletteOrder(c.info, source, format, c.destinationPath);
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
    ConversionError result;
    result =
        options.dryRun ? predictReplacement(c) : writeDestination(c, canonical.file, d, sourceDate);
    discardCopy(canonical);
    if (result.ok() && order.restored) result.note = "palette order restored";
    return result;
}

std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionError& error) {
    std::string line = prefixOf(direction) + normalName;
    if (!error.ok())
        line += " failed: " + describeError(error);
    else if (!error.note.empty())
        line += " (" + error.note + ")";
    return line;
}

namespace {
bool convertAndLog(GraphicsKind kind, Direction direction, const std::string& normalName,
                   const std::string& groutedName, ResultLog& log, const ConvertOptions& options) {
    const ConversionError error = convertPair(kind, direction, normalName, groutedName, options);
    appendLine(log, resultLine(direction, normalName, error));
    return error.ok();
}
}  // namespace

bool engrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options) {
    return convertAndLog(kind, Direction::Engrout, normalName, groutedName, log, options);
}

bool degrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options) {
    return convertAndLog(kind, Direction::Degrout, normalName, groutedName, log, options);
}

}  // namespace seamwell
