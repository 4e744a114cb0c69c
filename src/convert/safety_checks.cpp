#include "convert/safety_checks.h"

#include <cerrno>

#include "platform/file_times.h"
#include "platform/folder.h"

namespace seamwell {

namespace {

// A date more than this far ahead of the clock is taken for a wrong one (an
// archive from another machine, a clock set wrong) rather than for a save:
// converted, it would win over every later edit of its twin.
constexpr FileTimestamp kFutureTolerance = 60 * kNanosecondsPerSecond;

// A file's length rounded up to the blocks it takes, with one more for the
// file system's own records of it.
std::int64_t blocksFor(std::int64_t length) {
    constexpr std::int64_t kBlock = 4096;
    return (length + kBlock - 1) / kBlock * kBlock + kBlock;
}

}  // namespace

// A file of the pair whose links may not be followed, `name` as the log names it.
ConversionError linkFault(const std::string& name, const LinkCheck& links) {
    if (!links.refusedLink.empty())
        return {.fault = links.anyLinkRefused ? ConversionFault::LinkNotFollowed
                                              : ConversionFault::ForeignLink,
                .file = name,
                .link = links.refusedLink};
    return {};
}

// The checks on the pair's two states before the source is opened.
ConversionError checkStates(const Conversion& c) {
    const FileState& source = c.sourceState;
    const FileState& destination = c.destinationState;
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

// Nothing is read through, nor written through, a link another user
// planted, nor anything told of its target.
ConversionError checkLinks(const Conversion& c) {
    if (ConversionError refused = linkFault(c.sourceName, c.sourceLinks); !refused.ok())
        return refused;
    if (ConversionError refused = linkFault(c.destinationName, c.destinationLinks); !refused.ok())
        return refused;
    if (c.sourceLinks.error != 0)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = c.sourceLinks.error};
    if (c.destinationLinks.error != 0)
        return {.fault = ConversionFault::DestinationUnwritable,
                .file = c.destinationName,
                .systemError = c.destinationLinks.error};
    return {};
}

// Whether the folders the conversion writes in have the room for it: the
// canonical copy beside the destination (`copyLength`, 0 for none) and the
// new file beside the destination's target (`targetPath`), which both stand
// until the end. A full disk found midway would cost the whole write first.
ConversionError checkRoom(const Conversion& c, std::int64_t destinationLength,
                          std::int64_t copyLength, const std::string& targetPath) {
    // The caller looked at the destination's own folder, not where a link leads.
    if (c.options.roomFound && folderOf(targetPath) == folderOf(c.destinationPath)) return {};
    struct Need {
        std::string folder;
        std::int64_t bytes;
    };
    Need needs[2] = {{folderOf(targetPath), blocksFor(destinationLength)},
                     {folderOf(c.destinationPath), copyLength > 0 ? blocksFor(copyLength) : 0}};
    if (needs[0].folder == needs[1].folder) {
        needs[0].bytes += needs[1].bytes;
        needs[1].bytes = 0;
    }
    for (const Need& need : needs) {
        const std::int64_t free = need.bytes > 0 ? freeSpace(need.folder) : -1;
        if (free >= 0 && free < need.bytes)
            return {.fault = ConversionFault::NoRoom,
                    .file = c.destinationName,
                    .folder = need.folder,
                    .needed = need.bytes,
                    .available = free};
    }
    return {};
}

namespace {

// What the source's state read again, `now`, tells: it cannot be read, or it
// is no longer the file compared.
ConversionError sourceStateFault(const Conversion& c, const FileState& now) {
    if (now.error != 0)
        return {.fault = ConversionFault::SourceUnreadable,
                .file = c.sourceName,
                .systemError = now.error};
    if (!sameFileUnchanged(now, c.sourceState))
        return {.fault = ConversionFault::ChangedDuringSync, .file = c.sourceName};
    return {};
}

}  // namespace

ConversionError checkSourceUnchanged(const Conversion& c, CanonicalSource& source) {
    // A canonical copy was read instead of the source: the source's name tells.
    const FileState read = source.copyPath.empty() ? source.file.state() : c.sourceState;
    discardCopy(source);
    // The name is not looked at here: the commit looks at it right before the
    // swap, and puts nothing in place unless the file under the name then is
    // the compared file, unchanged. A save since the pair was compared, in
    // place or by rename, moves the name's change time or file number on for
    // good (neither can be set back), so whatever a look now would catch, that
    // later look catches too; the descriptor's state above tells the bytes read
    // were the compared ones.
    return sourceStateFault(c, read);
}

ConversionError checkSourceStillNamed(const Conversion& c) {
    return sourceStateFault(c, fileState(c.sourcePath));
}

// What a dry run can tell of the replacement without writing: the faults that
// the replacement would meet when the destination or its
// folder may not be written. A full disk or a failing write stays unforeseen.
ConversionError predictReplacement(const Conversion& c) {
    const WriteAccess access = destinationWriteAccess(c.destinationPath);
    if (ConversionError refused = linkFault(c.destinationName, access.links); !refused.ok())
        return refused;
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

namespace {

ConversionError replaceFaultOnly(const Conversion& c, const ReplaceError& error) {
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
        case ReplaceFailure::CannotKeepOld:
            return {.fault = ConversionFault::CannotKeepOld,
                    .file = c.destinationName,
                    .systemError = error.systemError,
                    .folder = c.options.keptInName};
        case ReplaceFailure::ForeignLink:
            return linkFault(c.destinationName, error.links);
        case ReplaceFailure::FolderRefuses:
            return {.fault = ConversionFault::FolderUnwritable,
                    .file = c.destinationName,
                    .systemError = error.systemError,
                    .folder = error.folder};
    }
    return {.fault = fault, .file = c.destinationName, .systemError = error.systemError};
}

}  // namespace

ConversionError replaceFault(const Conversion& c, const ReplaceError& error) {
    ConversionError fault = replaceFaultOnly(c, error);
    if (error.savedAside.empty()) return fault;
    // Kept as a version of the destination, or left beside it under the temporary name.
    const bool kept =
        !c.options.keepOldIn.empty() && error.savedAside == keptPath(c.options, c.destinationName);
    fault.savedAs = kept ? keptName(c.options, c.destinationName)
                         : error.savedAside.substr(folderOf(error.savedAside).size() + 1);
    return fault;
}

}  // namespace seamwell
