// The six kinds of graphics files: their names, their geometry in both
// directions, their reserved palette entries, their grout and their pixel
// stages. Code
// reads a kind's row; nothing else branches on the kind.
#pragma once

#include <cstdint>

#include "grout/layout.h"
#include "grout/masked_bitmaps.h"
#include "grout/masked_tiles.h"
#include "grout/pixel_stage.h"
#include "grout/unmasked_tiles.h"

namespace seamwell {

enum class GraphicsKind : std::uint8_t {
    UnmaskedTiles16,
    MaskedTiles16,
    UnmaskedTiles8,
    MaskedTiles8,
    MaskedBitmap,
    SpriteSheet,
};
inline constexpr int kKindCount = 6;

enum class Direction : std::uint8_t { Engrout, Degrout };

// How one direction derives its counts from the source's width W and height H,
// and the destination's width and height from the counts. Every division
// truncates toward zero.
struct Geometry {
    // across = W / widthDivisor; 0: a column of 8x8 tiles, across = 1 where W
    // holds one tile (8 pixels) and 0 where it is narrower.
    std::int32_t widthDivisor;
    std::int32_t heightDivisor;   // down = H / heightDivisor
    std::int32_t widthPerAcross;  // destination width = across * widthPerAcross
    std::int32_t heightPerDown;   // destination height = down * heightPerDown
};

// How a version of a kind is shown as a picture: the panels its rows hold
// side by side, whether the second is the mask panel (then merged into the
// first, a masked pixel in the mask colour, as the grouted version shows it),
// and the cell of one tile or sprite panel, which a change outlines (0: the
// whole panel, the whole height).
struct ViewLayout {
    int panels;
    bool maskPanel;
    std::int32_t cellWidth;
    std::int32_t cellHeight;
};

// The grout index of a kind without grout.
inline constexpr int kNoGrout = -1;

struct KindInfo {
    GraphicsKind kind;
    const char* name;  // for messages and tests: "UnmaskedTiles16" and so on
    const char* stem;  // the normal name is set digit + stem [+ four-digit index] + ".BMP"
    bool numbered;
    Geometry engrout;
    Geometry degrout;
    // Grouted palette entries 16 and 17; entries 18 to 255 are always 0.
    std::uint32_t reservedEntry16;
    std::uint32_t reservedEntry17;
    // The grouted palette index of the grout pixels, kNoGrout for the panel kinds.
    int groutIndex;
    // Bytes of pixel data each stage writes for its counts, row padding included.
    std::int64_t (*engroutBytes)(Counts counts);
    std::int64_t (*degroutBytes)(Counts counts);
    PixelStage engroutPixels;
    PixelStage degroutPixels;
    ViewLayout normalView;
    ViewLayout groutedView;
    const char* cellNoun;  // what a cell of the picture is, in the plural: "tiles"
};

namespace kinds {

constexpr std::int64_t nonNegative(std::int32_t count) {
    return count < 0 ? 0 : count;
}

// A grouted 16x16 tile row: 17 rows of 17q pixels plus their pad bytes.
constexpr std::int64_t groutedTileBytes(Counts c) {
    const std::int64_t width = 17 * nonNegative(c.across);
    return 17 * nonNegative(c.down) * (width + rowPad(width));
}
// `BytesPerTileRow` bytes for each of the 16 rows of each 16-pixel tile.
template <std::int64_t BytesPerTileRow>
constexpr std::int64_t normalTileBytes(Counts c) {
    return 16 * nonNegative(c.down) * BytesPerTileRow * nonNegative(c.across);
}
// 8x8 tiles: rows of a fixed number of bytes, `RowsPerTile` rows a tile,
// in a column of `across` (1, or 0 where the sheet is narrower than a tile).
template <std::int64_t RowsPerTile, std::int64_t BytesPerRow>
constexpr std::int64_t columnBytes(Counts c) {
    return RowsPerTile * nonNegative(c.down) * BytesPerRow * nonNegative(c.across);
}
inline constexpr std::int32_t kColumnTileWidth = 8;
// Panels of p pixels: each takes 2 * floor(p / 2) bytes grouted and floor(p / 2)
// bytes normal; `Halves` counts those floor(p / 2) runs in one row.
template <std::int64_t Halves>
constexpr std::int64_t panelBytes(Counts c) {
    return nonNegative(c.down) * Halves * (nonNegative(c.across) / 2);
}

}  // namespace kinds

inline constexpr KindInfo kKinds[kKindCount] = {
    {
        .kind = GraphicsKind::UnmaskedTiles16,
        .name = "UnmaskedTiles16",
        .stem = "TIL0000",
        .numbered = false,
        .engrout =
            {.widthDivisor = 16, .heightDivisor = 16, .widthPerAcross = 17, .heightPerDown = 17},
        .degrout =
            {.widthDivisor = 17, .heightDivisor = 17, .widthPerAcross = 16, .heightPerDown = 16},
        .reservedEntry16 = kGroutColour,
        .reservedEntry17 = 0,
        .groutIndex = kUnmaskedGroutIndex,
        .engroutBytes = kinds::groutedTileBytes,
        .degroutBytes = kinds::normalTileBytes<8>,
        .engroutPixels = engroutUnmaskedTiles16,
        .degroutPixels = degroutUnmaskedTiles16,
        .normalView = {.panels = 1, .maskPanel = false, .cellWidth = 16, .cellHeight = 16},
        .groutedView = {.panels = 1, .maskPanel = false, .cellWidth = 17, .cellHeight = 17},
        .cellNoun = "tiles",
    },
    {
        .kind = GraphicsKind::MaskedTiles16,
        .name = "MaskedTiles16",
        .stem = "TIL0001",
        .numbered = false,
        .engrout =
            {.widthDivisor = 32, .heightDivisor = 16, .widthPerAcross = 17, .heightPerDown = 17},
        .degrout =
            {.widthDivisor = 17, .heightDivisor = 17, .widthPerAcross = 32, .heightPerDown = 16},
        .reservedEntry16 = kMaskColour,
        .reservedEntry17 = kGroutColour,
        .groutIndex = kMaskedGroutIndex,
        .engroutBytes = kinds::groutedTileBytes,
        .degroutBytes = kinds::normalTileBytes<16>,
        .engroutPixels = engroutMaskedTiles16,
        .degroutPixels = degroutMaskedTiles16,
        .normalView = {.panels = 2, .maskPanel = true, .cellWidth = 16, .cellHeight = 16},
        .groutedView = {.panels = 1, .maskPanel = false, .cellWidth = 17, .cellHeight = 17},
        .cellNoun = "tiles",
    },
    {
        .kind = GraphicsKind::UnmaskedTiles8,
        .name = "UnmaskedTiles8",
        .stem = "TIL0002",
        .numbered = false,
        // The width plays no part: the sheet is one column of tiles 8 pixels wide.
        .engrout = {.widthDivisor = 0, .heightDivisor = 8, .widthPerAcross = 8, .heightPerDown = 9},
        .degrout = {.widthDivisor = 0, .heightDivisor = 9, .widthPerAcross = 8, .heightPerDown = 8},
        .reservedEntry16 = kGroutColour,
        .reservedEntry17 = 0,
        .groutIndex = kUnmaskedGroutIndex,
        .engroutBytes = kinds::columnBytes<9, 8>,
        .degroutBytes = kinds::columnBytes<8, 4>,
        .engroutPixels = engroutUnmaskedTiles8,
        .degroutPixels = degroutUnmaskedTiles8,
        .normalView = {.panels = 1, .maskPanel = false, .cellWidth = 8, .cellHeight = 8},
        .groutedView = {.panels = 1, .maskPanel = false, .cellWidth = 8, .cellHeight = 9},
        .cellNoun = "tiles",
    },
    {
        .kind = GraphicsKind::MaskedTiles8,
        .name = "MaskedTiles8",
        .stem = "TIL0003",
        .numbered = false,
        .engrout = {.widthDivisor = 0, .heightDivisor = 8, .widthPerAcross = 8, .heightPerDown = 9},
        .degrout =
            {.widthDivisor = 0, .heightDivisor = 9, .widthPerAcross = 16, .heightPerDown = 8},
        .reservedEntry16 = kMaskColour,
        .reservedEntry17 = kGroutColour,
        .groutIndex = kMaskedGroutIndex,
        .engroutBytes = kinds::columnBytes<9, 8>,
        .degroutBytes = kinds::columnBytes<8, 8>,
        .engroutPixels = engroutMaskedTiles8,
        .degroutPixels = degroutMaskedTiles8,
        .normalView = {.panels = 2, .maskPanel = true, .cellWidth = 8, .cellHeight = 8},
        .groutedView = {.panels = 1, .maskPanel = false, .cellWidth = 8, .cellHeight = 9},
        .cellNoun = "tiles",
    },
    {
        .kind = GraphicsKind::MaskedBitmap,
        .name = "MaskedBitmap",
        .stem = "MBM",
        .numbered = true,
        // Counts: across is the panel width p, down the height.
        .engrout = {.widthDivisor = 2, .heightDivisor = 1, .widthPerAcross = 1, .heightPerDown = 1},
        .degrout = {.widthDivisor = 1, .heightDivisor = 1, .widthPerAcross = 2, .heightPerDown = 1},
        .reservedEntry16 = kMaskColour,
        .reservedEntry17 = 0,
        .groutIndex = kNoGrout,
        .engroutBytes = kinds::panelBytes<2>,  // the merged panel
        .degroutBytes = kinds::panelBytes<2>,  // picture and mask
        .engroutPixels = engroutMaskedBitmap,
        .degroutPixels = degroutMaskedBitmap,
        .normalView = {.panels = 2, .maskPanel = true, .cellWidth = 0, .cellHeight = 0},
        .groutedView = {.panels = 1, .maskPanel = false, .cellWidth = 0, .cellHeight = 0},
        .cellNoun = "panels",
    },
    {
        .kind = GraphicsKind::SpriteSheet,
        .name = "SpriteSheet",
        .stem = "SPR",
        .numbered = true,
        .engrout = {.widthDivisor = 3, .heightDivisor = 1, .widthPerAcross = 2, .heightPerDown = 1},
        .degrout = {.widthDivisor = 2, .heightDivisor = 1, .widthPerAcross = 3, .heightPerDown = 1},
        .reservedEntry16 = kMaskColour,
        .reservedEntry17 = 0,
        .groutIndex = kNoGrout,
        .engroutBytes = kinds::panelBytes<4>,  // merged panel and third panel
        .degroutBytes = kinds::panelBytes<3>,  // picture, mask and third panel
        .engroutPixels = engroutSpriteSheet,
        .degroutPixels = degroutSpriteSheet,
        .normalView = {.panels = 3, .maskPanel = true, .cellWidth = 0, .cellHeight = 0},
        .groutedView = {.panels = 2, .maskPanel = false, .cellWidth = 0, .cellHeight = 0},
        .cellNoun = "panels",
    },
};

constexpr const KindInfo& kindInfo(GraphicsKind kind) {
    return kKinds[static_cast<int>(kind)];
}

// The two versions of a pair's file.
enum class Version : std::uint8_t { Normal, Grouted };

// A direction as data, chosen once where a conversion is set up: the version
// it reads and the one it writes, how it derives its counts and sizes, the
// kind's pixel stage for it and the prefix of its log lines.
struct DirectionInfo {
    Direction direction;
    Version source;
    Version destination;
    Geometry KindInfo::*geometry;
    PixelStage KindInfo::*pixels;
    const char* linePrefix;  // "(en) " normal to grouted, "(de) " grouted to normal
};

inline constexpr DirectionInfo kDirections[] = {
    {.direction = Direction::Engrout,
     .source = Version::Normal,
     .destination = Version::Grouted,
     .geometry = &KindInfo::engrout,
     .pixels = &KindInfo::engroutPixels,
     .linePrefix = "(en) "},
    {.direction = Direction::Degrout,
     .source = Version::Grouted,
     .destination = Version::Normal,
     .geometry = &KindInfo::degrout,
     .pixels = &KindInfo::degroutPixels,
     .linePrefix = "(de) "},
};

constexpr const DirectionInfo& directionInfo(Direction direction) {
    return kDirections[static_cast<int>(direction)];
}
static_assert(directionInfo(Direction::Engrout).direction == Direction::Engrout);
static_assert(directionInfo(Direction::Degrout).direction == Direction::Degrout);

constexpr const Geometry& geometryFor(const KindInfo& info, Direction direction) {
    return info.*directionInfo(direction).geometry;
}

constexpr Version destinationVersion(Direction direction) {
    return directionInfo(direction).destination;
}
constexpr Version sourceVersion(Direction direction) {
    return directionInfo(direction).source;
}
constexpr int bitsPerPixelOf(Version version) {
    return version == Version::Grouted ? kGroutedBitsPerPixel : kNormalBitsPerPixel;
}

// A version's file for given counts: its width, height, pixel bytes and
// length (headers, palette and pixel data). The one place a version's size
// is derived.
struct VersionGeometry {
    std::int64_t width;
    std::int64_t height;
    std::int64_t pixelBytes;
    std::int64_t length;
};

constexpr VersionGeometry versionGeometry(const KindInfo& info, Version version, Counts counts) {
    const bool grouted = version == Version::Grouted;
    // A version is what the direction toward it makes.
    const Geometry& g = grouted ? info.engrout : info.degrout;
    const std::int64_t pixelBytes = grouted ? info.engroutBytes(counts) : info.degroutBytes(counts);
    return {.width = static_cast<std::int64_t>(counts.across) * g.widthPerAcross,
            .height = static_cast<std::int64_t>(counts.down) * g.heightPerDown,
            .pixelBytes = pixelBytes,
            .length = ownPixelOffset(bitsPerPixelOf(version)) + pixelBytes};
}

// What a conversion of a source `width` x `height` pixels gives: its counts,
// and the destination's geometry. The one place the counts are derived.
struct DestinationGeometry : VersionGeometry {
    Counts counts;
};

constexpr DestinationGeometry destinationGeometry(const KindInfo& info, Direction direction,
                                                  std::int32_t width, std::int32_t height) {
    const Geometry& g = geometryFor(info, direction);
    const Counts counts{.across = g.widthDivisor == 0 ? (width >= kinds::kColumnTileWidth ? 1 : 0)
                                                      : width / g.widthDivisor,
                        .down = height / g.heightDivisor};
    return {versionGeometry(info, destinationVersion(direction), counts), counts};
}

// Each row sits at the index of its kind.
static_assert(kKinds[0].kind == GraphicsKind::UnmaskedTiles16);
static_assert(kKinds[1].kind == GraphicsKind::MaskedTiles16);
static_assert(kKinds[2].kind == GraphicsKind::UnmaskedTiles8);
static_assert(kKinds[3].kind == GraphicsKind::MaskedTiles8);
static_assert(kKinds[4].kind == GraphicsKind::MaskedBitmap);
static_assert(kKinds[5].kind == GraphicsKind::SpriteSheet);
// The worked sizes: a 256x64 sheet of 16x16 tiles grouts to 272x68 without pad
// bytes; one tile grouts to rows of 20 bytes.
static_assert(kinds::groutedTileBytes({16, 4}) == 272 * 68);
static_assert(kinds::groutedTileBytes({1, 1}) == 17 * 20);
static_assert(versionGeometry(kKinds[0], Version::Grouted, {16, 4}).length == 1078 + 272 * 68);
// A 64x32 masked sheet (q = 2, r = 2) grouts to 34 rows of 36 bytes and back to
// 32 rows of 32 bytes; a masked column of 3 tiles to 27 rows of 8 and back.
static_assert(kinds::groutedTileBytes({2, 2}) == 34 * 36);
static_assert(kinds::normalTileBytes<16>({2, 2}) == 32 * 32);
static_assert(kinds::columnBytes<9, 8>({1, 3}) == 27 * 8);
static_assert(kinds::columnBytes<8, 8>({1, 3}) == 24 * 8);
// Panels of 32 pixels, 32 rows: 32 bytes a row in both versions of a masked
// bitmap. An odd panel width converts one pixel less in every panel.
static_assert(kinds::panelBytes<2>({32, 32}) == 32 * 32);
static_assert(kinds::panelBytes<4>({16, 1}) == 32 && kinds::panelBytes<3>({16, 1}) == 24);
static_assert(kinds::panelBytes<2>({5, 3}) == 4 * 3);

constexpr const ViewLayout& viewLayout(const KindInfo& info, Version version) {
    return version == Version::Grouted ? info.groutedView : info.normalView;
}

// A view shows every panel but the mask: the grouted version's panels, each
// as wide as the normal version's.
static_assert(kKinds[5].normalView.panels - 1 == kKinds[5].groutedView.panels);
static_assert(kKinds[4].normalView.panels - 1 == kKinds[4].groutedView.panels);
// A grouted cell is its tile and its grout lines.
static_assert(kKinds[1].groutedView.cellWidth == kKinds[1].normalView.cellWidth + 1);
static_assert(kKinds[3].groutedView.cellHeight == kKinds[3].normalView.cellHeight + 1);

constexpr const char* kindName(GraphicsKind kind) {
    return kindInfo(kind).name;
}

}  // namespace seamwell
