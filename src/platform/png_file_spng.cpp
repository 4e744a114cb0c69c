// PNG writing through libspng, progressive: one row encoded at a time.
#include <cerrno>
#include <memory>
#include <vector>

#include <spng.h>

#include "platform/binary_file.h"
#include "platform/png_file.h"
#include "platform/system_error.h"

namespace seamwell {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// libspng hands the encoded bytes here; a failed write ends the encoding.
int writeEncoded(spng_ctx*, void* user, void* bytes, std::size_t length) {
    auto& file = *static_cast<BinaryFile*>(user);
    unsigned char* span = file.writeSpan(length);
    const auto* from = static_cast<const unsigned char*>(bytes);
    std::copy(from, from + length, span);
    return file.error() == 0 ? 0 : SPNG_IO_ERROR;
}

PngError libraryError(int code, const BinaryFile& file) {
    if (file.error() != 0) return {.systemError = file.error(), .failed = true};
    return {.detail = spng_strerror(code), .failed = true};
}

constexpr int kCompressionLevel = 3;  // zlib's 0 to 9

}  // namespace

PngError writePng(const std::string& path, std::int32_t width, std::int32_t height,
                  const PngRowSource& rows) {
    if (width < 1 || height < 1 || width > kMaxPngSide || height > kMaxPngSide)
        return {.detail = "invalid image size", .failed = true};
    BinaryFile file = BinaryFile::createForWrite(path);
    if (!file.isOpen())
        return {.systemError = file.error() != 0 ? file.error() : EIO, .failed = true};
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return {.detail = "out of memory", .failed = true};
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int code = spng_set_png_stream(context.get(), writeEncoded, &file);
    // Pictures of flat colours compress well as they are: the levels above,
    // and the filters that guess each row's best, cost time for a few per cent.
    if (code == 0)
        code = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    if (code == 0)
        code = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    if (code == 0) code = spng_set_ihdr(context.get(), &header);
    if (code == 0)
        code = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                 SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (std::int32_t y = 0; code == 0 && y < height; ++y) {
        rows(y, row.data());
        code = spng_encode_row(context.get(), row.data(), row.size());
    }
    // The last row ends the image: libspng says so with SPNG_EOI.
    if (code != 0 && code != SPNG_EOI) return libraryError(code, file);
    context.reset();
    if (!file.close()) return {.systemError = file.error(), .failed = true};
    return {};
}

std::string pngErrorText(const PngError& error) {
    return error.systemError != 0 ? systemErrorText(error.systemError) : error.detail;
}

}  // namespace seamwell
