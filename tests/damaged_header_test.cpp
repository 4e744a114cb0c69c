// Extreme widths and heights that a damaged file's header may carry, for
// every kind in both directions, over a small file. Each is refused at once,
// without a file left behind: as too large for a BMP file, as holding no
// pixel to convert (a sheet with no whole column of tiles but an enormous
// height), or as shorter than its header says.
#include <climits>

#include <gtest/gtest.h>

#include "convert/frame.h"
#include "grout/layout.h"
#include "kind_fixture.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::KindDirection;

struct ExtremeSize {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

constexpr ExtremeSize kExtremeSizes[] = {
    {"NoWidthTallest", 0, INT32_MAX},
    {"OnePixelWideTallest", 1, INT32_MAX},
    {"NarrowerThanATileTallest", 15, INT32_MAX},
    {"WidestNoHeight", INT32_MAX, 0},
    {"WidestOneRow", INT32_MAX, 1},
    {"WidestTallest", INT32_MAX, INT32_MAX},
    {"TallestHalf", 2, INT32_MAX / 2},
};

class DamagedHeader : public ::testing::TestWithParam<KindDirection> {};

TEST_P(DamagedHeader, IsRefusedOrConvertedToItsGeometry) {
    const KindDirection c = GetParam();
    for (const ExtremeSize& size : kExtremeSizes) {
        SCOPED_TRACE(size.name);
        const test::DestinationShape shape = test::destinationShape(c, size.width, size.height);
        Bytes source = test::kindSource(c, test::sampleCounts(c.kind), 9);
        demo::putLong(source, 18, static_cast<std::uint32_t>(size.width));
        demo::putLong(source, 22, static_cast<std::uint32_t>(size.height));
        test::TestFolder folder;
        folder.write(test::sourceNameOf(c), source);
        ConvertOptions options;
        options.folder = folder.path();
        const std::string normal = test::normalNameOf(c.kind);
        const ConversionResult result =
            convertNamedPair(c.kind, c.direction, normal, "G" + normal, options);
        const ConversionFault expected =
            !test::fitsBmp(shape) ? ConversionFault::TooLarge
            : shape.length ==
                    (c.direction == Direction::Engrout ? kGroutedPixelOffset : kNormalPixelOffset)
                ? ConversionFault::NothingToConvert
                : ConversionFault::Truncated;
        EXPECT_EQ(result.error.fault, expected) << describeError(result.error);
        EXPECT_EQ(folder.names(), std::vector<std::string>{test::sourceNameOf(c)});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedHeader, ::testing::ValuesIn(test::convertibleKinds()),
                         [](const auto& row) { return test::caseName(row.param); });

}  // namespace
}  // namespace seamwell
