// seamwell-fuzz-seeds DIR: writes the fuzzers' seed corpus into DIR/convert
// and DIR/binary_file. The conversion seeds are sources of every kind in
// both directions built from the kind table, whole, cut short, with odd
// sizes and with broken headers, each behind the two bytes that pick its
// kind, direction and buffer size.
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "bmp_builder.h"
#include "bmp_variants.h"
#include "kind_fixture.h"

namespace {

using namespace seamwell;
using demo::Bytes;

void save(const std::string& path, std::uint8_t kindByte, std::uint8_t optionsByte,
          const Bytes& file) {
    Bytes seed{kindByte, optionsByte};
    seed.insert(seed.end(), file.begin(), file.end());
    demo::writeFile(path, seed);
}

// The sample as editors save it: each layout the reader takes, whole and cut
// short, and (grouted) with its palette re-sorted over a real twin.
int saveVariants(const std::string& stem, std::uint8_t kindByte, const Bytes& whole) {
    const test::Picture picture = test::readPicture(whole);
    const bool grouted = picture.bitsPerPixel == 8;
    const struct {
        const char* name;
        test::VariantOptions options;
    } variants[] = {
        {"info124", {.infoHeaderSize = 124}},
        {"info108-top-down", {.infoHeaderSize = 108, .topDown = true}},
        {"cut-palette-gap", {.paletteEntries = grouted ? 18 : 9, .gap = 7}},
        {"rle", {.rle = true}},
        {"rle-info56-cut",
         {.infoHeaderSize = 56, .paletteEntries = grouted ? 20 : 12, .rle = true}},
        {"wider", {.extraWidth = 5}},
    };
    int written = 0;
    for (const auto& v : variants) {
        const Bytes file = test::writeVariant(picture, v.options);
        save(stem + "-" + v.name, kindByte, 0, file);
        save(stem + "-" + v.name + "-cut", kindByte, 3,
             Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 3 / 4)));
        written += 2;
    }
    if (grouted) {
        // Entries 0 to 17 reversed, and every pixel renumbered to match.
        test::Picture sorted = picture;
        for (int i = 0; i < 18; ++i)
            sorted.palette[static_cast<std::size_t>(i)] =
                picture.palette[static_cast<std::size_t>(17 - i)];
        for (std::uint8_t& index : sorted.pixels)
            if (index < 18) index = static_cast<std::uint8_t>(17 - index);
        save(stem + "-renumbered-twin", kindByte, 0xC0, test::writeVariant(sorted, {}));
        save(stem + "-renumbered-rle-twin", kindByte, 0xC1,
             test::writeVariant(sorted, {.paletteEntries = 18, .rle = true}));
        written += 2;
    }
    // Read by its colours over a real twin: truecolour rows, colour masks, the
    // OS/2 header, other depths, a palette rebuilt down to 4 and 1 bits.
    test::Picture colours = picture;
    for (std::uint8_t& index : colours.pixels)
        index = static_cast<std::uint8_t>(index % (grouted ? 18 : 16));
    test::Picture two = colours;
    for (std::uint8_t& index : two.pixels) index = index % 2 == 0 ? 3 : 12;
    const struct {
        const char* name;
        const test::Picture& picture;
        test::VariantOptions options;
    } forms[] = {
        {"truecolour24-twin", colours, {.bitsPerPixel = 24}},
        {"truecolour32-top-down-twin", colours, {.topDown = true, .bitsPerPixel = 32}},
        {"masks40-twin", colours, {.bitsPerPixel = 32, .bitFields = true}},
        {"masks124-twin", colours, {.infoHeaderSize = 124, .bitsPerPixel = 32, .bitFields = true}},
        {"os2-twin", colours, {.os2 = true}},
        {"os2-truecolour-twin", colours, {.bitsPerPixel = 24, .os2 = true}},
        {"eight-bit-twin", colours, {.bitsPerPixel = 8}},
    };
    for (const auto& f : forms) {
        save(stem + "-" + f.name, kindByte, 0xC0, test::writeVariant(f.picture, f.options));
        ++written;
    }
    save(stem + "-rebuilt-twin", kindByte, 0xC0, test::writeVariant(test::rebuilt(colours), {}));
    save(stem + "-rebuilt-one-bit-twin", kindByte, 0xC2,
         test::writeVariant(test::rebuilt(two), {}));
    return written + 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seamwell-fuzz-seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string convert = root + "/convert";
    const std::string binaryFile = root + "/binary_file";
    ::mkdir(root.c_str(), 0755);
    ::mkdir(convert.c_str(), 0755);
    ::mkdir(binaryFile.c_str(), 0755);

    int written = 0;
    // Every kind, built or not: the seeds stay valid as stages are added.
    for (const KindInfo& info : kKinds) {
        for (Direction direction : {Direction::Engrout, Direction::Degrout}) {
            const test::KindDirection c{info.kind, direction};
            const auto kindByte = static_cast<std::uint8_t>(static_cast<int>(info.kind) << 1 |
                                                            (direction == Direction::Degrout));
            const std::string stem = convert + "/" + test::caseName(c);
            const Counts sample = test::sampleCounts(info.kind);
            const Bytes whole = test::kindSource(c, sample, 3);
            save(stem + "-sample", kindByte, 0, whole);
            save(stem + "-sample-buffer7-old", kindByte, 0x84, whole);
            save(stem + "-one", kindByte, 5, test::kindSource(c, {1, 1}, 4));
            save(stem + "-empty-geometry", kindByte, 0, test::kindSource(c, {0, 0}, 5));
            Bytes cut = whole;
            cut.resize(cut.size() / 2);
            save(stem + "-cut-short", kindByte, 1, cut);
            Bytes odd = whole;
            demo::putLong(odd, 18, demo::getLong(odd, 18) + 1);
            demo::putLong(odd, 22, demo::getLong(odd, 22) + 3);
            save(stem + "-odd-size", kindByte, 2, odd);
            Bytes headerOnly = whole;
            headerOnly.resize(54);
            save(stem + "-header-only", kindByte, 0, headerOnly);
            // Once took seconds: no whole tile column, a height near 2^31.
            Bytes noColumn = whole;
            demo::putLong(noColumn, 18, 1);
            demo::putLong(noColumn, 22, 0x7FFFFFFF);
            save(stem + "-no-column-tallest", kindByte, 0, noColumn);
            written += 8;
            written += saveVariants(stem, kindByte, whole);
        }
    }
    // A few operation sequences: writes, a seek back, one-byte passes, reads.
    demo::writeFile(binaryFile + "/mask-pass",
                    {7, 0, 1, 0, 2, 0, 3, 0, 4, 2, 9, 8, 7, 6, 0x2B, 0, 9, 4, 0, 8, 5, 0, 0, 6, 7});
    demo::writeFile(binaryFile + "/straddle",
                    {3, 2, 1, 2, 3, 4, 2, 5, 6, 7, 8, 0x43, 4, 4, 0, 1, 5, 1, 0, 0x0F});
    std::printf("%d conversion seeds and 2 file seeds in %s\n", written, root.c_str());
    return 0;
}
