// seamwell-make-demo DIR: fills DIR with sample graphics drawn by code, a few
// sets of them in both versions and with dates that need syncing. Leaves a
// folder that already exists alone.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bmp_builder.h"
#include "grout/kind_table.h"
#include "grout/layout.h"

using namespace seamwell::demo;

namespace {

// Grouted palette entries: grout and mask colours, and the indexes that carry
// them in the masked kinds.
constexpr std::uint32_t kGrout = seamwell::kGroutColour;
constexpr std::uint32_t kMask = seamwell::kMaskColour;
constexpr std::uint8_t kMaskIndex = seamwell::kMaskIndex;
constexpr auto kMaskedGroutIndex =
    static_cast<std::uint8_t>(seamwell::kindInfo(seamwell::GraphicsKind::MaskedTiles16).groutIndex);
constexpr std::uint8_t kMaskNibble = 15;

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

// ---- Shapes for the masks: true inside the shape, where the picture shows ----

// A disc filling most of a `size` square cell.
bool inDisc(std::int32_t u, std::int32_t v, std::int32_t size) {
    const std::int32_t du = 2 * u + 1 - size;
    const std::int32_t dv = 2 * v + 1 - size;
    return du * du + dv * dv < (size - 2) * (size - 2);
}

// A diamond filling a `size` square cell.
bool inDiamond(std::int32_t u, std::int32_t v, std::int32_t size) {
    const std::int32_t du = 2 * u + 1 - size;
    const std::int32_t dv = 2 * v + 1 - size;
    return (du < 0 ? -du : du) + (dv < 0 ? -dv : dv) < size;
}

// A little ghost in a `size` square frame: round head, straight sides, wavy hem.
bool inGhost(std::int32_t u, std::int32_t v, std::int32_t size) {
    const std::int32_t centre = size / 2;
    const std::int32_t radius = size * 3 / 8;
    const std::int32_t headY = size * 2 / 5;
    const std::int32_t du = u - centre;
    const std::int32_t dv = v - headY;
    if (v <= headY) return du * du + dv * dv <= radius * radius;
    const std::int32_t hem = size - 3 - ((u / 3) % 2) * 2;
    return du >= -radius && du <= radius && v < hem;
}

bool ghostEye(std::int32_t u, std::int32_t v, std::int32_t size) {
    const std::int32_t eyeY = size * 2 / 5;
    const std::int32_t left = size / 2 - size / 6;
    const std::int32_t right = size / 2 + size / 6 - 2;
    return v >= eyeY - 2 && v < eyeY + 1 &&
           ((u >= left && u < left + 2) || (u >= right && u < right + 2));
}

// ---- Masked tile sheets ----

// The colour of a masked 16x16 tile's pixel: rings of two colours per tile.
std::uint8_t maskedTileColour(std::int32_t tile, std::int32_t u, std::int32_t v) {
    const std::int32_t du = 2 * u - 15;
    const std::int32_t dv = 2 * v - 15;
    const bool ring = ((du * du + dv * dv) / 40) % 2 == 0;
    return static_cast<std::uint8_t>(ring ? 9 + tile % 6 : 15 - tile % 4);
}

bool maskedTileShows(std::int32_t tile, std::int32_t u, std::int32_t v) {
    return tile % 2 == 0 ? inDisc(u, v, 16) : inDiamond(u, v, 16);
}

// A sheet of 16x16 tiles with its mask panel: the tiles show as discs and
// diamonds, the rest is masked.
Bytes maskedTileSheet16(std::int32_t tilesAcross, std::int32_t tilesDown, int seed) {
    const std::int32_t panel = 16 * tilesAcross;
    const std::int32_t height = 16 * tilesDown;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t px = x % panel;
        const std::int32_t tile = (y / 16) * tilesAcross + px / 16 + seed;
        const bool shows = maskedTileShows(tile, px % 16, y % 16);
        if (x >= panel) return shows ? 0 : kMaskNibble;
        return shows ? maskedTileColour(tile, px % 16, y % 16) : 0;
    };
    return bmpFile(2 * panel, height, 4, demoPalette16(), packedRows4(2 * panel, height, paint));
}

