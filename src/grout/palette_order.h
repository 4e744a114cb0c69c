// Whether a grouted source's editor renumbered its palette, and how its
// indexes map back to the ones the user drew.
//
// The rule: a grouted file's reserved entries (16, and 17 in the masked tile
// sheets) hold colours of their own that no palette edit moves. Where each
// of them is at its index, or appears nowhere else in the palette, every
// index keeps its meaning and whatever entries 0 to 15 hold is the user's
// palette edit: an edit in place is never refused. Where a reserved colour
// has moved to another index, the editor re-sorted the palette: each source
// index is mapped to the one index of the twin (the normal file's 16 colours
// and the reserved ones) with the same colour; a colour that matches none,
// or several, has no match, and a pixel of it refuses the source.
#pragma once

#include <cstdint>

#include "grout/kind_table.h"
#include "grout/source_format.h"

namespace seamwell {

struct PaletteOrder {
    bool restored = false;  // renumbered: the map applies and `palette` is the copy's
    IndexMap map{};
    std::uint32_t palette[256]{};
};

// Whether a reserved colour of the kind has moved to another index of the
// grouted source's palette (`entries` entries of `source`).
bool paletteRenumbered(const KindInfo& info, const std::uint32_t source[256], int entries);

// The map back to the twin's indexes for a renumbered palette; `twin` holds
// the normal file's 16 colours, or is null where there is no readable twin
// (then only the reserved colours match).
PaletteOrder restoredOrder(const KindInfo& info, const std::uint32_t source[256], int entries,
                           const std::uint32_t* twin);

}  // namespace seamwell
