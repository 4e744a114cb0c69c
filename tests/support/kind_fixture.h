// Sources of every kind, built from the kind table alone, so that a test that
// loops over `convertibleKinds()` covers every row of the table. Free of
// GoogleTest, so the fuzzers can use it too.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "grout/kind_table.h"

namespace seamwell::test {

// One kind converted in one direction.
struct KindDirection {
    GraphicsKind kind;
    Direction direction;
};

// Every kind, each in both directions, in table order.
std::vector<KindDirection> convertibleKinds();

// "UnmaskedTiles16Engrout" and so on, for test names and messages.
std::string caseName(const KindDirection& c);
inline std::ostream& operator<<(std::ostream& out, const KindDirection& c) {
    return out << caseName(c);
}

// The pair's names in set `digit` (index 0 for the numbered kinds).
std::string normalNameOf(GraphicsKind kind, char digit = '1');
std::string sourceNameOf(const KindDirection& c, char digit = '1');
std::string destinationNameOf(const KindDirection& c, char digit = '1');

// Counts for a sample of the kind: tile counts for the tile kinds (a column
// of 8x8 tiles has 1 across), the panel width and the height for the panel
// kinds. `scale` 1 gives a file of a few kilobytes; the size grows with its square.
Counts sampleCounts(GraphicsKind kind, std::int32_t scale = 1);

// The smallest sample counts, grown by scale, whose destination is at least `bytes` long.
Counts countsForAtLeast(const KindDirection& c, std::int64_t bytes);

// A source for `c` whose header gives `counts` and whose pixel data is exactly
// what the pixel stage reads, its bytes drawn from `seed`.
demo::Bytes kindSource(const KindDirection& c, Counts counts, std::uint32_t seed);

// The destination that a source of this width and height must give, from
// the kind table's geometry: its width, its height, and its length (headers,
// palette and pixel data).
struct DestinationShape {
    std::int64_t width;
    std::int64_t height;
    std::int64_t length;
};
DestinationShape destinationShape(const KindDirection& c, std::int32_t width, std::int32_t height);

// Whether a BMP header can hold it: signed 32-bit width and height, an
// unsigned 32-bit size field.
bool fitsBmp(const DestinationShape& shape);

}  // namespace seamwell::test
