/*
 * Sets up a source and an older destination in a temporary folder and converts between them. Each
 * write ends by recording the pair in `written`, the state expectUntouched judges by, so changes
 * made behind write's back count as damage. Expected lines use the conversion's own kind and
 * direction.
 */
#include "stale_pair.h"

#include <gtest/gtest.h>

#include "grout/layout.h"
#include "sync/pair_lines.h"

namespace seamwell::test {

namespace {

std::uint8_t stripes(std::int32_t x, std::int32_t) {
    // Stays within 0 to 15, the range of a 4-bit pixel: column 17 gives 1.
    return static_cast<std::uint8_t>(x % 16);
}

}  // namespace

StalePair::StalePair() : c{GraphicsKind::UnmaskedTiles16, Direction::Engrout} {
    write(normalBmp(64, 32, stripes), groutedBmp(17, 17, stripes, kGroutColour, 0));
}

void StalePair::write(const Bytes& sourceBytes, const Bytes& oldDestination) {
    folder.write(source, sourceBytes, kNewDate);
    // Empty bytes only skip this write; a destination from an earlier call stays.
    if (!oldDestination.empty()) folder.write(destination, oldDestination, kOldDate);
    written = snapshot();
}

void StalePair::write(Counts counts, bool withOldDestination) {
    // The destination's format is what the opposite direction reads as its source.
    const KindDirection reverse{
        c.kind, c.direction == Direction::Engrout ? Direction::Degrout : Direction::Engrout};
    write(kindSource(c, counts, 1),
          withOldDestination ? kindSource(reverse, sampleCounts(c.kind), 2) : Bytes{});
}

ConversionResult StalePair::convert(ConvertOptions options) const {
    options.folder = folder.path();
    const std::string normal = normalNameOf(c.kind);
    return convertNamedPair(c.kind, c.direction, normal, "G" + normal, options);
}

std::string StalePair::line(const ConversionResult& conversion) const {
    return resultLine(c.direction, normalNameOf(c.kind), conversion);
}

std::string StalePair::failedLine(const std::string& reason) const {
    return (c.direction == Direction::Engrout ? "(en) " : "(de) ") + normalNameOf(c.kind) +
           " failed: " + reason;
}

void StalePair::expectUntouched() const {
    EXPECT_EQ(brokenInvariant(written, Outcome::Failed, {}), "");
}

}  // namespace seamwell::test
