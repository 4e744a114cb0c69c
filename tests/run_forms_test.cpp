// The run forms that take a masked bitmap's rows and an 8x8 tile: every value
// through every lane of a 16-byte block and through the word and byte loops
// that finish a run.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "grout/mask.h"
#include "grout/nibbles.h"

namespace seamwell {
namespace {

using Bytes = std::vector<unsigned char>;

// A run starting 0 to 15 units in puts every value into every lane of a
// 16-unit block, and leaves every length of rest (0 to 15 units) once.
constexpr std::size_t kBlockShifts = 16;

TEST(ExpandRule, RunFormGivesEveryByteItsTwoIndexesInEveryLane) {
    Bytes normal;
    for (int round = 0; round < 2; ++round)
        for (unsigned byte = 0; byte < 256; ++byte)
            normal.push_back(static_cast<unsigned char>(byte));
    for (std::size_t shift = 0; shift < kBlockShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " bytes in");
        const std::size_t n = normal.size() - shift;
        Bytes grouted(2 * n);
        expandRun(normal.data() + shift, grouted.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned byte = normal[shift + i];
            ASSERT_EQ(grouted[2 * i], byte >> 4) << "byte " << byte;
            ASSERT_EQ(grouted[2 * i + 1], byte & 0x0Fu) << "byte " << byte;
        }
    }
}

TEST(MaskRule, MergingRunFormMasksEveryPixelOfEveryPictureAndMaskByteInEveryLane) {
    Bytes picture;
    Bytes mask;
    for (unsigned colours = 0; colours < 256; ++colours) {
        for (unsigned masks = 0; masks < 256; ++masks) {
            picture.push_back(static_cast<unsigned char>(colours));
            mask.push_back(static_cast<unsigned char>(masks));
        }
    }
    for (std::size_t shift = 0; shift < kBlockShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " bytes in");
        const std::size_t n = picture.size() - shift;
        Bytes pixels(2 * n);
        expandInMemory(picture.data() + shift, pixels.data(), n);
        mergeMaskRun(mask.data() + shift, pixels.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned colours = picture[shift + i];
            const unsigned masks = mask[shift + i];
            const unsigned left = (masks >> 4) != 0 ? kMaskIndex : colours >> 4;
            const unsigned right = (masks & 0x0Fu) != 0 ? kMaskIndex : colours & 0x0Fu;
            ASSERT_EQ(pixels[2 * i], left) << "picture " << colours << ", mask " << masks;
            ASSERT_EQ(pixels[2 * i + 1], right) << "picture " << colours << ", mask " << masks;
        }
    }
}

}  // namespace
}  // namespace seamwell
