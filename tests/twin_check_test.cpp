// Comparing a pair's content where its dates cannot be trusted: a pair as a
// conversion left it matches in either direction, a file saved since does
// not, and a source that cannot be converted tells nothing. No file of the
// pair is touched and no temporary file stays.
#include "convert/twin_check.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::TestFolder;

std::uint8_t stripes(std::int32_t x, std::int32_t) {
    return static_cast<std::uint8_t>(x % 16);
}

std::uint8_t dots(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>((x * y) % 16);
}

TEST(TwinCheck, TellsAPairInStepFromOneSavedSince) {
    const Bytes normal = test::normalBmp(64, 32, stripes);
    const Bytes grouted =
        test::convertBytes(GraphicsKind::UnmaskedTiles16, Direction::Engrout, normal);
    const Bytes repainted = test::normalBmp(64, 32, dots);
    const Bytes degrouted =
        test::convertBytes(GraphicsKind::UnmaskedTiles16, Direction::Degrout, grouted);
    const Bytes notABitmap(200, 7);
    struct Row {
        const char* name;
        Bytes normal, grouted;
        TwinsContent verdict;
    } rows[] = {
        {"Engrouted", normal, grouted, TwinsContent::Match},
        {"Degrouted", degrouted, grouted, TwinsContent::Match},
        {"NormalSavedSince", repainted, grouted, TwinsContent::Differ},
        {"NeitherReadable", notABitmap, notABitmap, TwinsContent::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder folder;
        folder.write("1TIL0000.BMP", row.normal);
        folder.write("G1TIL0000.BMP", row.grouted);
        const PairPaths paths = pairPaths(folder.path(), "1TIL0000.BMP", "G1TIL0000.BMP");
        EXPECT_EQ(
            compareTwins(GraphicsKind::UnmaskedTiles16, paths, pairStatesNow(paths), folder.path()),
            row.verdict);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"1TIL0000.BMP", "G1TIL0000.BMP"}));
        EXPECT_EQ(folder.read("1TIL0000.BMP"), row.normal);
        EXPECT_EQ(folder.read("G1TIL0000.BMP"), row.grouted);
    }
}

}  // namespace
}  // namespace seamwell
