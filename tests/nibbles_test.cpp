/*
 * Checks packing of index pairs into bytes, and expansion of bytes into pairs, against the rule
 * worked out one element at a time. Both tests repeat their input from successive starting
 * offsets, so a value also meets the code at other positions in the run.
 */
#include "grout/nibbles.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "every_value.h"

namespace seamwell {
namespace {

using Bytes = std::vector<unsigned char>;

using test::kLaneShifts;

TEST(PackRule, WordAndRunFormsAgreeOnEveryPairInEveryLane) {
    const Bytes pairs = test::everyBytePair();  // every pair of indexes
    const std::size_t count = pairs.size() / 2;
    for (std::size_t shift = 0; shift < kLaneShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " pairs in");
        // Skipping pairs at the front shortens the run, which keeps reads inside `pairs`; offsets
        // of 2 * shift bytes keep left and right in step.
        const std::size_t n = count - shift;
        Bytes word(n);
        Bytes run(n);
        packInMemory(pairs.data() + 2 * shift, word.data(), n);
        packRun(pairs.data() + 2 * shift, run.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = pairs[2 * (shift + i)];
            // High bits are kept in the input on purpose: 0x12 and 0x34 must pack to 0x24.
            const unsigned right = pairs[2 * (shift + i) + 1];
            // The rule itself: the low four bits of each, the left one high.
            const auto expected = static_cast<unsigned char>((left & 0x0Fu) << 4 | (right & 0x0Fu));
            ASSERT_EQ(word[i], expected) << "pair " << left << ", " << right;
            ASSERT_EQ(run[i], expected) << "pair " << left << ", " << right;
        }
    }
}

TEST(ExpandRule, WordFormGivesEveryByteItsTwoIndexesInEveryLane) {
    Bytes normal;
    // The counter is wider than a byte, since an unsigned char would wrap at 255 and never end the
    // loop.
    for (unsigned byte = 0; byte < 256; ++byte) normal.push_back(static_cast<unsigned char>(byte));
    for (std::size_t shift = 0; shift < kLaneShifts; ++shift) {
        SCOPED_TRACE(::testing::Message() << "starting " << shift << " bytes in");
        const std::size_t n = normal.size() - shift;
        Bytes grouted(2 * n);
        expandInMemory(normal.data() + shift, grouted.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned byte = normal[shift + i];
            // High half first: 0xA7 gives 10, then 7.
            ASSERT_EQ(grouted[2 * i], byte >> 4) << "byte " << byte;
            ASSERT_EQ(grouted[2 * i + 1], byte & 0x0Fu) << "byte " << byte;
        }
    }
}

}  // namespace
}  // namespace seamwell
