#include "convert/twin_check.h"

#include <cstdint>
#include <string>

namespace seamwell {

namespace {

// What converting in `direction` gives, written into a scratch file that
// no folder names, compared with the destination now.
TwinsContent compareConverted(GraphicsKind kind, Direction direction, const PairPaths& paths,
                              const ComparedPair& compared, const std::string& folder) {
    ConvertOptions options;
    options.folder = folder;
    BinaryFile converted = BinaryFile::createScratch();
    if (!converted.isOpen() ||
        !previewConversion(kind, direction, paths, compared, options, converted).ok())
        return TwinsContent::Unknown;
    BinaryFile destination =
        BinaryFile::openForRead(pathOf(paths, directionInfo(direction).destination));
    if (!destination.isOpen()) return TwinsContent::Unknown;
    const std::int64_t length = converted.length();
    bool same = length == destination.length();
    converted.seek(0);
    for (std::int64_t i = 0; same && i < length; ++i)
        same = converted.readByte() == destination.readByte();
    if (converted.error() != 0 || destination.error() != 0) return TwinsContent::Unknown;
    return same ? TwinsContent::Match : TwinsContent::Differ;
}

}  // namespace

TwinsContent compareTwins(GraphicsKind kind, const PairPaths& paths, const ComparedPair& compared,
                          const std::string& folder) {
    // The last conversion went one way, unknown which: either way's result
    // standing as its destination shows the pair as that conversion left it.
    const TwinsContent engrouted =
        compareConverted(kind, Direction::Engrout, paths, compared, folder);
    if (engrouted == TwinsContent::Match) return engrouted;
    const TwinsContent degrouted =
        compareConverted(kind, Direction::Degrout, paths, compared, folder);
    if (degrouted == TwinsContent::Match) return degrouted;
    return engrouted == TwinsContent::Differ || degrouted == TwinsContent::Differ
               ? TwinsContent::Differ
               : TwinsContent::Unknown;
}

}  // namespace seamwell
