// A pair whose source is newer than its destination, as a sync pass finds it,
// in a fresh folder of its own: the source dated kNewDate, the old
// destination (where there is one) kOldDate.
#pragma once

#include <cstdint>
#include <string>

#include "convert/frame.h"
#include "kind_fixture.h"
#include "pair_state.h"
#include "test_folder.h"

namespace seamwell::test {

inline constexpr std::int64_t kOldDate = 1600000000;
inline constexpr std::int64_t kNewDate = 1700000000;

struct StalePair {
    KindDirection c;
    TestFolder folder;
    std::string source = sourceNameOf(c);
    std::string destination = destinationNameOf(c);
    PairSnapshot written;  // the pair as `write` left it

    // A 64x32 sheet of 16x16 tiles over an older grouted twin of one tile.
    StalePair();
    // An empty folder, for the caller to `write`.
    explicit StalePair(KindDirection kind) : c(kind) {}
    StalePair(KindDirection kind, const Bytes& sourceBytes,
              const Bytes& oldDestination = {'o', 'l', 'd'})
        : c(kind) {
        write(sourceBytes, oldDestination);
    }

    // Writes the source and, unless it is empty, the old destination.
    void write(const Bytes& sourceBytes, const Bytes& oldDestination);
    // The kind's source of `counts`, over other content of the destination's
    // own format or over no destination.
    void write(Counts counts, bool withOldDestination);

    // Converts the pair in its folder with `options` (their folder is set).
    ConversionResult convert(ConvertOptions options = {}) const;
    std::string line(const ConversionResult& conversion) const;
    std::string failedLine(const std::string& reason) const;
    // A file as the reason in the pair's line names it: the file the line
    // names already is "it".
    std::string named(const std::string& file) const {
        return file == normalNameOf(c.kind) ? "it" : file;
    }
    PairSnapshot snapshot() const { return snapshotPair(folder.path(), source, destination); }
    // Records a test failure where either file is no longer as written or
    // something else was left in the folder.
    void expectUntouched() const;
};

}  // namespace seamwell::test
