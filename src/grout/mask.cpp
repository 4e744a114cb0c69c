#include "grout/mask.h"

namespace seamwell {

// Both take the run in pieces that the windows hold, so that each piece is a
// loop over memory without a branch on any pixel; the files end up exactly as
// after one call per byte.

void mergeMask(BinaryFile& normal, BinaryFile& grouted, std::int64_t count) {
    const std::int64_t most = std::min(unitsInWindow(normal, 1), unitsInWindow(grouted, 2));
    inPieces(count, most, [&](std::size_t n) {
        const unsigned char* mask = normal.readSpan(n);
        mergeMaskRun(mask, grouted.rewriteSpan(2 * n), n);
    });
}

void splitMask(BinaryFile& grouted, BinaryFile& normal, std::int64_t count) {
    const std::int64_t most = std::min(unitsInWindow(grouted, 2), unitsInWindow(normal, 1));
    inPieces(count, most, [&](std::size_t n) {
        const unsigned char* indexes = grouted.readSpan(2 * n);
        splitMaskRun(indexes, normal.writeSpan(n), n);
    });
}

}  // namespace seamwell
