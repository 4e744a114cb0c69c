#include "grout/palette_order.h"

#include "grout/layout.h"

namespace seamwell {

namespace {

// What each index of the copy means: the twin's colours and, in a grouted
// copy, the reserved ones; `targets` lists the indexes a pixel may be given.
struct Meaning {
    std::uint32_t colour[256]{};
    int targets = 0;
    std::int16_t target[kMaxTargets]{};
};

Meaning meaningOf(const KindInfo& info, int copyBits, const std::uint32_t* twin) {
    Meaning m;
    for (int j = 0; j < kNormalPaletteEntries; ++j) {
        m.colour[j] = twin != nullptr ? twin[j] : 0;
        m.target[m.targets++] = static_cast<std::int16_t>(j);
    }
    if (copyBits != kGroutedBitsPerPixel) return m;
    m.colour[16] = info.reservedEntry16;
    m.target[m.targets++] = 16;
    m.colour[17] = info.reservedEntry17;
    if (info.reservedEntry17 != 0) m.target[m.targets++] = 17;
    return m;
}

// The one target index holding `colour`, kNoMatch or kTwoMatches.
std::int16_t indexOfColour(const Meaning& m, std::uint32_t colour) {
    std::int16_t found = kNoMatch;
    for (int t = 0; t < m.targets; ++t) {
        if (colourOf(m.colour[m.target[t]]) != colourOf(colour)) continue;
        if (found != kNoMatch) return kTwoMatches;
        found = m.target[t];
    }
    return found;
}

bool entryKept(const std::uint32_t source[256], int entries, const Meaning& m, int i) {
    return i < entries && colourOf(source[i]) == colourOf(m.colour[i]);
}

// Whether a colour of the twin left its own entry for another of the twin's
// colours (or the file lacks that entry) and turned up at another entry that
// changed too.
bool colourMoved(const std::uint32_t source[256], int entries, const Meaning& m) {
    for (int i = 0; i < entries; ++i) {
        if (entryKept(source, entries, m, i)) continue;
        const std::int16_t from = indexOfColour(m, source[i]);
        if (from < 0 || from == i || entryKept(source, entries, m, from)) continue;
        if (from >= entries || indexOfColour(m, source[from]) != kNoMatch) return true;
    }
    return false;
}

// Without a twin only the reserved colours are known: one of them away from
// its own entry and found at another.
bool reservedColourMoved(const KindInfo& info, const std::uint32_t source[256], int entries) {
    const std::uint32_t reserved[2] = {info.reservedEntry16, info.reservedEntry17};
    for (int r = 0; r < 2; ++r) {
        const int own = 16 + r;
        if (reserved[r] == 0 || (own < entries && colourOf(source[own]) == reserved[r])) continue;
        for (int i = 0; i < entries; ++i)
            if (i != own && colourOf(source[i]) == reserved[r]) return true;
    }
    return false;
}

// Every pixel by its colour, onto the twin's indexes; the copy gets the twin's palette.
void readByColour(PaletteOrder& order, const Meaning& m, const std::uint32_t source[256]) {
    order.ownIndexes = false;
    for (int i = 0; i < 256; ++i) {
        order.palette[i] = m.colour[i];
        order.map.colour[i] = source[i];
        order.map.to[i] = indexOfColour(m, source[i]);
    }
    for (int t = 0; t < m.targets; ++t) {
        order.map.targetColour[t] = colourOf(m.colour[m.target[t]]);
        order.map.targetIndex[t] = indexOfColour(m, m.colour[m.target[t]]);
    }
    order.map.targets = m.targets;
}

// An edit: each index keeps its meaning and the copy gets the source's
// entries, the twin's where the source has none. A normal source of 8 bits
// a pixel may still use an index above 15: its colour finds one of the 16.
void keepIndexes(PaletteOrder& order, const Meaning& m, int copyBits, int sourceBits,
                 const std::uint32_t source[256], int entries) {
    for (int i = 0; i < 256; ++i) order.palette[i] = i < entries ? source[i] : m.colour[i];
    const int copyEntries = 1 << copyBits;
    mapIndexesToThemselves(order.map, copyEntries);
    for (int i = 0; i < 256; ++i) order.map.colour[i] = order.palette[i];
    if (sourceBits <= copyBits) return;  // every index the file can hold is one of the copy's
    Meaning own;
    for (int j = 0; j < copyEntries && j < kMaxTargets; ++j) {
        own.colour[j] = order.palette[j];
        own.target[own.targets++] = static_cast<std::int16_t>(j);
    }
    for (int i = copyEntries; i < 256; ++i) order.map.to[i] = indexOfColour(own, order.palette[i]);
}

}  // namespace

int meaningfulEntries(int copyBits) {
    return copyBits == kGroutedBitsPerPixel ? kNormalPaletteEntries + 2 : kNormalPaletteEntries;
}

bool colourBeyondMeaning(int copyBits, const std::uint32_t palette[256], int index) {
    return index >= meaningfulEntries(copyBits) && colourOf(palette[index]) != 0;
}

bool holdsColoursBeyondMeaning(int copyBits, const SourceFormat& format,
                               const std::uint32_t palette[256]) {
    if (format.truecolour()) return false;
    for (int i = 0; i < format.paletteEntries; ++i)
        if (colourBeyondMeaning(copyBits, palette, i)) return true;
    return false;
}

PaletteOrder paletteOrder(const KindInfo& info, int copyBits, const SourceFormat& format,
                          const std::uint32_t palette[256], const std::uint32_t* twin,
                          bool beyondInUse) {
    PaletteOrder order;
    const Meaning m = meaningOf(info, copyBits, twin);
    if (format.truecolour()) {
        if (twin == nullptr) {
            order.fault = ConversionFault::TruecolourWithoutTwin;
            return order;
        }
        readByColour(order, m, palette);
        order.map.byColour = true;
        return order;
    }
    const bool grouted = copyBits == kGroutedBitsPerPixel;
    // Without a twin, a normal source's pixels beyond its 16 still find
    // their colour among those 16 (`keepIndexes`).
    const bool replaced = beyondInUse && (twin != nullptr || grouted);
    const bool moved =
        replaced ||
        (twin != nullptr ? colourMoved(palette, format.paletteEntries, m)
                         : grouted && reservedColourMoved(info, palette, format.paletteEntries));
    if (!moved) {
        keepIndexes(order, m, copyBits, format.bitsPerPixel, palette, format.paletteEntries);
        return order;
    }
    if (twin == nullptr) {
        order.fault = ConversionFault::RebuiltWithoutTwin;
        return order;
    }
    readByColour(order, m, palette);
    order.restored = true;
    return order;
}

PaletteAmbiguity paletteAmbiguity(const KindInfo& info, const std::uint32_t palette[16]) {
    PaletteAmbiguity found;
    for (int i = 0; i < kNormalPaletteEntries; ++i) {
        const std::uint32_t colour = colourOf(palette[i]);
        if (found.reservedEntry < 0 &&
            (colour == info.reservedEntry16 ||
             (info.reservedEntry17 != 0 && colour == info.reservedEntry17))) {
            found.reservedEntry = i;
            found.reservedColour = colour;
        }
        for (int j = 0; j < i && found.firstTwin < 0; ++j) {
            if (colourOf(palette[j]) != colour) continue;
            found.firstTwin = j;
            found.secondTwin = i;
        }
    }
    return found;
}

}  // namespace seamwell
