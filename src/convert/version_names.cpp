/*
 * Places a stamp in a file's name, takes such a name apart again and matches names against a file.
 * The three functions share one idea of an extension, the text from the last dot on, so a change
 * to the layout in one has to be made in all.
 */
#include "convert/version_names.h"

namespace seamwell {

std::string versionFileName(const std::string& file, const std::string& stamp) {
    const auto dot = file.rfind('.');
    // A dot in first place starts the name rather than an extension, so ".BMP" gets its stamp at
    // the end.
    if (dot == std::string::npos || dot == 0) return file + stamp;
    return file.substr(0, dot) + stamp + file.substr(dot);
}

bool splitVersionFileName(const std::string& name, std::string& file, std::string& stamp) {
    const auto at = name.rfind('@');
    if (at == std::string::npos || at + 1 == name.size()) return false;
    const auto mark = name.rfind(".v", at);
    if (mark == std::string::npos || mark == 0) return false;
    const std::string before = name.substr(0, mark);
    const auto extension = name.rfind('.');
    // A stem that keeps its own extension is an earlier release's name, and
    // a host's name may hold dots: the extension is what follows the last.
    if (before.find('.') != std::string::npos || extension < at) {
        file = before;
        stamp = name.substr(mark);
        return true;
    }
    file = before + name.substr(extension);
    stamp = name.substr(mark, extension - mark);
    // Something must stand between the '@' and the extension: "A.v1@.BMP" gives the stamp ".v1@",
    // 4 characters against 4, and is refused.
    return stamp.size() > at + 1 - mark;
}

bool namedAsVersionOf(const std::string& name, const std::string& file) {
    const auto startsWithStamp = [&name](const std::string& before) {
        return name.size() > before.size() + 2 && name.starts_with(before) &&
               name.compare(before.size(), 2, ".v") == 0;
    };
    if (startsWithStamp(file)) return true;
    const auto dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return startsWithStamp(file.substr(0, dot)) && name.ends_with(file.substr(dot));
}

}  // namespace seamwell
