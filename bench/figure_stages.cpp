/*
 * Times the pixel conversion of each kind without headers or syncing, and compares the cost per
 * destination byte with that of the first pair. For each direction, all kinds are timed together,
 * then each stage runs once more with the engine's pwrite replaced by a counting one. Those counts
 * show whether the buffering writes more often, or more bytes, than the output needs. All runs
 * share one scratch file, removed before each.
 */
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "grout/layout.h"
#include "platform/binary_file.h"
#include "platform/system_calls.h"
#include "timing.h"

namespace seamwell::bench {
namespace {

struct WriteCount {
    long calls = 0;
    std::int64_t bytes = 0;
};
// Kept at file scope because a function with pwrite's signature has no parameter through which to
// reach a counter.
WriteCount writeCount;

ssize_t countingPwrite(int fd, const void* data, size_t count, off_t offset) {
    // Counted before the call and by the size asked for, so a failed or short write counts in full
    // and its retry counts again.
    ++writeCount.calls;
    writeCount.bytes += static_cast<std::int64_t>(count);
    return ::pwrite(fd, data, count, offset);
}

// The pwrite calls the engine makes while `work` runs, through its system-call seam.
WriteCount countWrites(const std::function<void()>& work) {
    // A copy of the whole table, put back after the work so that later conversions reach the real
    // pwrite. The counters are cleared for each call, so results do not add up across kinds.
    const SystemCalls saved = systemCalls();
    systemCalls().pwrite = countingPwrite;
    writeCount = {};
    work();
    systemCalls() = saved;
    return writeCount;
}

// The pixel stage alone, through the buffered files, without the frame: the
// part of a conversion that differs from kind to kind.
void runStage(const LargePair& pair, Direction direction, const std::string& scratch) {
    const KindInfo& info = kindInfo(pair.kind);
    const bool engrouting = direction == Direction::Engrout;
    BinaryFile source = BinaryFile::openForRead(sourceOf(pair, direction));
    BinaryFile destination = BinaryFile::createForWrite(scratch);
    // Each file starts at its own version's pixel offset, which swaps with the direction. The
    // header area of the scratch file is never filled in, so it is not a usable picture.
    source.seek(engrouting ? kNormalPixelOffset : kGroutedPixelOffset);
    destination.seek(engrouting ? kGroutedPixelOffset : kNormalPixelOffset);
    (engrouting ? info.engroutPixels : info.degroutPixels)(source, destination, pair.counts);
    // Closing belongs to the measured work, and a failed close ends the benchmark rather than
    // yielding a time for incomplete output.
    if (!destination.close() || !source.close()) {
        std::fprintf(stderr, "seamwell-bench: the %s stage of %s failed\n",
                     directionName(direction), kindName(pair.kind));
        std::exit(2);
    }
}

}  // namespace

void figureMaskedAgainstUnmasked(const std::vector<LargePair>& pairs, const Options& options,
                                 const std::string& work) {
    heading("2. Time per destination byte, each kind against UnmaskedTiles16 (goal: at most 1.5x)",
            "kind and direction                    this kind   UnmaskedTiles16     ratio");
    note(
        "the pixel stage alone through the buffered files (no fsync, which costs every kind "
        "alike)");
    const std::string scratch = join(work, "stage-output");
    for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
        std::vector<Side> sides;
        // The closures hold references to elements of pairs and to scratch, both of which outlive
        // the timing call.
        for (const LargePair& pair : pairs)
            sides.push_back(
                {.name = kindName(pair.kind),
                 .prepare = [&] { removeFile(scratch); },
                 .run = [&pair, direction, &scratch] { runStage(pair, direction, scratch); }});
        const std::vector<double> t = medianSeconds(sides, options.rounds);
        std::vector<double> perByte;
        // Kinds and directions produce different amounts of output, so raw times cannot be
        // compared. For example, 0.02 s for 40,000,000 bytes prints as 0.500 ns/B.
        for (std::size_t k = 0; k < pairs.size(); ++k)
            perByte.push_back(t[k] /
                              static_cast<double>(destinationPixelBytes(pairs[k], direction)));
        // Relies on the caller passing a non-empty list with that kind first; its own row
        // therefore has a ratio of exactly 1.
        const double reference = perByte[0];  // the table's first row, UnmaskedTiles16
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, "%.3f ns/B", perByte[k] * 1e9);
            std::snprintf(b, sizeof b, "%.3f ns/B", reference * 1e9);
            const double ratio = perByte[k] / reference;
            const bool masked = kindInfo(pairs[k].kind).reservedEntry16 == kMaskColour;
            row(std::string(kindName(pairs[k].kind)) + " " + directionName(direction), a, b, ratio,
                masked ? "<= 1.5x" : "", ratio <= 1.5);
        }
        // A seek that wrote the buffer out would show here as many more writes
        // than one per 64 KiB of destination, and more bytes than it holds.
        note("system writes per 64 KiB of destination / bytes written per destination byte:");
        std::string writes;
        for (const LargePair& pair : pairs) {
            removeFile(scratch);
            // A separate run from the timed ones, so counting adds nothing to the times above.
            const WriteCount count = countWrites([&] { runStage(pair, direction, scratch); });
            const auto bytes = static_cast<double>(destinationPixelBytes(pair, direction));
            char text[64];
            // With 10 MiB of destination and 160 calls, 160 * 65536 / 10485760 prints 1.00;
            // writing 10 MiB in total makes the second number 1.00 as well.
            std::snprintf(text, sizeof text, "%s %.2f / %.2f", kindName(pair.kind),
                          static_cast<double>(count.calls) * 65536.0 / bytes,
                          static_cast<double>(count.bytes) / bytes);
            writes += (writes.empty() ? "  " : ", ") + std::string(text);
        }
        note(writes);
    }
    removeFile(scratch);
}

}  // namespace seamwell::bench
