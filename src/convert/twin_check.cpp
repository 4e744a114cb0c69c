#include "convert/twin_check.h"

#include <string>

namespace seamwell {

namespace {

// The whole file `path`, or false where it cannot be read whole. Graphics
// are bounded by the frame's own limits before any of them is converted.
bool readAll(const std::string& path, std::string& bytes) {
    BinaryFile file = BinaryFile::openForRead(path);
    if (!file.isOpen()) return false;
    const std::int64_t length = file.length();
    if (length < 0) return false;
    bytes.resize(static_cast<std::size_t>(length));
    for (char& byte : bytes) byte = static_cast<char>(file.readByte());
    return file.error() == 0;
}

// What converting in `direction` gives, compared with the destination now.
TwinsContent compareConverted(GraphicsKind kind, Direction direction, const PairPaths& paths,
                              const ComparedPair& compared, const std::string& folder) {
    ConvertOptions options;
    options.folder = folder;
    PendingConversion pending = pendingConversion(direction, paths, compared, options);
    writeConversion(pending, kind);
    if (!pending.waiting) return TwinsContent::Unknown;
    TwinsContent verdict = TwinsContent::Unknown;
    std::string converted;
    std::string destination;
    // Closed before it is read back: Windows lets no one else open a file
    // being written.
    if (pending.replacement.file.close() && readAll(pending.replacement.temporaryPath, converted) &&
        readAll(pending.destination.path, destination))
        verdict = converted == destination ? TwinsContent::Match : TwinsContent::Differ;
    abandonReplacement(pending.replacement);
    return verdict;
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
