/*
 * Checks the merging and splitting of 4-bit masks by running a word form and a run form over the
 * same bytes and comparing both with an expectation worked out one pixel at a time. Merging turns
 * a picture byte and a mask byte into two one-byte indexes, while splitting turns two indexes back
 * into one mask byte. Each test repeats its sweep from successive starting offsets, so a given
 * value does not always fall at the same place in a multi-byte step.
 */
#include "grout/mask.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "every_value.h"

namespace seamwell {
namespace {

using Bytes = std::vector<unsigned char>;

using test::kLaneShifts;

// Every picture byte with every mask byte once: the picture in `picture`,
// its mask at the same place in `mask`.
struct PictureAndMask {
    Bytes picture;
    Bytes mask;
};

PictureAndMask everyPictureAndMask() {
    const Bytes pairs = test::everyBytePair();
    PictureAndMask all;
    // Pairs arrive flat, picture byte first, so the step is 2 and both vectors end up the same
    // length.
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        all.picture.push_back(pairs[i]);
        all.mask.push_back(pairs[i + 1]);
    }
    return all;
}

// One pixel of the rule: masked where its mask nibble is not 0.
unsigned char mergedPixel(unsigned colour, unsigned maskNibble) {
    return maskNibble != 0 ? kMaskIndex : static_cast<unsigned char>(colour);
}

TEST(MaskRule, MergingWordAndRunFormsAgreeOnEveryPictureAndMaskByteInEveryLane) {
    const PictureAndMask all = everyPictureAndMask();
    for (std::size_t shift = 0; shift < kLaneShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " bytes in");
        // Dropping leading bytes moves every later value down by `shift` places and also varies
        // the length left over at the end.
        const std::size_t n = all.picture.size() - shift;
        Bytes word(2 * n);
        expandInMemory(all.picture.data() + shift, word.data(), n);
        // Merging works in place on the indexes just expanded, so it has to come second.
        mergeMaskInMemory(all.mask.data() + shift, word.data(), n);
        Bytes run(2 * n);
        expandMaskedRun(all.picture.data() + shift, all.mask.data() + shift, run.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned colours = all.picture[shift + i];
            const unsigned masks = all.mask[shift + i];
            // The high nibble is the left pixel: picture 0x3A with mask 0x0F gives 3, then
            // kMaskIndex.
            const unsigned char left = mergedPixel(colours >> 4, masks >> 4);
            const unsigned char right = mergedPixel(colours & 0x0Fu, masks & 0x0Fu);
            ASSERT_EQ(word[2 * i], left) << "picture " << colours << ", mask " << masks;
            ASSERT_EQ(word[2 * i + 1], right) << "picture " << colours << ", mask " << masks;
            ASSERT_EQ(run[2 * i], left) << "picture " << colours << ", mask " << masks;
            ASSERT_EQ(run[2 * i + 1], right) << "picture " << colours << ", mask " << masks;
        }
    }
}

TEST(MaskRule, SplittingWordAndRunFormsAgreeOnEveryPairOfIndexesInEveryLane) {
    const Bytes indexes = test::everyBytePair();
    const std::size_t count = indexes.size() / 2;
    for (std::size_t shift = 0; shift < kLaneShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " pairs in");
        const std::size_t n = count - shift;
        Bytes word(n);
        Bytes run(n);
        // The offset is doubled to skip whole pairs; an odd one would swap left and right.
        splitMaskInMemory(indexes.data() + 2 * shift, word.data(), n);
        splitMaskRun(indexes.data() + 2 * shift, run.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = indexes[2 * (shift + i)];
            const unsigned right = indexes[2 * (shift + i) + 1];
            // An index above 15 is masked; masks are written as 0 and 15 only.
            const auto expected =
                static_cast<unsigned char>((left > 15 ? 0xF0u : 0u) | (right > 15 ? 0x0Fu : 0u));
            // Indexes 15 and 16 sit on either side of the limit and give 0x0F.
            ASSERT_EQ(word[i], expected) << "indexes " << left << ", " << right;
            ASSERT_EQ(run[i], expected) << "indexes " << left << ", " << right;
        }
    }
}

}  // namespace
}  // namespace seamwell
