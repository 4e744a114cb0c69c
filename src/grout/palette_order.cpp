#include "grout/palette_order.h"

#include "grout/layout.h"

namespace seamwell {

namespace {

// The colour of an entry; the fourth byte is reserved and editors fill it as they like.
constexpr std::uint32_t colourOf(std::uint32_t entry) {
    return entry & 0xFFFFFFu;
}

struct Reserved {
    int index;
    std::uint32_t colour;
};

// The kind's reserved entries: 16 always, 17 where it has a colour of its own.
int reservedEntries(const KindInfo& info, Reserved out[2]) {
    out[0] = {16, info.reservedEntry16};
    if (info.reservedEntry17 == 0) return 1;
    out[1] = {17, info.reservedEntry17};
    return 2;
}

bool reservedColourMoved(const Reserved& r, const std::uint32_t source[256], int entries) {
    if (r.index < entries && colourOf(source[r.index]) == r.colour) return false;
    for (int i = 0; i < entries; ++i)
        if (i != r.index && colourOf(source[i]) == r.colour) return true;
    return false;
}

}  // namespace

bool paletteRenumbered(const KindInfo& info, const std::uint32_t source[256], int entries) {
    Reserved reserved[2];
    const int reservedCount = reservedEntries(info, reserved);
    for (int r = 0; r < reservedCount; ++r)
        if (reservedColourMoved(reserved[r], source, entries)) return true;
    return false;
}

PaletteOrder restoredOrder(const KindInfo& info, const std::uint32_t source[256], int entries,
                           const std::uint32_t* twin) {
    PaletteOrder order;
    order.restored = true;
    Reserved reserved[2];
    const int reservedCount = reservedEntries(info, reserved);

    // What each index of the twin's grouted version holds; -1: nothing known.
    std::int64_t wanted[kGroutedPaletteEntries];
    for (std::int64_t& colour : wanted) colour = -1;
    for (int j = 0; j < kNormalPaletteEntries && twin != nullptr; ++j) {
        wanted[j] = colourOf(twin[j]);
        order.palette[j] = twin[j];
    }
    for (int r = 0; r < reservedCount; ++r) {
        wanted[reserved[r].index] = reserved[r].colour;
        order.palette[reserved[r].index] = reserved[r].colour;
    }
    for (int s = 0; s < kGroutedPaletteEntries; ++s) {
        order.map.to[s] = -1;
        if (s >= entries) continue;
        int matches = 0;
        for (int j = 0; j < kGroutedPaletteEntries; ++j) {
            if (wanted[j] != colourOf(source[s])) continue;
            ++matches;
            order.map.to[s] = static_cast<std::int16_t>(j);
        }
        if (matches != 1) order.map.to[s] = -1;
    }
    return order;
}

}  // namespace seamwell
