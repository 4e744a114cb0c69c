#include "grout/masked_bitmaps.h"

#include "grout/mask.h"
#include "grout/nibbles.h"

namespace seamwell {

namespace {

// Bytes of one normal panel, and pixel pairs of one grouted panel.
std::int32_t panelPairs(Counts counts) {
    return counts.across / 2;
}

// The picture and mask panels of one row become the merged panel: written with
// the picture's colours, then masked in place. The seek goes back to where the
// row began, exactly the bytes the picture pass wrote (one less than p for an
// odd p), so the mask lands on its own pixels.
void mergeRow(BinaryFile& normal, BinaryFile& grouted, std::int32_t pairs) {
    const std::int64_t rowStart = grouted.position();
    expandBytes(normal, grouted, pairs);
    grouted.seek(rowStart);
    mergeMask(normal, grouted, pairs);
}

// The merged panel of one row is read twice: once for the picture, then from
// its recorded start for the mask (a read past the end of a short source does
// not advance, so a fixed step back could land before the row).
void splitRow(BinaryFile& grouted, BinaryFile& normal, std::int32_t pairs) {
    const std::int64_t rowStart = grouted.position();
    packBytes(grouted, normal, pairs);
    grouted.seek(rowStart);
    splitMask(grouted, normal, pairs);
}

}  // namespace

void engroutMaskedBitmap(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int32_t pairs = panelPairs(counts);
    for (std::int32_t row = 0; row < counts.down; ++row) mergeRow(normal, grouted, pairs);
}

void degroutMaskedBitmap(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int32_t pairs = panelPairs(counts);
    for (std::int32_t row = 0; row < counts.down; ++row) splitRow(grouted, normal, pairs);
}

void engroutSpriteSheet(BinaryFile& normal, BinaryFile& grouted, Counts counts) {
    const std::int32_t pairs = panelPairs(counts);
    for (std::int32_t row = 0; row < counts.down; ++row) {
        mergeRow(normal, grouted, pairs);
        expandBytes(normal, grouted, pairs);  // the third panel
    }
}

void degroutSpriteSheet(BinaryFile& grouted, BinaryFile& normal, Counts counts) {
    const std::int32_t pairs = panelPairs(counts);
    for (std::int32_t row = 0; row < counts.down; ++row) {
        splitRow(grouted, normal, pairs);
        packBytes(grouted, normal, pairs);  // the third panel
    }
}

}  // namespace seamwell
