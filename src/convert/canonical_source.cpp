/*
 * Decides which file the pixel stages read. A canonical source with its own palette order passes
 * straight through; any other is run through writeCanonicalCopy, whose output is discarded in a
 * dry run, kept in an unnamed scratch file, or written under a temporary name beside the
 * destination. Only that last case sets copyPath, which discardCopy later uses to tell a copy from
 * the user's own file. Read faults outrank write faults, and both outrank an unmatched pixel.
 */
#include "convert/canonical_source.h"

#include <cerrno>

#include "platform/folder.h"
#include "platform/replacement.h"

namespace seamwell {

namespace {

ConversionError failure(ConversionFault fault, const std::string& file, int cause = 0) {
    return {.fault = fault, .file = file, .systemError = cause};
}

// A pixel without a match, named by its colour and place.
ConversionError unmatched(const CopyRequest& r, const CopyOutcome& outcome) {
    ConversionError error = failure(outcome.fault, r.sourceName);
    error.colour = outcome.colour;
    error.pixelX = outcome.x;
    error.pixelY = outcome.y;
    if (!r.order.ownIndexes) error.otherFile = r.destinationName;
    return error;
}

// The copy in a scratch file, handed over open at its start.
ConversionError scratchCopy(BinaryFile source, const CopyRequest& r, CanonicalSource& out) {
    BinaryFile copy = BinaryFile::createScratch(r.bufferSize);
    if (!copy.isOpen())
        return failure(ConversionFault::WriteFailed, r.destinationName, copy.error());
    const CopyOutcome outcome =
        writeCanonicalCopy(source, r.format, r.needs, r.order.palette, r.order.map, &copy);
    // Checked first because a source that failed midway can also yield a bogus pixel mismatch or a
    // short copy.
    if (ConversionError error = sourceReadFault(source, r.sourceName); !error.ok()) return error;
    if (copy.error() != 0)
        return failure(ConversionFault::WriteFailed, r.destinationName, copy.error());
    if (outcome.fault != ConversionFault::None) return unmatched(r, outcome);
    // Writing left the position at the end of the copy, while the stages read from its start.
    copy.seek(0);
    out.file = std::move(copy);
    return {};
}

}  // namespace

ConversionError canonicalSource(BinaryFile source, const CopyRequest& r, CanonicalSource& out) {
    // copyPath stays empty here, so discardCopy closes the source but leaves it on disk.
    if (r.format.canonical && r.order.ownIndexes) {
        out.file = std::move(source);
        return {};
    }
    const std::uint32_t* palette = r.order.palette;
    // `out` is left untouched, so after an ok dry run there is no file in it to read.
    if (r.dryRun) {
        const CopyOutcome outcome =
            writeCanonicalCopy(source, r.format, r.needs, palette, r.order.map, nullptr);
        if (ConversionError error = sourceReadFault(source, r.sourceName); !error.ok())
            return error;
        if (outcome.fault != ConversionFault::None) return unmatched(r, outcome);
        return {};
    }

    if (r.scratch) return scratchCopy(std::move(source), r, out);
    std::string path;
    BinaryFile copy;
    // Only a name already taken (EEXIST) earns another try, up to 100 names; any other error ends
    // the loop at once.
    for (int attempt = 0; attempt < 100 && !copy.isOpen(); ++attempt) {
        path = temporaryNameBeside(r.destinationPath);
        copy = BinaryFile::createNew(path, 0600, r.bufferSize);
        if (!copy.isOpen() && copy.error() != EEXIST) break;
    }
    if (!copy.isOpen())
        return failure(ConversionFault::DestinationUnwritable, r.destinationName, copy.error());
    const CopyOutcome outcome =
        writeCanonicalCopy(source, r.format, r.needs, palette, r.order.map, &copy);
    const ConversionError readFault = sourceReadFault(source, r.sourceName);
    // Closed before its error is read, so that a failure during the close counts too.
    const bool written = copy.close();
    const int writeError = copy.error();
    source.close();
    ConversionError error;
    if (!readFault.ok())
        error = readFault;
    else if (!written)
        error = failure(ConversionFault::WriteFailed, r.destinationName, writeError);
    else if (outcome.fault != ConversionFault::None)
        error = unmatched(r, outcome);
    if (error.ok()) {
        out.file = BinaryFile::openForRead(path, r.bufferSize);
        if (!out.file.isOpen())
            error = failure(ConversionFault::ReadFailed, r.destinationName, out.file.error());
    }
    // copyPath is not set yet, so discardCopy could not remove this file; it has to go here.
    if (!error.ok()) {
        removeFile(path);
        return error;
    }
    out.copyPath = path;
    return {};
}

ConversionError sourceReadFault(const BinaryFile& file, const std::string& name) {
    if (file.cutShort()) return failure(ConversionFault::ChangedDuringSync, name);
    if (file.error() != 0) return failure(ConversionFault::ReadFailed, name, file.error());
    return {};
}

void discardCopy(CanonicalSource& source) {
    // Clearing the path makes a second call harmless.
    source.file.close();
    if (!source.copyPath.empty()) removeFile(source.copyPath);
    source.copyPath.clear();
}

}  // namespace seamwell
