#include "convert/canonical_source.h"

#include <cerrno>

#include "platform/folder.h"
#include "platform/replacement.h"

namespace seamwell {

namespace {

ConversionError failure(ConversionFault fault, const std::string& file, int cause = 0) {
    return {.fault = fault, .file = file, .systemError = cause};
}

// The palette the copy carries: the source's own, or the restored order.
void copyPalette(BinaryFile& source, const CopyRequest& r, std::uint32_t palette[256]) {
    if (r.order.restored) {
        for (int i = 0; i < 256; ++i) palette[i] = r.order.palette[i];
        return;
    }
    readPalette(source, r.format, palette);
}

}  // namespace

ConversionError canonicalSource(BinaryFile source, const CopyRequest& r, CanonicalSource& out) {
    if (r.format.canonical && !r.order.restored) {
        out.file = std::move(source);
        return {};
    }
    std::uint32_t palette[256];
    copyPalette(source, r, palette);
    const IndexMap* map = r.order.restored ? &r.order.map : nullptr;
    if (r.dryRun) {
        const ConversionFault fault =
            writeCanonicalCopy(source, r.format, r.needs, palette, map, nullptr);
        if (ConversionError error = sourceReadFault(source, r.sourceName); !error.ok())
            return error;
        if (fault != ConversionFault::None) return failure(fault, r.sourceName);
        return {};
    }

    std::string path;
    BinaryFile copy;
    for (int attempt = 0; attempt < 100 && !copy.isOpen(); ++attempt) {
        path = temporaryNameBeside(r.destinationPath);
        copy = BinaryFile::createNew(path, 0600, r.bufferSize);
        if (!copy.isOpen() && copy.error() != EEXIST) break;
    }
    if (!copy.isOpen())
        return failure(ConversionFault::DestinationUnwritable, r.destinationName, copy.error());
    const ConversionFault fault =
        writeCanonicalCopy(source, r.format, r.needs, palette, map, &copy);
    const ConversionError readFault = sourceReadFault(source, r.sourceName);
    const bool written = copy.close();
    const int writeError = copy.error();
    source.close();
    ConversionError error;
    if (!readFault.ok())
        error = readFault;
    else if (!written)
        error = failure(ConversionFault::WriteFailed, r.destinationName, writeError);
    else if (fault != ConversionFault::None)
        error = failure(fault, r.sourceName);
    if (error.ok()) {
        out.file = BinaryFile::openForRead(path, r.bufferSize);
        if (!out.file.isOpen())
            error = failure(ConversionFault::ReadFailed, r.destinationName, out.file.error());
    }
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
    source.file.close();
    if (!source.copyPath.empty()) removeFile(source.copyPath);
    source.copyPath.clear();
}

}  // namespace seamwell
