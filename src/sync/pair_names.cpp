/*
 * Builds file names from a set digit, the kind table's stem and, for numbered kinds, an index;
 * nothing here touches the disk.
 */
#include "sync/pair_names.h"

#include <cstdio>

namespace seamwell {

char setDigit(int setNumber) {
    return static_cast<char>('0' + setNumber);
}

std::string tileSheetName(char digit, GraphicsKind kind) {
    return std::string(1, digit) + kindInfo(kind).stem + ".BMP";
}

std::string numberedName(char digit, GraphicsKind kind, std::int32_t index) {
    // Zero padding keeps the index four wide: digit '1' and index 7 give "1", the stem, then
    // "0007.BMP".
    char number[16];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(index));
    return std::string(1, digit) + kindInfo(kind).stem + number + ".BMP";
}

std::string normalName(char digit, GraphicsKind kind, std::int32_t index) {
    return kindInfo(kind).numbered ? numberedName(digit, kind, index) : tileSheetName(digit, kind);
}

std::string groutedName(const std::string& normalName) {
    return "G" + normalName;
}

}  // namespace seamwell
