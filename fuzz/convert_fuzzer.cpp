// Arbitrary bytes as the source of every kind, in both directions.
//
// Input: byte 0 picks the direction (bit 0) and the kind (the rest, modulo
// the number of kinds); byte 1 picks the buffer size (bits 0-2), whether an
// older destination is already there (bit 7) and whether that destination is
// a real twin, whose palette a re-sorted grouted source is mapped back to
// (bit 6); the remaining bytes are the source file, in any BMP layout the
// reader takes (header variants, cut palettes, top-down rows, RLE8, RLE4).
// Kinds whose pixel stages are not built are passed over.
//
// Invariants: no crash and no sanitizer report; the source is never changed;
// a refused source leaves the old destination as it was (or none); an
// accepted one gives a destination whose length, size field, width, height
// and bit depth are what the kind table's geometry says, with the source's
// date, and the same bytes whatever the buffer size; one read by its colours
// over a real twin (a rebuilt palette mapped back, a truecolour source) keeps
// the twin's 16 colours; no temporary file is ever left behind.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "convert/frame.h"
#include "fuzz_support.h"
#include "grout/layout.h"
#include "kind_fixture.h"

namespace {

using namespace seamwell;
using fuzz::broken;
using fuzz::Bytes;

// Geometries that would give more than this are only checked, not written:
// the fuzzer should spend its time on headers and pixels, not on zeros. A
// buffer of a few bytes costs a system call every few bytes, so it gets less.
constexpr std::int64_t kMaxWrittenDestination = 256 << 10;
constexpr std::int64_t kMaxWrittenWithSmallBuffer = 16 << 10;
constexpr std::size_t kSmallBuffer = 64;
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kBufferSizes[] = {BinaryFile::kDefaultBufferSize, 1, 2, 3, 7, 61, 64, 1000};

const char* const kNormalName = "N.BMP";
const char* const kGroutedName = "GN.BMP";

std::int64_t modifiedSeconds(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_mtim.tv_sec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    const Direction direction = (data[0] & 1) == 0 ? Direction::Engrout : Direction::Degrout;
    const KindInfo& info = kKinds[(data[0] >> 1) % kKindCount];
    if (info.engroutPixels == nullptr || info.degroutPixels == nullptr) return 0;
    const std::size_t bufferSize = kBufferSizes[data[1] & 7];
    const bool withOldDestination = (data[1] & 0x80) != 0;
    const bool realTwin = (data[1] & 0x40) != 0;
    const Bytes source(data + 2, data + size);

    const test::KindDirection c{info.kind, direction};
    const bool engrouting = direction == Direction::Engrout;
    const std::string& folder = fuzz::scratchFolder();
    const std::string sourcePath = folder + "/" + (engrouting ? kNormalName : kGroutedName);
    const std::string destinationPath = folder + "/" + (engrouting ? kGroutedName : kNormalName);

    // The OS/2 header holds its width and height in 16 bits each.
    const bool os2 = fuzz::fieldAt(source, 14) == 12;
    const auto width = static_cast<std::int32_t>(os2 ? fuzz::fieldAt(source, 18) & 0xFFFF
                                                     : fuzz::fieldAt(source, 18));
    // A negative height is a top-down picture of as many rows.
    const auto heightField = static_cast<std::int32_t>(os2 ? fuzz::fieldAt(source, 18) >> 16
                                                           : fuzz::fieldAt(source, 22));
    const std::int32_t height =
        heightField < 0 && heightField != INT32_MIN ? -heightField : heightField;
    const bool sizeSigned = width >= 0 && height >= 0;
    const test::DestinationShape expected =
        sizeSigned ? test::destinationShape(c, width, height) : test::DestinationShape{0, 0, 0};

    fuzz::writeBytes(sourcePath, source.data(), source.size());
    const Bytes oldDestination =
        realTwin ? test::kindSource(
                       {info.kind, engrouting ? Direction::Degrout : Direction::Engrout}, {1, 1}, 1)
                 : Bytes{'o', 'l', 'd'};
    if (withOldDestination)
        fuzz::writeBytes(destinationPath, oldDestination.data(), oldDestination.size());

    ConvertOptions options;
    options.folder = folder;
    options.bufferSize = bufferSize;
    // A geometry too large to write is still checked: a dry run reads the
    // header and refuses or accepts it exactly as a conversion would.
    options.dryRun =
        !sizeSigned || expected.length > (bufferSize < kSmallBuffer ? kMaxWrittenWithSmallBuffer
                                                                    : kMaxWrittenDestination);
    const ConversionResult result =
        convertNamedPair(info.kind, direction, kNormalName, kGroutedName, options);

    if (!result.ok() || options.dryRun) {
        if (result.ok() && !test::fitsBmp(expected))
            broken("a destination too large for a BMP file was accepted", test::caseName(c));
        bool exists = false;
        const Bytes left = fuzz::readBytes(destinationPath, exists);
        if (exists != withOldDestination || (exists && left != oldDestination))
            broken("a refused source or a dry run touched the destination",
                   describeError(result.error));
    } else {
        bool exists = false;
        const Bytes made = fuzz::readBytes(destinationPath, exists);
        const auto length = static_cast<std::int64_t>(made.size());
        if (length != expected.length)
            broken("the destination's length is not what its geometry says",
                   test::caseName(c) + " " + std::to_string(length) +
                       " != " + std::to_string(expected.length));
        if (fuzz::fieldAt(made, 2) != static_cast<std::uint32_t>(length))
            broken("the size field is not the length");
        if (fuzz::fieldAt(made, 18) != static_cast<std::uint32_t>(expected.width) ||
            fuzz::fieldAt(made, 22) != static_cast<std::uint32_t>(expected.height))
            broken("the width or height is not what the geometry says");
        if (made[0] != 'B' || made[1] != 'M' ||
            made[28] != (engrouting ? kGroutedBitsPerPixel : kNormalBitsPerPixel))
            broken("the destination is not a BMP of its version");
        if (modifiedSeconds(destinationPath) != modifiedSeconds(sourcePath))
            broken("the destination does not carry the source's date");
        const std::uint32_t bits = os2 ? source[24] : fuzz::fieldAt(source, 28) & 0xFFFF;
        const bool byColour = result.paletteRestored || bits > 8;
        if (realTwin && withOldDestination && byColour &&
            !std::equal(made.begin() + 54, made.begin() + 118, oldDestination.begin() + 54))
            broken("a source read by its colours did not keep its twin's palette");
        if (bufferSize != BinaryFile::kDefaultBufferSize) {
            options.bufferSize = BinaryFile::kDefaultBufferSize;
            if (!convertNamedPair(info.kind, direction, kNormalName, kGroutedName, options).ok())
                broken("a second conversion of an accepted source failed");
            if (fuzz::readBytes(destinationPath, exists) != made)
                broken("the buffer size changed the converted bytes", std::to_string(bufferSize));
        }
    }

    bool exists = false;
    if (fuzz::readBytes(sourcePath, exists) != source) broken("the source changed");
    for (const std::string& name : fuzz::namesIn(folder))
        if (name != kNormalName && name != kGroutedName) broken("a file was left behind:", name);
    ::unlink(sourcePath.c_str());
    ::unlink(destinationPath.c_str());
    return 0;
}
