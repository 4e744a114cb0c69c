// How a source's pixels become indexes of its twin: the rule that tells a
// palette edit from a palette rebuild, and what each gives.
//
// The picture is the colours; the indexes are the twin's. The saved palette
// is compared with what the twin's indexes mean (its 16 colours, and in a
// grouted file the kind's reserved colours at 16 and 17, every further entry
// 0). A colour of the twin has moved when its own entry now holds another of
// the twin's colours (or the file has no such entry) and it turns up at
// another entry that changed too. A palette edit changes entries in place,
// bringing in new colours, and so moves none; an editor that rebuilds the
// palette (re-sorting, merging or dropping entries) does. An edit that only
// gives entries colours the twin has elsewhere shows the same picture as a
// re-sort and is read as one. So:
// - no colour moved: an edit. Every index keeps its meaning, and the edited
//   entries are the new colours; entries the file lacks keep the twin's.
// - a colour moved: a rebuild. Each pixel is read by its colour and given
//   the twin's index of that colour; the twin's palette stays.
// - a truecolour source is read by its colours, as a rebuild is.
// - pixels at indexes the twin gives no meaning (above 15 in a normal file,
//   above 17 in a grouted file) whose entries hold colours of
//   their own: a palette replaced wholesale, as an editor with a fixed palette
//   of its own saves. The picture is read by its colours, as a rebuild is.
//   Seamwell's own files hold black beyond the meaningful entries, so a pixel
//   painted there keeps the meaning its index has (a masked pixel, or the low
//   four bits).
// A pixel read by its colour that the twin lacks, or holds at two indexes,
// has no index: the source is refused, naming the colour and the pixel. A
// colour the twin holds at two indexes never counts as moved, so a twin with
// a colour twice does not make an edit look like a rebuild. Without a
// readable twin, a grouted source whose reserved colour has moved, or a
// truecolour source, is refused.
#pragma once

#include <cstdint>

#include "grout/conversion_error.h"
#include "grout/kind_table.h"
#include "grout/pixel_map.h"
#include "grout/source_format.h"

namespace seamwell {

struct PaletteOrder {
    // RebuiltWithoutTwin or TruecolourWithoutTwin where the source cannot be read.
    ConversionFault fault = ConversionFault::None;
    bool ownIndexes = true;  // an edit: a canonical source may be read as it is
    bool restored = false;   // a rebuild, mapped back to the twin's order
    PixelMap map{};
    std::uint32_t palette[256]{};  // the copy's palette
};

// The order for a source of `format` with `palette` (256 entries, those it
// lacks 0) whose copy has `copyBits` bits a pixel (8 for a grouted source,
// 4 for a normal one). `twin` is the twin's 16 colours, or null where there
// is no readable twin.
// `beyondInUse` says that pixels use an index past `meaningfulEntries` whose
// entry holds a colour; only `holdsColoursBeyondMeaning` palettes need the
// pixels looked at for it.
PaletteOrder paletteOrder(const KindInfo& info, int copyBits, const SourceFormat& format,
                          const std::uint32_t palette[256], const std::uint32_t* twin,
                          bool beyondInUse = false);

// The indexes that mean a colour of the twin or a reserved one, for a copy
// of `copyBits` bits a pixel: the 16, and in a grouted file entries 16 and 17.
int meaningfulEntries(int copyBits);

// Whether entry `index` of `palette` lies past the meaningful ones and holds
// a colour other than black: a pixel there shows a colour the twin's index
// does not mean.
bool colourBeyondMeaning(int copyBits, const std::uint32_t palette[256], int index);

// Whether an indexed source read as an edit holds such an entry: then which
// indexes its pixels use decides how it is read.
bool holdsColoursBeyondMeaning(int copyBits, const SourceFormat& format,
                               const std::uint32_t palette[256]);

// What makes a grouted file ambiguous in a normal palette of 16 entries: an
// entry holding one of the kind's reserved colours, or two entries of one colour.
struct PaletteAmbiguity {
    int reservedEntry = -1;  // the first entry holding a reserved colour, -1 for none
    std::uint32_t reservedColour = 0;
    int firstTwin = -1;  // the first two entries of one colour, -1 for none
    int secondTwin = -1;
};
PaletteAmbiguity paletteAmbiguity(const KindInfo& info, const std::uint32_t palette[16]);

}  // namespace seamwell
