// What a conversion's pixel work is, decided in one place from the source as
// read: what the destination will be, what the kind's pixel stage takes from
// the source, and how the source's palette indexes become the copy's. The
// frame reads the files; everything the kind and the direction decide is
// decided here.
#pragma once

#include <cstdint>

#include "grout/conversion_error.h"
#include "grout/kind_table.h"
#include "grout/palette_order.h"
#include "grout/source_format.h"
#include "platform/binary_file.h"

namespace seamwell {

struct PixelPlan {
    ConversionFault fault = ConversionFault::None;
    bool destinationFault = false;  // the fault is the destination's: it would be too large
    DestinationGeometry destination{};
    SourceNeeds needs{};
};

// The destination's geometry and what the stage reads, for a source of
// `format` converted as `info` in `direction`; settles how its rows lie.
// Refuses a destination past the BMP fields' range, one without a pixel
// (no whole tile, a height of 0, a panel narrower than two pixels: it would
// replace the twin with an empty picture), and a source whose rows
// `settleRows` refuses.
PixelPlan planPixels(const KindInfo& info, Direction direction, SourceFormat& format);

// How the pixels of `source` become the copy's indexes: its palette against
// `twin` (the twin's 16 colours, or null where there is no readable twin),
// and where the palette holds colours past the meaningful entries, the
// indexes its pixels use, which takes one read of them, nothing written.
// Read errors stay latched in `source`.
PaletteOrder sourcePaletteOrder(const KindInfo& info, const SourceFormat& format,
                                const SourceNeeds& needs, BinaryFile& source,
                                const std::uint32_t* twin);

// Writes the destination of `way` whole from the canonical `source`: its
// header, the palette (the source's 16 colours, and into a grouted file the
// kind's reserved entries), the kind's pixels, and the size of what was
// written in the size field. Errors stay latched in the files.
void writeConvertedFile(BinaryFile& source, BinaryFile& destination, const KindInfo& info,
                        const DirectionInfo& way, const DestinationGeometry& geometry);

}  // namespace seamwell