// The grouted version, drawn directly: masked pixels in the mask colour, grout
// lines in the grout colour.
Bytes groutedMaskedTileSheet16(std::int32_t tilesAcross, std::int32_t tilesDown, int seed) {
    const std::int32_t width = 17 * tilesAcross;
    const std::int32_t height = 17 * tilesDown;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (x % 17 == 16 || y % 17 == 16) return kMaskedGroutIndex;
        const std::int32_t tile = (y / 17) * tilesAcross + x / 17 + seed;
        if (!maskedTileShows(tile + 1, x % 17, y % 17)) return kMaskIndex;
        return maskedTileColour(tile + 3, x % 17, y % 17);
    };
    return bmpFile(width, height, 8, groutedPalette(demoPalette16(), kMask, kGrout),
                   packedRows8(width, height, paint));
}

// A column of 8x8 tiles with its mask panel: little coins with the corners masked.
Bytes maskedColumn8(std::int32_t tiles, int seed) {
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t tile = y / 8 + seed;
        const bool shows = inDisc(x % 8, y % 8, 8);
        if (x >= 8) return shows ? 0 : kMaskNibble;
        if (!shows) return 0;
        return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 15 : 11 - tile % 3);
    };
    return bmpFile(16, 8 * tiles, 4, demoPalette16(), packedRows4(16, 8 * tiles, paint));
}

Bytes groutedMaskedColumn8(std::int32_t tiles) {
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        if (y % 9 == 8) return kMaskedGroutIndex;
        if (!inDiamond(x, y % 9, 8)) return kMaskIndex;
        return static_cast<std::uint8_t>(10 + (y / 9) % 5);
    };
    return bmpFile(8, 9 * tiles, 8, groutedPalette(demoPalette16(), kMask, kGrout),
                   packedRows8(8, 9 * tiles, paint));
}

// ---- Masked bitmaps and sprite sheets: panels side by side ----

// A shaded ball, or a ghost, in a `size` square.
std::uint8_t ballColour(std::int32_t u, std::int32_t v, std::int32_t size) {
    const std::int32_t du = u - size / 3;
    const std::int32_t dv = v - size / 3;
    const std::int32_t light = du * du + dv * dv;
    if (light < size) return 15;              // the highlight
    return light < size * size / 4 ? 12 : 4;  // blue, then navy toward the rim
}

std::uint8_t ghostColour(std::int32_t u, std::int32_t v, std::int32_t size, int tint) {
    if (ghostEye(u, v, size)) return 0;
    return static_cast<std::uint8_t>(v > size * 3 / 4 ? 8 + tint % 2 * 5 : 13 - tint % 3 * 4);
}

// A masked bitmap: picture panel, then mask panel, each `size` square.
Bytes maskedBitmap(std::int32_t size, bool ghost) {
    auto shows = [&](std::int32_t u, std::int32_t v) {
        return ghost ? inGhost(u, v, size) : inDisc(u, v, size);
    };
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t u = x % size;
        if (x >= size) return shows(u, y) ? 0 : kMaskNibble;
        if (!shows(u, y)) return 0;
        return ghost ? ghostColour(u, y, size, 0) : ballColour(u, y, size);
    };
    return bmpFile(2 * size, size, 4, demoPalette16(), packedRows4(2 * size, size, paint));
}

Bytes groutedMaskedBitmap(std::int32_t size) {
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        return inDisc(x, y, size) ? ballColour(size - 1 - x, y, size) : kMaskIndex;
    };
    return bmpFile(size, size, 8, groutedPalette(demoPalette16(), kMask, 0),
                   packedRows8(size, size, paint));
}

// A sprite sheet of `frames` ghost frames stacked top to bottom: picture, mask
// and third panel (the ghost's shadow, never masked), each `size` wide.
Bytes spriteSheet(std::int32_t size, std::int32_t frames, int tint) {
    const std::int32_t height = size * frames;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t u = x % size;
        const std::int32_t v = y % size;
        const std::int32_t frame = y / size;
        const std::int32_t sway = frame % 2;  // the frames bob left and right
        const bool shows = inGhost(u - sway, v, size);
        if (x >= 2 * size) return shows ? 8 : 0;  // the shadow
        if (x >= size) return shows ? 0 : kMaskNibble;
        return shows ? ghostColour(u - sway, v, size, tint + frame) : 0;
    };
    return bmpFile(3 * size, height, 4, demoPalette16(), packedRows4(3 * size, height, paint));
}

