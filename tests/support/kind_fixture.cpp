/*
 * Derives names, sizes and source bytes for conversion tests from the kind table, so a new row in
 * the table needs no new code here as long as the size rules fit it. A test takes a kind and
 * direction, picks counts, and has a source built whose dimensions come from the same geometry
 * functions that give the expected destination. Direction decides which side of a pair is the
 * source: the normal file when engrouting, the grouted one when degrouting. No state is kept
 * between calls, so equal arguments give equal bytes.
 */
#include "kind_fixture.h"

#include <climits>

#include "convert/frame.h"
#include "grout/layout.h"
#include "sync/pair_names.h"

namespace seamwell::test {

std::vector<KindDirection> convertibleKinds() {
    std::vector<KindDirection> result;
    for (const KindInfo& info : kKinds) {
        result.push_back({info.kind, Direction::Engrout});
        result.push_back({info.kind, Direction::Degrout});
    }
    return result;
}

std::string caseName(const KindDirection& c) {
    return std::string(kindName(c.kind)) +
           (c.direction == Direction::Engrout ? "Engrout" : "Degrout");
}

std::string normalNameOf(GraphicsKind kind, char digit) {
    return normalName(digit, kind, 0);
}

std::string sourceNameOf(const KindDirection& c, char digit) {
    const std::string normal = normalNameOf(c.kind, digit);
    return c.direction == Direction::Engrout ? normal : groutedName(normal);
}

std::string destinationNameOf(const KindDirection& c, char digit) {
    const std::string normal = normalNameOf(c.kind, digit);
    return c.direction == Direction::Engrout ? groutedName(normal) : normal;
}

Counts sampleCounts(GraphicsKind kind, std::int32_t scale) {
    const KindInfo& info = kindInfo(kind);
    // Tiles: two tile rows of two tiles (a column: four tiles). Panels: an
    // even panel width of 24 pixels, which gives standard rows in every
    // panel kind, and 24 rows.
    if (info.engrout.widthDivisor == 0) return {1, 4 * scale};
    if (info.engrout.heightDivisor == 1) return {24 * scale, 24 * scale};
    return {2 * scale, 2 * scale};
}

Counts countsForAtLeast(const KindDirection& c, std::int64_t bytes) {
    const KindInfo& info = kindInfo(c.kind);
    // Tries scale 1, 2, 3 and so on, measuring the destination rather than the source. There is no
    // upper limit: the loop ends because the length grows with the scale. A small or negative
    // `bytes` gives scale 1.
    for (std::int32_t scale = 1;; ++scale) {
        const Counts counts = sampleCounts(c.kind, scale);
        if (versionGeometry(info, destinationVersion(c.direction), counts).length >= bytes)
            return counts;
    }
}

demo::Bytes kindSource(const KindDirection& c, Counts counts, std::uint32_t seed) {
    const KindInfo& info = kindInfo(c.kind);
    const bool engrouting = c.direction == Direction::Engrout;
    const VersionGeometry made = versionGeometry(info, sourceVersion(c.direction), counts);
    const auto width = static_cast<std::int32_t>(made.width);
    const auto height = static_cast<std::int32_t>(made.height);

    demo::Bytes pixels(static_cast<std::size_t>(made.pixelBytes));
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every platform.
    // The added constant keeps seed 0 from starting at state 0.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : pixels) {
        state = state * 1103515245u + 12345u;
        // Taken from bit 16 up, because the low bits of such a generator repeat after short
        // periods. For a grouted source, 40 gives 40 % 19 = 2 and so becomes 40 % 18 = 4, while 37
        // gives 37 % 19 = 18 and stays 37, out of range.
        const auto value = static_cast<std::uint8_t>(state >> 16);
        // Grouted pixels: mostly colours, with the reserved indexes and a few
        // out-of-range ones a paint program may leave.
        byte =
            engrouting ? value : static_cast<std::uint8_t>(value % 19 == 18 ? value : value % 18);
    }
    const auto colours = demo::demoPalette16();
    if (engrouting) return demo::bmpFile(width, height, kNormalBitsPerPixel, colours, pixels);
    // A grouted source needs the kind's two reserved palette entries behind the 16 colours.
    return demo::bmpFile(width, height, kGroutedBitsPerPixel,
                         demo::groutedPalette(colours, info.reservedEntry16, info.reservedEntry17),
                         pixels);
}

DestinationShape destinationShape(const KindDirection& c, std::int32_t width, std::int32_t height) {
    const DestinationGeometry d = destinationGeometry(kindInfo(c.kind), c.direction, width, height);
    return {.width = d.width, .height = d.height, .length = d.length};
}

bool fitsBmp(const DestinationShape& shape) {
    // The shape holds 64-bit values, so a size too big for the header's fields is still whole when
    // compared here.
    return shape.width <= INT32_MAX && shape.height <= INT32_MAX && shape.length <= kMaxBmpFileSize;
}

}  // namespace seamwell::test
