#include "grout/pixel_plan.h"

#include <climits>

#include "grout/bmp_header.h"
#include "grout/layout.h"

namespace seamwell {

namespace {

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

// Whether a pixel of the source uses an index past the meaningful ones
// whose entry holds a colour.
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

}  // namespace

PixelPlan planPixels(const KindInfo& info, Direction direction, SourceFormat& format) {
    PixelPlan plan;
    plan.destination = destinationGeometry(info, direction, format.width, format.height);
    const DestinationGeometry& d = plan.destination;
    // The header's width and height fields are signed 32-bit, the size field unsigned 32-bit.
    if (d.length > kMaxBmpFileSize || d.width > INT32_MAX || d.height > INT32_MAX) {
        plan.fault = ConversionFault::TooLarge;
        plan.destinationFault = true;
        return plan;
    }
    if (d.pixelBytes <= 0) {
        plan.fault = ConversionFault::NothingToConvert;
        return plan;
    }
    plan.needs = sourceNeeds(info, direction, d.counts);
    plan.fault = settleRows(format, plan.needs);
    return plan;
}

PaletteOrder sourcePaletteOrder(const KindInfo& info, const SourceFormat& format,
                                const SourceNeeds& needs, BinaryFile& source,
                                const std::uint32_t* twin) {
    std::uint32_t palette[256];
    readPalette(source, format, palette);
    PaletteOrder order = paletteOrder(info, needs.copyBits, format, palette, twin);
    if (order.fault == ConversionFault::None && order.ownIndexes &&
        holdsColoursBeyondMeaning(needs.copyBits, format, palette) &&
        usesColoursBeyondMeaning(source, format, needs, palette))
        order = paletteOrder(info, needs.copyBits, format, palette, twin, true);
    return order;
}

void writeConvertedFile(BinaryFile& source, BinaryFile& destination, const KindInfo& info,
                        const DirectionInfo& way, const DestinationGeometry& geometry) {
    const DestinationGeometry& d = geometry;
    writeBmpHeader(destination,
                   ownBmpHeader(bitsPerPixelOf(way.destination), d.width, d.height, d.pixelBytes));
    writePalette(source, destination, info, way.destination);
    const PixelStage stage = info.*way.pixels;
    // A geometry without a pixel (no whole tile column, a panel narrower than
    // two pixels) may still count two billion empty rows: nothing to walk.
    if (d.pixelBytes > 0) stage(source, destination, d.counts);
    destination.seek(kFileSizeField);
    destination.writeLong(static_cast<std::uint32_t>(destination.length()));
}

}  // namespace seamwell
