// Arbitrary sequences of writes, seeks, reads and length queries on one
// BinaryFile, checked at every step against a plain in-memory model and, at
// the end, against what the file holds on disk.
//
// Input: byte 0 picks the buffer size; then each operation is one byte, its
// low three bits the operation, followed by the operation's own bytes; the
// reading operation 6 gives three of its other values to readInPlace,
// rewriteInPlace and keepInWindow, and the long write gives half of its
// values to writeQuad.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model_file.h"
#include "platform/binary_file.h"

namespace {

using seamwell::BinaryFile;
using seamwell::fuzz::broken;
using seamwell::fuzz::Bytes;

constexpr std::size_t kBufferSizes[] = {1, 2, 3, 4, 5, 7, 16, 61, 64, 255, 256, 4096};
constexpr std::int64_t kMaxPosition = 1 << 16;  // keeps files small

using Model = seamwell::test::ModelFile;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;
    bool more() const { return next < size; }
    std::uint32_t take(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            if (next < size) value |= static_cast<std::uint32_t>(data[next++]) << (8 * i);
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 14) return 0;
    Input in{data, size};
    const std::size_t bufferSize = kBufferSizes[in.take(1) % std::size(kBufferSizes)];
    const std::string path = seamwell::fuzz::scratchFolder() + "/file";
    BinaryFile file = BinaryFile::createForWrite(path, bufferSize);
    if (!file.isOpen()) broken("cannot create the file");
    Model model;
    while (in.more()) {
        const std::uint32_t op = in.take(1);
        switch (op & 7) {
            case 0:
                model.write(static_cast<std::uint8_t>(in.take(1)));
                file.writeByte(model.bytes[static_cast<std::size_t>(model.position - 1)]);
                break;
            case 1: {
                const std::uint32_t value = in.take(2);
                file.writeWord(value);
                model.write(static_cast<std::uint8_t>(value));
                model.write(static_cast<std::uint8_t>(value >> 8));
                break;
            }
            case 2: {
                const int width = (op & 8) != 0 ? 8 : 4;
                std::uint64_t value = in.take(4);
                if (width == 8) {
                    value |= std::uint64_t{in.take(4)} << 32;
                    file.writeQuad(value);
                } else {
                    file.writeLong(static_cast<std::uint32_t>(value));
                }
                for (int i = 0; i < width; ++i)
                    model.write(static_cast<std::uint8_t>(value >> (8 * i)));
                break;
            }
            case 3:  // back over bytes just handled, as the mask passes do
                model.position = std::max<std::int64_t>(0, model.position - (op >> 3));
                file.seek(model.position);
                break;
            case 4:  // pass one byte
                if (model.position < kMaxPosition) ++model.position;
                file.seek(model.position);
                break;
            case 5: {  // anywhere, a little past the end included
                const auto extent = static_cast<std::uint32_t>(model.bytes.size()) + 9;
                model.position = static_cast<std::int64_t>(in.take(2) % extent);
                file.seek(model.position);
                break;
            }
            case 6:
                if ((op >> 3 & 3) == 1) {
                    // Up to 35 bytes where they lie, or by the byte calls
                    // where no pointer comes, as the packs take them.
                    const std::int64_t count = (op >> 5) * 5;
                    const std::int64_t start = model.position;
                    const unsigned char* bytes = file.readInPlace(count);
                    if (bytes != nullptr &&
                        start + count > static_cast<std::int64_t>(model.bytes.size()))
                        broken("readInPlace gave bytes the file does not hold");
                    if (bytes == nullptr && file.position() != start)
                        broken("readInPlace moved without giving a pointer");
                    for (std::int64_t i = 0; i < count; ++i) {
                        const std::uint8_t got = bytes != nullptr ? bytes[i] : file.readByte();
                        if (got != model.read()) broken("readInPlace differs from the model");
                    }
                } else if ((op >> 3 & 3) == 2) {
                    // Up to seven bytes changed in place, or by the byte calls
                    // where no pointer comes; an odd input byte keeps its byte.
                    const std::int64_t count = op >> 5;
                    const std::int64_t start = model.position;
                    unsigned char* bytes = file.rewriteInPlace(count);
                    if (bytes != nullptr &&
                        start + count > static_cast<std::int64_t>(model.bytes.size()))
                        broken("rewriteInPlace gave bytes the file does not hold");
                    if (bytes == nullptr && file.position() != start)
                        broken("rewriteInPlace moved without giving a pointer");
                    for (std::int64_t i = 0; i < count; ++i) {
                        const auto change = static_cast<std::uint8_t>(in.take(1));
                        const bool keep = (change & 1) != 0;
                        if (bytes != nullptr) {
                            const auto at = static_cast<std::size_t>(start + i);
                            if (bytes[i] != model.bytes[at])
                                broken("rewriteInPlace bytes differ from the model");
                            if (!keep) bytes[i] = change;
                        } else if (keep) {
                            file.seek(file.position() + 1);
                        } else {
                            file.writeByte(change);
                        }
                        if (keep)
                            ++model.position;
                        else
                            model.write(change);
                    }
                } else if ((op >> 3 & 3) == 3) {
                    file.keepInWindow((op >> 5) * 9);
                } else if (file.readByte() != model.read()) {
                    broken("readByte differs from the model");
                }
                break;
            default: {
                std::uint32_t expected = 0;
                for (int i = 0; i < 4; ++i)
                    expected |= static_cast<std::uint32_t>(model.read()) << (8 * i);
                if (static_cast<std::uint32_t>(file.readLong()) != expected)
                    broken("readLong differs from the model");
                if ((op & 8) != 0 && file.length() != static_cast<std::int64_t>(model.bytes.size()))
                    broken("length differs from the model");
                break;
            }
        }
        if (file.position() != model.position) broken("position differs from the model");
        if (model.position > kMaxPosition) break;
    }
    if (file.length() != static_cast<std::int64_t>(model.bytes.size()))
        broken("length differs from the model");
    if (!file.close()) broken("close failed");
    bool exists = false;
    if (seamwell::fuzz::readBytes(path, exists) != model.bytes)
        broken("the file on disk differs from the model");
    return 0;
}
