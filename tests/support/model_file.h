// A plain in-memory model of what a file must hold after each operation, for
// checking BinaryFile against (the model tests and the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace seamwell::test {

struct ModelFile {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;

    // Writes at the position; a write past the end fills the gap with 0.
    void write(std::uint8_t value) {
        const auto at = static_cast<std::size_t>(position);
        if (bytes.size() <= at) bytes.resize(at + 1, 0);
        bytes[at] = value;
        ++position;
    }
    // Reads at the position; at or past the end gives 0 and does not move.
    std::uint8_t read() {
        const auto at = static_cast<std::size_t>(position);
        if (at >= bytes.size()) return 0;
        ++position;
        return bytes[at];
    }
    // `count` reads, little-endian: what readWord and readLong must give.
    std::uint32_t readValue(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(read()) << (8 * i);
        return value;
    }
};

}  // namespace seamwell::test
