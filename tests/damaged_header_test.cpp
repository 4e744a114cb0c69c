// Extreme widths and heights that a damaged file's header may carry, for
// every kind in both directions. Each is either refused as too large for a
// BMP file or converted at once into the destination its geometry gives:
// a sheet with no whole column of tiles but an enormous height holds no
// pixel at all, and must not take the conversion through every empty row.
#include <climits>

#include <gtest/gtest.h>

#include "grout/frame.h"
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

// Destinations longer than this are left out: they are legitimate
// conversions, only too large to write in a test.
constexpr std::int64_t kLargestWritten = 1 << 20;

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
        if (test::fitsBmp(shape) && shape.length > kLargestWritten) continue;
        Bytes source = test::kindSource(c, test::sampleCounts(c.kind), 9);
        demo::putLong(source, 18, static_cast<std::uint32_t>(size.width));
        demo::putLong(source, 22, static_cast<std::uint32_t>(size.height));
        test::TestFolder folder;
        folder.write(test::sourceNameOf(c), source);
        ConvertOptions options;
        options.folder = folder.path();
        const std::string normal = test::normalNameOf(c.kind);
        const ConversionError error =
            convertPair(c.kind, c.direction, normal, "G" + normal, options);
        if (!test::fitsBmp(shape)) {
            EXPECT_EQ(error.fault, ConversionFault::TooLarge) << describeError(error);
            EXPECT_FALSE(folder.exists(test::destinationNameOf(c)));
            continue;
        }
        ASSERT_TRUE(error.ok()) << describeError(error);
        const Bytes made = folder.read(test::destinationNameOf(c));
        EXPECT_EQ(static_cast<std::int64_t>(made.size()), shape.length);
        EXPECT_EQ(demo::getLong(made, 18), static_cast<std::uint32_t>(shape.width));
        EXPECT_EQ(demo::getLong(made, 22), static_cast<std::uint32_t>(shape.height));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedHeader, ::testing::ValuesIn(test::convertibleKinds()),
                         [](const auto& row) { return test::caseName(row.param); });

}  // namespace
}  // namespace seamwell
