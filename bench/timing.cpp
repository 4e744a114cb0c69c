/*
 * Times each side as the difference of two monotonic clock readings around its run, and reduces
 * the samples gathered per side to a median.
 */
#include "timing.h"

#include <algorithm>
#include <ctime>

namespace seamwell::bench {

double nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sorts its own copy, so the caller's order stays; no values give 0, as with zero repetitions.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> medianSeconds(const std::vector<Side>& sides, const Rounds& rounds) {
    auto once = [](const Side& side) {
        if (side.prepare) side.prepare();
        const double start = nowSeconds();
        side.run();
        return nowSeconds() - start;
    };
    // Warm-ups call prepare too; only their times are dropped.
    for (int i = 0; i < rounds.warmups; ++i)
        for (const Side& side : sides) once(side);
    std::vector<std::vector<double>> samples(sides.size());
    for (int round = 0; round < rounds.repetitions; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            // With three sides, round 1 runs 1, 2, 0; storing by side index keeps results in the
            // given order.
            const std::size_t which = (k + static_cast<std::size_t>(round)) % sides.size();
            samples[which].push_back(once(sides[which]));
        }
    }
    std::vector<double> medians;
    for (auto& s : samples) medians.push_back(median(s));
    return medians;
}

}  // namespace seamwell::bench
