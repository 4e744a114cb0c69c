#include "grout/source_format.h"

#include <algorithm>

#include "grout/bmp_header.h"
#include "grout/layout.h"

namespace seamwell {

namespace {

// The info header sizes of the Windows BMP versions 3 to 5 and of the two
// Adobe variants between them, and the OS/2 header, which stores its sizes
// in 16 bits and its palette in 3-byte entries.
constexpr std::int32_t kInfoHeaderSizes[] = {kOs2InfoHeaderSize, 40, 52, 56, 108, 124};
constexpr int kReadableDepths[] = {1, 4, 8, 24, 32};

bool knownInfoHeader(std::int32_t size) {
    return std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), size) !=
           std::end(kInfoHeaderSizes);
}

// The standard BMP row: width x bpp bits, rounded up to whole 32-bit words.
std::int64_t standardRowBytes(std::int32_t width, int bitsPerPixel) {
    return (static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// A colour field of a truecolour pixel: contiguous bits, at least 8 of them,
// of which the top 8 are taken.
struct Channel {
    int shift = 0;
    bool usable = false;
};
Channel channelOf(std::uint32_t mask) {
    if (mask == 0) return {};
    int low = 0;
    while ((mask >> low & 1u) == 0) ++low;
    int bits = 0;
    while (low + bits < 32 && (mask >> (low + bits) & 1u) != 0) ++bits;
    const bool contiguous = low + bits == 32 || (mask >> (low + bits)) == 0;
    return {.shift = low + bits - 8, .usable = contiguous && bits >= 8};
}

// Pixel `value` of a truecolour row as 0x00RRGGBB.
std::uint32_t truecolourOf(std::uint32_t value, const Channel channels[3]) {
    std::uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) colour = colour << 8 | ((value >> channels[c].shift) & 0xFFu);
    return colour;
}

// Writes the canonical rows pixel by pixel in file order. Every move an RLE
// stream makes goes forward, so what it skips is filled as it goes: constant
// memory, whatever the size. With no file it only keeps count.
class RowWriter {
public:
    RowWriter(BinaryFile* copy, const SourceFormat& format, const SourceNeeds& needs,
              const PixelMap& map)
        : copy_(copy),
          bits_(needs.copyBits),
          rowPixels_(needs.stageRowBytes * 8 / needs.copyBits),
          rows_(needs.stageRows),
          pictureWidth_(std::min<std::int64_t>(format.width, rowPixels_)),
          height_(format.height),
          map_(map) {}

    const CopyOutcome& outcome() const { return outcome_; }
    std::int64_t pictureWidth() const { return pictureWidth_; }

    // Pixel `value` (a source index) at column `x` of file row `y`, where
    // (y, x) is not before the last pixel put. Outside the picture: dropped.
    void put(std::int64_t y, std::int64_t x, std::uint32_t value) {
        if (y >= rows_ || x >= pictureWidth_) return;
        fillTo(y, x);
        emit(mapped(value));
        ++column_;
    }

    // Moves on to column `x` of row `y`, filling what lies between.
    void fillTo(std::int64_t y, std::int64_t x) {
        if (row_ < y && row_ < rows_) {
            fillRow(rowPixels_);
            column_ = 0;
            ++row_;
            const std::int64_t whole = std::min(y, rows_) - row_;
            if (whole > 0) fillWholeRows(whole);
        }
        if (row_ < rows_) fillRow(std::min(x, rowPixels_));
    }
    void finish() { fillTo(rows_, 0); }

private:
    std::uint32_t mapped(std::uint32_t value) {
        const std::int16_t to = mapPixel(map_, value);
        if (to >= 0) return static_cast<std::uint32_t>(to);
        if (outcome_.fault == ConversionFault::None)
            outcome_ = {.fault = to == kTwoMatches ? ConversionFault::PaletteAmbiguous
                                                   : ConversionFault::PaletteUnmatched,
                        .colour = pixelColour(map_, value),
                        .x = column_,
                        .y = height_ - 1 - row_};
        return 0;
    }

    // `count` rows of index 0; without a file only their pixels' match matters.
    void fillWholeRows(std::int64_t count) {
        if (copy_ == nullptr) {
            if (pictureWidth_ > 0) mapped(0);
        } else {
            for (std::int64_t k = 0; k < count; ++k) {
                fillRow(rowPixels_);
                column_ = 0;
            }
        }
        row_ += count;
    }

    // Index 0 up to column `end` of the current row; inside the picture a
    // left-out pixel is source index 0 and so goes through the map.
    void fillRow(std::int64_t end) {
        if (column_ >= end) return;
        const std::int64_t picture =
            std::max<std::int64_t>(0, std::min(end, pictureWidth_) - column_);
        const std::uint32_t zero = picture > 0 ? mapped(0) : 0;
        if (copy_ == nullptr) {
            column_ = end;
            return;
        }
        for (std::int64_t k = 0; k < picture; ++k) emit(zero);
        column_ += picture;
        if (bits_ == kGroutedBitsPerPixel) {
            copy_->writeRepeated(0, end - column_);
            column_ = end;
        } else {
            for (; column_ < end; ++column_) emit(0);
        }
    }

    // One pixel; the left pixel of a 4-bit pair is the high nibble.
    void emit(std::uint32_t value) {
        if (copy_ == nullptr) return;
        if (bits_ == kGroutedBitsPerPixel) {
            copy_->writeByte(value);
        } else if (!halfFull_) {
            high_ = (value & 0x0F) << 4;
            halfFull_ = true;
        } else {
            copy_->writeByte(high_ | (value & 0x0F));
            halfFull_ = false;
        }
    }

    BinaryFile* copy_;
    int bits_;
    std::int64_t rowPixels_;
    std::int64_t rows_;
    std::int64_t pictureWidth_;
    std::int64_t height_;
    const PixelMap& map_;
    std::int64_t row_ = 0;
    std::int64_t column_ = 0;
    std::uint32_t high_ = 0;
    bool halfFull_ = false;
    CopyOutcome outcome_;
};

void writeCanonicalHeader(BinaryFile& copy, const SourceFormat& format, const SourceNeeds& needs,
                          const std::uint32_t palette[256]) {
    const int entries = 1 << needs.copyBits;
    writeBmpHeader(copy, ownBmpHeader(needs.copyBits, format.width, format.height,
                                      needs.stageRows * needs.stageRowBytes));
    for (int i = 0; i < entries; ++i) copy.writeLong(palette[i]);
}

// Whether some pixel of the source could lack a match: only then must a
// check without a copy read the pixels.
bool mapCanFail(const PixelMap& map, int bitsPerPixel) {
    if (map.byColour) return true;
    for (int i = 0; i < (1 << std::min(bitsPerPixel, 8)); ++i)
        if (map.to[i] < 0) return true;
    return false;
}

// The first `count` pixels of the row at the position: indexes of 1, 4 or 8
// bits (the leftmost in the high bits of a byte), or truecolour pixels.
void putRow(BinaryFile& source, const SourceFormat& format, const Channel channels[3],
            std::int64_t y, std::int64_t count, RowWriter& rows) {
    const int bits = format.bitsPerPixel;
    if (bits > 8) {
        for (std::int64_t x = 0; x < count; ++x) {
            std::uint32_t value = 0;
            for (int b = 0; b < bits / 8; ++b) value |= std::uint32_t{source.readByte()} << (8 * b);
            rows.put(y, x, truecolourOf(value, channels));
        }
        return;
    }
    const int perByte = 8 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::int64_t x = 0; x < count; x += perByte) {
        const std::uint32_t byte = source.readByte();
        for (int k = 0; k < perByte && x + k < count; ++k)
            rows.put(y, x + k, byte >> (8 - bits * (k + 1)) & mask);
    }
}

