// Inputs that hold every value of a pixel rule once, for tests that hold
// the rule's word and run forms against each other and against the rule.
#pragma once

#include <cstddef>
#include <vector>

namespace seamwell::test {

// The word forms take four normal bytes at a time and the vector forms
// sixteen: starting 0 to 15 units in puts every value into every lane of
// either, and the ends into the loop after it.
inline constexpr std::size_t kLaneShifts = 16;

// Every pair of bytes once, as two bytes side by side, the first of the pair
// first: 65536 pairs.
inline std::vector<unsigned char> everyBytePair() {
    std::vector<unsigned char> pairs;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            pairs.push_back(static_cast<unsigned char>(first));
            pairs.push_back(static_cast<unsigned char>(second));
        }
    }
    return pairs;
}

}  // namespace seamwell::test
