// Timing for the benchmark: several sides measured in turn within one run, so
// that a slow moment of a shared machine falls on every side alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace seamwell::bench {

// One thing to time. `prepare` runs before every timed `run` and is not timed:
// it puts the files back into the state the run needs, so that no run finds
// the work already done.
struct Side {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> run;
};

struct Rounds {
    int warmups = 1;
    int repetitions = 7;
};

// Runs every side `warmups` times untimed, then `repetitions` rounds in which
// each side runs once, the order rotating from round to round. Returns each
// side's median wall-clock time in seconds, in the order given.
std::vector<double> medianSeconds(const std::vector<Side>& sides, const Rounds& rounds);

// Monotonic wall-clock seconds.
double nowSeconds();

double median(std::vector<double> values);

}  // namespace seamwell::bench