// Rows as they lie in the file, bottom row first in the copy.
void copyRows(BinaryFile& source, const SourceFormat& format, const SourceNeeds& needs,
              RowWriter& rows, BinaryFile* copy, const PixelMap& map) {
    // Without a copy to write or a match to check there is nothing to read:
    // the length has been checked.
    if (copy == nullptr && !mapCanFail(map, format.bitsPerPixel)) return;
    Channel channels[3];
    for (int c = 0; c < 3; ++c) channels[c] = channelOf(format.channelMask[c]);
    const std::int64_t taken =
        std::min<std::int64_t>(rows.pictureWidth(), format.rowBytes * 8 / format.bitsPerPixel);
    for (std::int64_t y = 0; y < needs.stageRows; ++y) {
        const std::int64_t fileRow = format.topDown ? format.height - 1 - y : y;
        source.seek(format.pixelOffset + fileRow * format.rowBytes);
        putRow(source, format, channels, y, taken, rows);
    }
}

// Decodes an RLE8 or RLE4 stream as the format defines it: a run (count,
// value), or an escape (0 then 0: end of line, 1: end of bitmap, 2: delta
// right and up, n >= 3: n literal pixels padded to a 16-bit boundary).
// Returns false when the stream ends before its end-of-bitmap while rows
// the stage needs are still open.
bool decodeRle(BinaryFile& source, const SourceFormat& format, const SourceNeeds& needs,
               RowWriter& rows) {
    const bool four = format.encoding == PixelEncoding::Rle4;
    std::int64_t x = 0;
    std::int64_t y = 0;
    source.seek(format.pixelOffset);
    auto available = [&](std::int64_t count) {
        return source.position() + count <= format.fileLength;
    };
    const std::int64_t rowsNeeded = std::min<std::int64_t>(format.height, needs.stageRows);
    while (y < rowsNeeded) {
        if (!available(2)) return false;
        const std::uint32_t count = source.readByte();
        const std::uint32_t value = source.readByte();
        if (count > 0) {
            for (std::uint32_t k = 0; k < count; ++k, ++x)
                rows.put(y, x, four ? ((k & 1) == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            ++y;
            x = 0;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (!available(2)) return false;
            x += source.readByte();
            y += source.readByte();
        } else {
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            const std::int64_t padded = bytes + (bytes & 1);
            if (!available(padded)) return false;
            std::uint32_t byte = 0;
            for (std::uint32_t k = 0; k < value; ++k, ++x) {
                if (!four) {
                    rows.put(y, x, source.readByte());
                    continue;
                }
                if ((k & 1) == 0) byte = source.readByte();
                rows.put(y, x, (k & 1) == 0 ? byte >> 4 : byte & 0x0F);
            }
            if ((bytes & 1) != 0) source.readByte();
        }
    }
    return true;
}

}  // namespace

SourceFormat readSourceFormat(BinaryFile& source, std::int64_t fileLength) {
    SourceFormat f;
    f.fileLength = fileLength;
    source.seek(kSignatureField);
    const std::uint32_t signature = source.readWord();
    source.seek(kPixelOffsetField);
    f.pixelOffset = static_cast<std::uint32_t>(source.readLong());
    source.seek(kInfoHeaderSizeField);
    f.infoHeaderSize = source.readLong();
    const bool os2 = f.infoHeaderSize == kOs2InfoHeaderSize;
    std::int32_t height = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t coloursUsed = 0;
    if (os2) {  // 16-bit width and height, the bits a pixel; nothing else
        source.seek(kOs2WidthField);
        f.width = static_cast<std::int32_t>(source.readWord());
        source.seek(kOs2HeightField);
        height = static_cast<std::int32_t>(source.readWord());
        source.seek(kOs2BitsPerPixelField);
        f.bitsPerPixel = static_cast<int>(source.readWord());
        f.paletteEntryBytes = 3;
    } else {
        f.width = source.readLong();
        height = source.readLong();
        source.seek(kBitsPerPixelField);
        f.bitsPerPixel = static_cast<int>(source.readWord());
        compression = static_cast<std::uint32_t>(source.readLong());
        source.seek(kColoursUsedField);
        coloursUsed = static_cast<std::uint32_t>(source.readLong());
    }

    auto refused = [&](ConversionFault fault) {
        f.fault = fault;
        return f;
    };
    if (signature != kBmpSignature) return refused(ConversionFault::NotBmp);
    if (!knownInfoHeader(f.infoHeaderSize)) return refused(ConversionFault::UnsupportedHeader);
    if (fileLength < kInfoHeaderSizeField + f.infoHeaderSize)
        return refused(ConversionFault::Truncated);
    if (std::find(std::begin(kReadableDepths), std::end(kReadableDepths), f.bitsPerPixel) ==
        std::end(kReadableDepths))
        return refused(ConversionFault::WrongBitDepth);
    if (compression == kUncompressed)
        f.encoding = PixelEncoding::Rows;
    else if (compression == kRle8 && f.bitsPerPixel == 8)
        f.encoding = PixelEncoding::Rle8;
    else if (compression == kRle4 && f.bitsPerPixel == 4)
        f.encoding = PixelEncoding::Rle4;
    else if (compression != kBitFields || f.bitsPerPixel != 32)
        return refused(ConversionFault::Compressed);
    // INT32_MIN has no positive counterpart.
    if (f.width < 0) return refused(ConversionFault::NegativeSize);
    if (height == INT32_MIN) return refused(ConversionFault::ImpossibleHeight);
    f.topDown = height < 0;
    f.height = f.topDown ? -height : height;
    // The format allows no top-down RLE: its deltas only move up.
    if (f.topDown && f.encoding != PixelEncoding::Rows) return refused(ConversionFault::Compressed);

    f.paletteOffset = kInfoHeaderSizeField + f.infoHeaderSize;
    if (compression == kBitFields) {
        source.seek(kColourMasksField);
        for (std::uint32_t& mask : f.channelMask)
            mask = static_cast<std::uint32_t>(source.readLong());
        for (std::uint32_t mask : f.channelMask)
            if (!channelOf(mask).usable) return refused(ConversionFault::UnsupportedHeader);
        // A 40-byte header has its three masks behind it, where the palette would begin.
        if (f.infoHeaderSize == kInfoHeaderSize) f.paletteOffset += 12;
    }
    if (!f.truecolour()) {
        const std::int64_t fullPalette = std::int64_t{1} << f.bitsPerPixel;
        // The OS/2 header has no count: the palette fills the room before the pixels.
        const std::int64_t held =
            os2 ? std::max<std::int64_t>(0, (f.pixelOffset - f.paletteOffset) / 3) : coloursUsed;
        f.paletteEntries = static_cast<int>(held == 0 || held > fullPalette ? fullPalette : held);
    }
    if (f.pixelOffset < f.paletteOffset + std::int64_t{f.paletteEntryBytes} * f.paletteEntries ||
        f.pixelOffset > fileLength)
        return refused(ConversionFault::PixelOffsetOutOfRange);
    return f;
}

std::int64_t canonicalCopyLength(const SourceNeeds& needs) {
    return ownPixelOffset(needs.copyBits) + needs.stageRows * needs.stageRowBytes;
}

ConversionFault settleRows(SourceFormat& f, const SourceNeeds& needs) {
    f.canonical = false;
    if (f.encoding != PixelEncoding::Rows) {
        const std::int64_t claimed = needs.stageRows * needs.stageRowBytes;
        const std::int64_t stream = f.fileLength - f.pixelOffset;
        if (claimed > kRleFreeClaim && claimed / kRleBytesPerStreamByte > stream)
            return ConversionFault::ClaimsTooMuch;
        return ConversionFault::None;
    }
    const std::int64_t padded = standardRowBytes(f.width, f.bitsPerPixel);
    const std::int64_t packed = needs.stageRowBytes;
    const std::int64_t available = f.fileLength - f.pixelOffset;
    f.rowBytes = padded;
    // Seamwell writes the rows of a masked bitmap or sprite sheet whose
    // panels are not a multiple of 8 pixels packed, without padding. Where
    // its own file of these counts would have such rows, the file's length
    // tells them (exactly their length) from an editor's padded rows (at
    // least theirs). The tile kinds' own rows are always standard ones.
    if (f.bitsPerPixel == needs.copyBits && packed != padded &&
        standardRowBytes(needs.canonicalWidth, f.bitsPerPixel) != packed && f.height > 0) {
        if (available == f.height * packed && !f.topDown)
            f.rowBytes = packed;
        else if (available < f.height * packed)
            return ConversionFault::Truncated;
        else if (available < f.height * padded)
            return ConversionFault::RowLayoutUnknown;
    }
    if (available < f.height * f.rowBytes) return ConversionFault::Truncated;
    f.canonical = f.bitsPerPixel == needs.copyBits && !f.topDown &&
                  f.infoHeaderSize == kInfoHeaderSize &&
                  f.pixelOffset == ownPixelOffset(f.bitsPerPixel) &&
                  f.paletteEntries >= kNormalPaletteEntries && f.rowBytes == needs.stageRowBytes;
    return ConversionFault::None;
}

void readPalette(BinaryFile& source, const SourceFormat& format, std::uint32_t palette[256]) {
    source.seek(format.paletteOffset);
    for (int i = 0; i < 256; ++i) {
        palette[i] = 0;
        if (i >= format.paletteEntries) continue;
        for (int b = 0; b < format.paletteEntryBytes; ++b)
            palette[i] |= std::uint32_t{source.readByte()} << (8 * b);
    }
}

CopyOutcome writeCanonicalCopy(BinaryFile& source, const SourceFormat& format,
                               const SourceNeeds& needs, const std::uint32_t palette[256],
                               const PixelMap& map, BinaryFile* copy) {
    if (copy != nullptr) writeCanonicalHeader(*copy, format, needs, palette);
    RowWriter rows(copy, format, needs, map);
    if (format.encoding == PixelEncoding::Rows) {
        copyRows(source, format, needs, rows, copy, map);
    } else if (!decodeRle(source, format, needs, rows)) {
        return {.fault = ConversionFault::Truncated};
    }
    rows.finish();
    return rows.outcome();
}

}  // namespace seamwell
