// seamwell-make-demo DIR: fills DIR with sample graphics drawn by code, a few
// sets of them in both versions and with dates that need syncing. Leaves a
// folder that already exists alone.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "bmp_builder.h"

using namespace seamwell::demo;

namespace {

// Grouted palette entries: grout and mask colours.
constexpr std::uint32_t kGrout = 0xE0A000;

// A tile sheet of 16x16 tiles, each tile a different little pattern.
Bytes tileSheet16(std::int32_t tilesAcross, std::int32_t tilesDown, int seed) {
    const std::int32_t width = 16 * tilesAcross;
    const std::int32_t height = 16 * tilesDown;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t tile = (y / 16) * tilesAcross + x / 16 + seed;
        const std::int32_t u = x % 16;
        const std::int32_t v = y % 16;
        switch (tile % 4) {
            case 0:
                return static_cast<std::uint8_t>(((u / 4 + v / 4) % 2) ? tile % 16 : 15);  // checks
            case 1:
                return static_cast<std::uint8_t>((u == v || u == 15 - v) ? 14
                                                                         : tile % 8);  // a cross
            case 2:
                return static_cast<std::uint8_t>((u - 8) * (u - 8) + (v - 8) * (v - 8) < 36 ? 12
                                                                                            : 7);
            default:
                return static_cast<std::uint8_t>((u + v + tile) % 16);  // stripes
        }
    };
    return bmpFile(width, height, 4, demoPalette16(), packedRows4(width, height, paint));
}

// A single column of 8x8 tiles.
Bytes tileColumn8(std::int32_t tiles, int seed) {
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t tile = y / 8 + seed;
        return static_cast<std::uint8_t>(((x + y) % 8 < 2 || x == tile % 8) ? 9 + tile % 6 : 1);
    };
    return bmpFile(8, 8 * tiles, 4, demoPalette16(), packedRows4(8, 8 * tiles, paint));
}

// The grouted version of a 16x16 tile sheet, drawn directly: tiles with the
// grout lines between them.
Bytes groutedTileSheet16(std::int32_t tilesAcross, std::int32_t tilesDown, int seed) {
    const std::int32_t width = 17 * tilesAcross;
    const std::int32_t height = 17 * tilesDown;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x % 17 == 16 || y % 17 == 16) return 16;
        const std::int32_t tile = (y / 17) * tilesAcross + x / 17 + seed;
        return static_cast<std::uint8_t>(((x % 17) / 2 + (y % 17) / 2 + tile) % 16);
    };
    return bmpFile(width, height, 8, groutedPalette(demoPalette16(), kGrout, 0),
                   packedRows8(width, height, paint));
}

// The grouted version of an 8x8 tile column: each tile with a grout row below it.
Bytes groutedColumn8(std::int32_t tiles) {
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        return static_cast<std::uint8_t>(y % 9 == 8 ? 16 : (x * y) % 16);
    };
    return bmpFile(8, 9 * tiles, 8, groutedPalette(demoPalette16(), kGrout, 0),
                   packedRows8(8, 9 * tiles, paint));
}

struct DemoFile {
    std::string name;
    Bytes bytes;
    std::int64_t ageSeconds;  // how long before now it was last modified
};

std::vector<DemoFile> demoFiles() {
    return {
        // Set 1: only the normal tile sheets exist yet; Sync makes their grouted twins.
        {"1TIL0000.BMP", tileSheet16(8, 4, 0), 3600},
        {"1TIL0002.BMP", tileColumn8(6, 0), 3600},
        // Set 2: the grouted sheet was edited last; Sync writes the normal one.
        {"G2TIL0000.BMP", groutedTileSheet16(6, 3, 5), 600},
        {"2TIL0000.BMP", tileSheet16(6, 3, 1), 7200},
        // Set 3: a normal column edited after its grouted twin.
        {"3TIL0002.BMP", tileColumn8(4, 3), 60},
        {"G3TIL0002.BMP", groutedColumn8(4), 86400},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seamwell-make-demo DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return 0;  // an existing demo stays as the user left it
    if (::mkdir(folder.c_str(), 0777) != 0) {
        std::fprintf(stderr, "seamwell-make-demo: cannot create %s (%s)\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const DemoFile& file : demoFiles()) {
        const std::string path = folder + "/" + file.name;
        if (!writeFile(path, file.bytes) || !setModified(path, now - file.ageSeconds)) {
            std::fprintf(stderr, "seamwell-make-demo: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("Demo graphics written to %s\n", folder.c_str());
    return 0;
}
