/*
 * Measures figure 1: for each large pair and direction, the median time of a full conversion
 * against that of a plain safe write of as many bytes. Both sides read the same source and replace
 * the same destination, so they differ in the conversion's own work. The goal depends on where the
 * first pair's folder lies, stricter on tmpfs than elsewhere.
 */
#include "bench_support.h"

#include "timing.h"

namespace seamwell::bench {

void figureConversions(const std::vector<LargePair>& pairs, const Options& options) {
    // In memory the fsyncs cost nothing and the conversion's own work shows
    // most: there it must stay closer to the plain write.
    const bool inMemory =
        pairs.empty() || fileSystemName(pairs[0].folder[0]).rfind("tmpfs", 0) == 0;
    // The number decides and the text is only printed, so change goal, goalText and the headings
    // together. With no pairs the in-memory goal is taken, without touching pairs[0], and no rows
    // follow.
    const double goal = inMemory ? 1.5 : 2.0;
    const char* goalText = inMemory ? "<= 1.5x" : "<= 2x";
    heading(inMemory ? "1. Conversion against a safe write of the same number of bytes (goal: at "
                       "most 1.5x in memory)"
                     : "1. Conversion against a safe write of the same number of bytes (goal: at "
                       "most 2x on a disk)",
            "kind and direction, destination size   conversion      safe write     ratio");
    note("safe write: read the source, write the destination's length to a new file, fsync it,");
    note("rename it over the destination, fsync the folder; the conversion does all of that too");
    for (const LargePair& pair : pairs) {
        for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
            const std::string source = sourceOf(pair, direction);
            const std::string destination = destinationOf(pair, direction);
            const std::int64_t length = destinationFileBytes(pair, direction);
            const std::vector<double> t =
                medianSeconds({{.name = "conversion",
                                .prepare = {},
                                .run = [&] { convertLarge(pair, direction); }},
                               {.name = "safe write",
                                .prepare = {},
                                .run = [&] { writeSafely(source, destination, length); }}},
                              options.rounds);
            // The times come in the order of the sides above. A conversion of 30 ms against a
            // write of 20 ms gives 1.5, which still meets the goal in memory.
            const double ratio = t[0] / t[1];
            row(std::string(kindName(pair.kind)) + " " + directionName(direction) + ", " +
                    megabytes(length),
                milliseconds(t[0]), milliseconds(t[1]), ratio, goalText, ratio <= goal);
        }
    }
}

}  // namespace seamwell::bench
