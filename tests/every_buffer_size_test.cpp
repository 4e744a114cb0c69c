// Every kind at every buffer size from one byte to several rows, so that rows
// and tiles start at every offset of the window: some spans fit inside it, some
// would cross its edge (the window moves on before them) and some are longer
// than the window (it grows to them). All must write exactly the bytes of the
// default buffer. The grouted source is also given as noise (indexes of every
// value, in the grout too), so that the masked kinds' second pass over a row
// reads exactly what the first one read. (A source cut short is refused before
// any stage runs.)
#include <gtest/gtest.h>

#include "kind_fixture.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;

struct SweepCase {
    const char* name;
    GraphicsKind kind;
    Counts counts;
};
std::ostream& operator<<(std::ostream& out, const SweepCase& c) {
    return out << c.name;
}

class EveryBufferSize : public ::testing::TestWithParam<SweepCase> {};

TEST_P(EveryBufferSize, WritesTheBytesOfTheDefaultBuffer) {
    const SweepCase& c = GetParam();
    const Bytes normal = test::kindSource({c.kind, Direction::Engrout}, c.counts, 17);
    const Bytes grouted = test::convertBytes(c.kind, Direction::Engrout, normal);
    ASSERT_GT(grouted.size(), 1078u + 40u);
    const Bytes back = test::convertBytes(c.kind, Direction::Degrout, grouted);
    ASSERT_EQ(back.size(), normal.size());
    Bytes noisy = grouted;
    std::uint32_t state = 2024;
    for (std::size_t i = 1078; i < noisy.size(); ++i) {
        state = state * 1103515245u + 12345u;
        noisy[i] = static_cast<std::uint8_t>(state >> 16);
    }
    const Bytes noisyBack = test::convertBytes(c.kind, Direction::Degrout, noisy);
    ASSERT_EQ(noisyBack.size(), normal.size());
    for (std::size_t bufferSize = 1; bufferSize <= 200; ++bufferSize) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
        ASSERT_EQ(test::convertBytes(c.kind, Direction::Engrout, normal, bufferSize), grouted);
        ASSERT_EQ(test::convertBytes(c.kind, Direction::Degrout, grouted, bufferSize), back);
        ASSERT_EQ(test::convertBytes(c.kind, Direction::Degrout, noisy, bufferSize), noisyBack);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, EveryBufferSize,
    ::testing::Values(
        SweepCase{
            "UnmaskedTiles16ThreeColumns", GraphicsKind::UnmaskedTiles16, {3, 2}},     // 51 + 1 pad
        SweepCase{"UnmaskedTiles16OneColumn", GraphicsKind::UnmaskedTiles16, {1, 1}},  // 17 + 3 pad
        SweepCase{"UnmaskedTiles8", GraphicsKind::UnmaskedTiles8, {1, 3}},
        SweepCase{"MaskedTiles16ThreeColumns", GraphicsKind::MaskedTiles16, {3, 2}},
        SweepCase{"MaskedTiles16OneColumn", GraphicsKind::MaskedTiles16, {1, 1}},
        SweepCase{"MaskedTiles8", GraphicsKind::MaskedTiles8, {1, 3}},
        SweepCase{"MaskedBitmapOddPanel", GraphicsKind::MaskedBitmap, {37, 12}},
        SweepCase{"SpriteSheet", GraphicsKind::SpriteSheet, {30, 12}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace seamwell
