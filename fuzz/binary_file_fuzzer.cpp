// Arbitrary sequences of writes, seeks, reads and length queries on one
// BinaryFile, checked at every step against a plain in-memory model and, at
// the end, against what the file holds on disk.
//
// Input: byte 0 picks the buffer size; then each operation is one byte, which
// picks it as the model tests' random operations do, followed by the
// operation's own bytes.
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
        const std::string differs = seamwell::test::applyOperation(
            file, model, in.take(1), [&in](int n) { return in.take(n); });
        if (!differs.empty()) broken(differs.c_str());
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
