#include "grout/frame.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "grout/layout.h"
#include "platform/file_times.h"
#include "platform/system_calls.h"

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

ConversionError writeDestination(const Conversion& c, BinaryFile& source,
                                 const DestinationGeometry& d, FileTimestamp sourceDate) {
    ReplaceTarget target;
    if (int cause = resolveTarget(c.destinationPath, target); cause != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = cause};
    std::string tempPath;
    BinaryFile temp = createTemporary(target, c.options.bufferSize, tempPath);
    if (!temp.isOpen())
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = temp.error()};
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
    return writeDestination(c, source, d, sourceDate);
}

std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionError& error) {
    std::string line = prefixOf(direction) + normalName;
    if (!error.ok()) line += " failed: " + describeError(error);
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
