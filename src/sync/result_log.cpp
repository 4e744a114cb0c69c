/*
 * Stores report lines in a form that can be shown, and joins them into one text. A line is decoded
 * one UTF-8 sequence at a time and escaped where needed before it enters the log, so the stored
 * line and the one the callback gets are the same.
 */
#include "sync/result_log.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace seamwell {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its
// code point, or 0 where the bytes there are none.
std::size_t sequenceAt(std::string_view text, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || length > text.size()) return 0;
    // The mask keeps the lead byte's payload bits. For E2 80 AE it is 0x0F, and the point grows
    // from 2 to 0x80 to 0x202E.
    point = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    return length;
}

bool mustEscape(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[16];
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t length = sequenceAt(text, point);
        if (length == 0 || (length == 1 && mustEscape(point))) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<std::uint8_t>(text[0]));
            shown += escape;
            text.remove_prefix(1);
            continue;
        }
        if (mustEscape(point)) {
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(point));
            shown += escape;
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

void appendLine(ResultLog& log, std::string_view line) {
    // Makes room before appending: with a limit of 3 and 3 lines held, one goes and the new line
    // makes 3 again.
    if (log.keepAtMost > 0 && log.lines.size() >= log.keepAtMost)
        log.lines.erase(
            log.lines.begin(),
            log.lines.begin() + static_cast<std::ptrdiff_t>(log.lines.size() - log.keepAtMost + 1));
    log.lines.push_back(printableText(line));
    if (log.onLine) log.onLine(log.lines.back());
}

// The limit and the callbacks stay set.
void clearLog(ResultLog& log) {
    log.lines.clear();
}

std::string joinedText(const ResultLog& log) {
    std::string text;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += log.lines[i];
    }
    return text;
}

}  // namespace seamwell
