// Arbitrary bytes read back as a picture of either version of every kind:
// what a view or the command's picture shows of a file a user saved.
//
// Input: the convert target's (its seeds serve): byte 0 picks the version
// (bit 0: normal, else grouted) and the kind (the rest, modulo the number of
// kinds); byte 1 is not used; the remaining bytes are the file.
//
// Invariants: no crash and no sanitizer report; a file is shown or says why
// not; a picture keeps exactly its kept rows of kept pixels, within
// kMaxPicturePixels, at a whole shrink that covers it; a file against
// itself changes no cell, and against no file every cell.
#include <cstdint>
#include <string>

#include "convert/picture.h"
#include "fuzz_support.h"

namespace {

using namespace seamwell;
using fuzz::broken;

constexpr std::size_t kMaxInput = 1 << 16;

void checkPicture(const Picture& picture) {
    if (!picture.shown && picture.problem.empty() && picture.width != 0)
        broken("a picture neither shown nor refused");
    if (picture.pixels.size() != placeOf(0, picture.keptHeight, picture.keptWidth))
        broken("the kept pixels are not the kept rows");
    if (std::int64_t{picture.keptWidth} * picture.keptHeight > kMaxPicturePixels)
        broken("a picture kept larger than the limit");
    if (std::int64_t{picture.keptWidth} * picture.shrink < picture.width ||
        std::int64_t{picture.keptHeight} * picture.shrink < picture.height)
        broken("the kept pixels do not cover the picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    const Version version = (data[0] & 1) == 0 ? Version::Normal : Version::Grouted;
    const KindInfo& info = kKinds[(data[0] >> 1) % kKindCount];
    const std::string path = fuzz::scratchFolder() + "/picture.bmp";
    fuzz::writeBytes(path, data + 2, size - 2);

    const ChangePicture same = compareVersionFiles(info.kind, version, path, path);
    checkPicture(same.after);
    if (same.changedCount != 0) broken("a file changed against itself");
    const ChangePicture created = compareVersionFiles(info.kind, version, {}, path);
    checkPicture(created.after);
    if (created.before.shown) broken("no file shown");
    if (created.changedCount != std::int64_t{created.grid.across} * created.grid.down)
        broken("a new file with cells unchanged");
    return 0;
}