Bytes groutedSpriteSheet(std::int32_t size, std::int32_t frames, int tint) {
    const std::int32_t height = size * frames;
    auto paint = [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
        const std::int32_t u = x % size;
        const std::int32_t v = y % size;
        const bool shows = inGhost(u, v, size);
        if (x >= size) return shows ? 7 : 0;  // the shadow
        return shows ? ghostColour(u, v, size, tint + y / size) : kMaskIndex;
    };
    return bmpFile(2 * size, height, 8, groutedPalette(demoPalette16(), kMask, 0),
                   packedRows8(2 * size, height, paint));
}

struct DemoFile {
    std::string name;
    Bytes bytes;
    std::int64_t ageSeconds;  // how long before now it was last modified
};

std::vector<DemoFile> demoFiles() {
    return {
        // Set 1: only the normal files exist yet; Sync makes their grouted twins.
        {"1TIL0000.BMP", tileSheet16(8, 4, 0), 3600},
        {"1TIL0001.BMP", maskedTileSheet16(4, 2, 0), 3600},
        {"1TIL0002.BMP", tileColumn8(6, 0), 3600},
        {"1TIL0003.BMP", maskedColumn8(4, 0), 3600},
        {"1MBM0000.BMP", maskedBitmap(32, false), 3600},
        {"1MBM0001.BMP", maskedBitmap(32, true), 3600},
        {"1SPR0000.BMP", spriteSheet(32, 2, 0), 3600},
        // Set 2: the grouted files were edited last, or exist alone; Sync
        // writes the normal ones.
        {"G2TIL0000.BMP", groutedTileSheet16(6, 3, 5), 600},
        {"2TIL0000.BMP", tileSheet16(6, 3, 1), 7200},
        {"G2TIL0001.BMP", groutedMaskedTileSheet16(3, 2, 2), 600},
        {"2TIL0001.BMP", maskedTileSheet16(3, 2, 1), 7200},
        {"G2TIL0003.BMP", groutedMaskedColumn8(3), 600},
        {"G2MBM0000.BMP", groutedMaskedBitmap(32), 600},
        {"G2SPR0000.BMP", groutedSpriteSheet(32, 3, 1), 600},
        {"2SPR0000.BMP", spriteSheet(32, 3, 2), 7200},
        // Set 3: normal files edited after their grouted twins, and a sprite
        // sheet that exists only grouted.
        {"3TIL0002.BMP", tileColumn8(4, 3), 60},
        {"G3TIL0002.BMP", groutedColumn8(4), 86400},
        {"3MBM0000.BMP", maskedBitmap(16, false), 60},
        {"G3MBM0000.BMP", groutedMaskedBitmap(16), 86400},
        {"G3SPR0000.BMP", groutedSpriteSheet(16, 4, 0), 600},
    };
}

}  // namespace

constexpr const char* kUsage =
    "Usage: seamwell-make-demo DIR\n"
    "Writes a folder of demo graphics for Seamwell into the new folder DIR: pairs\n"
    "of every kind, some with the normal file newer, some with the grouted one,\n"
    "some alone. A DIR that exists is left as it is.\n"
    "\n"
    "  -h, --help   show this help\n";

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // "--" ends the options, for a folder whose name begins with "-".
    const bool ended = argc == 3 && first == "--";
    if ((argc != 2 && !ended) || (!ended && first.starts_with("-"))) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const std::string folder = argv[ended ? 2 : 1];
    std::error_code error;
    // An existing demo stays as the user left it.
    if (std::filesystem::exists(std::filesystem::u8path(folder), error)) return 0;
    if (!std::filesystem::create_directory(std::filesystem::u8path(folder), error)) {
        std::fprintf(stderr, "seamwell-make-demo: cannot create %s (%s)\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const DemoFile& file : demoFiles()) {
        const std::string path = folder + "/" + file.name;
        if (!writeFile(path, file.bytes)) {
            std::fprintf(stderr, "seamwell-make-demo: cannot write %s\n", path.c_str());
            return 1;
        }
        // The demo is its dates: without them there is nothing to sync, or the wrong way.
        if (!setModified(path, now - file.ageSeconds)) {
            std::fprintf(stderr, "seamwell-make-demo: cannot set the date of %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("Demo graphics written to %s\n", folder.c_str());
    return 0;
}
