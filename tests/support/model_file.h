// A plain in-memory model of what a file must hold after each operation, and
// one random operation applied to a BinaryFile and the model alike, for
// checking the one against the other (the model tests and the fuzz target).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/binary_file.h"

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
    std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }
};

inline constexpr unsigned kOperationCount = 16;

// Applies operation `op % kOperationCount` to `file` and to `model`, taking
// the values it needs from `take(n)` (n bytes, little-endian), and compares
// what the file gives, its position and its length with the model. Returns
// what differed, or "" where nothing did. Every wider call is checked against
// the byte-at-a-time model it stands for. A span is at most the window's size
// except for one in eight (op / kOperationCount % 8 == 0), which grows it.
// A read-only `file` must get only the reading operations (readOnly).
template <class Take>
std::string applyOperation(BinaryFile& file, ModelFile& model, std::uint32_t op, Take take,
                           bool readOnly = false) {
    const unsigned which = op % kOperationCount;
    const bool mayGrow = op / kOperationCount % 8 == 0;
    auto spanCount = [&] {
        const std::size_t count = take(1) % 72;
        return mayGrow ? count : std::min(count, file.bufferSize());
    };
    if (readOnly && which < 7) return "";  // the writing operations come first
    switch (which) {
        case 0: {
            const auto value = static_cast<std::uint8_t>(take(1));
            file.writeByte(value);
            model.write(value);
            break;
        }
        case 1: {
            const std::uint32_t value = take(2);
            file.writeWord(value);
            for (int i = 0; i < 2; ++i) model.write(static_cast<std::uint8_t>(value >> (8 * i)));
            break;
        }
        case 2: {
            const std::uint32_t value = take(4);
            file.writeLong(value);
            for (int i = 0; i < 4; ++i) model.write(static_cast<std::uint8_t>(value >> (8 * i)));
            break;
        }
        case 3: {
            const std::uint64_t value = take(4) | std::uint64_t{take(4)} << 32;
            file.writeQuad(value);
            for (int i = 0; i < 8; ++i) model.write(static_cast<std::uint8_t>(value >> (8 * i)));
            break;
        }
        case 4: {
            const auto value = static_cast<std::uint8_t>(take(1));
            const auto count = static_cast<std::int64_t>(take(1) % 40);
            file.writeRepeated(value, count);
            for (std::int64_t i = 0; i < count; ++i) model.write(value);
            break;
        }
        case 5: {  // a span written whole
            const std::size_t count = spanCount();
            unsigned char* bytes = file.writeSpan(count);
            for (std::size_t i = 0; i < count; ++i) {
                bytes[i] = static_cast<unsigned char>(take(1));
                model.write(bytes[i]);
            }
            break;
        }
        case 6: {  // a span changed in place: an odd value keeps its byte
            const std::size_t count = spanCount();
            unsigned char* bytes = file.rewriteSpan(count);
            for (std::size_t i = 0; i < count; ++i) {
                const auto change = static_cast<std::uint8_t>(take(1));
                const auto at = static_cast<std::size_t>(model.position);
                const std::uint8_t held = at < model.bytes.size() ? model.bytes[at] : 0;
                if (bytes[i] != held) return "rewriteSpan differs from the model";
                if ((change & 1) == 0) bytes[i] = change;
                model.write(bytes[i]);
            }
            break;
        }
        case 7:  // back over bytes just handled, as the mask passes do
            model.position = std::max<std::int64_t>(0, model.position - take(1) % 40);
            file.seek(model.position);
            break;
        case 8:  // pass one byte
            file.seek(++model.position);
            break;
        case 9:  // anywhere, a little past the end included
            model.position = static_cast<std::int64_t>(take(2) % (model.bytes.size() + 9));
            file.seek(model.position);
            break;
        case 10:
            if (file.readByte() != model.read()) return "readByte differs from the model";
            break;
        case 11:
            if (file.readWord() != model.readValue(2)) return "readWord differs from the model";
            break;
        case 12:
            if (static_cast<std::uint32_t>(file.readLong()) != model.readValue(4))
                return "readLong differs from the model";
            break;
        case 13: {
            const auto count = static_cast<std::int64_t>(take(1) % 40);
            file.skip(count);
            for (std::int64_t i = 0; i < count; ++i) model.read();
            break;
        }
        case 14: {
            const std::size_t count = spanCount();
            const unsigned char* bytes = file.readSpan(count);
            for (std::size_t i = 0; i < count; ++i)
                if (bytes[i] != model.read()) return "readSpan differs from the model";
            break;
        }
        default:  // near the end: a span or a read from here may end inside, at or past it
            model.position = std::max<std::int64_t>(0, model.size() - take(1) % 48);
            file.seek(model.position);
            break;
    }
    if (file.position() != model.position) return "position differs from the model";
    if (file.length() != model.size()) return "length differs from the model";
    return "";
}

}  // namespace seamwell::test
