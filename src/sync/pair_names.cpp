/*
 * Builds the scheme's file names and reads them back. normalName picks the numbered or plain form
 * by the kind's table entry, and groutedName puts a G before it; readSchemeName takes off the G
 * and the set digit, then matches the rest against each kind. A change to how names are built
 * needs the same change in matchesKind.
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
    // Index 7 becomes "0007", while 10000 would give five digits, which matchesKind refuses. The
    // buffer holds any 32-bit number with its sign.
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

namespace {

bool digitsOnly(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether `rest` is what follows the set digit in a normal name of `info`.
bool matchesKind(const KindInfo& info, std::string_view rest) {
    const std::string_view stem = info.stem;
    const std::string_view extension = ".BMP";
    if (!rest.starts_with(stem) || !rest.ends_with(extension)) return false;
    const std::string_view index =
        rest.substr(stem.size(), rest.size() - stem.size() - extension.size());
    // The length is checked as well, because digitsOnly accepts empty text.
    return info.numbered ? index.size() == 4 && digitsOnly(index) : index.empty();
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool readSchemeName(std::string_view name, GraphicsKind& kind, Version& version) {
    const std::string upper = upperAscii(name);
    // A view into upper, which must therefore outlive it.
    std::string_view rest = upper;
    // Set even when the name is then refused, whereas kind is written only on a match.
    version = rest.starts_with('G') ? Version::Grouted : Version::Normal;
    if (rest.starts_with('G')) rest.remove_prefix(1);
    if (rest.empty() || rest[0] < setDigit(kFirstSet) || rest[0] > setDigit(kLastSet)) return false;
    rest.remove_prefix(1);
    for (const KindInfo& info : kKinds)
        if (matchesKind(info, rest)) {
            kind = info.kind;
            return true;
        }
    return false;
}

bool isSchemeName(std::string_view name) {
    GraphicsKind kind{};
    Version version{};
    return readSchemeName(name, kind, version);
}

}  // namespace seamwell
