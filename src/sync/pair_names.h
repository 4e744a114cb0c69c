// The names of a set's graphics files. Every name is relative to the folder a
// pass works in and is built in upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "grout/kind_table.h"

namespace seamwell {

inline constexpr int kFirstSet = 1;
inline constexpr int kLastSet = 6;
// The index field has four digits, so a numbered run ends here at the latest.
inline constexpr std::int32_t kIndexLimit = 10000;

// "1" to "6" for set 1 to 6.
char setDigit(int setNumber);

// The normal name of a tile sheet: digit + "TIL000k.BMP".
std::string tileSheetName(char digit, GraphicsKind kind);

// The normal name of a numbered file: digit + "MBM" or "SPR" + four-digit index + ".BMP".
std::string numberedName(char digit, GraphicsKind kind, std::int32_t index);

// The normal name of a pair of either sort: the tile sheet of `kind`, or the
// numbered file at `index` (which a tile sheet ignores).
std::string normalName(char digit, GraphicsKind kind, std::int32_t index);

// The grouted twin's name: "G" + the normal name.
std::string groutedName(const std::string& normalName);

// How many pairs the scheme names in all, and so files: a pass's record
// has at most one entry a pair, its memory one a file.
constexpr std::size_t mostPairs() {
    std::size_t perSet = 0;
    for (const KindInfo& info : kKinds) perSet += info.numbered ? kIndexLimit : 1;
    return perSet * (kLastSet - kFirstSet + 1);
}
constexpr std::size_t mostPairFiles() {
    return mostPairs() * 2;
}

// `text` with its ASCII letters in upper case, whatever the locale: the
// scheme's names are ASCII, and the game's disks fold no other letters.
std::string upperAscii(std::string_view text);

// Whether `name` is a name of the naming scheme, normal or grouted, ignoring
// ASCII letter case: "1TIL0000.BMP", "g3spr0042.bmp". A name directly in
// the pass's folder, never a path.
bool isSchemeName(std::string_view name);

// The same, with the kind of file it names and which version.
bool readSchemeName(std::string_view name, GraphicsKind& kind, Version& version);

}  // namespace seamwell
