/*
 * Turns a picture of palette indexes into the bytes of a BMP file in many layouts, and turns a
 * plain file back into such a picture. The writer works back to front: it lays out the rows,
 * encodes them as an RLE stream or as packed rows, and only then builds the header, because the
 * offsets and sizes in it depend on the encoded pixels. Header, masks, palette, gap and pixels are
 * then joined in that order, which must agree with the computed pixel offset. Rows stay in file
 * order, bottom row first, until a top-down file reverses them. Palette rebuilding works on the
 * picture alone and touches no file bytes.
 */
#include "bmp_variants.h"

#include <algorithm>
#include <map>

#include "grout/bmp_header.h"

namespace seamwell::test {

namespace {

using demo::Bytes;

// Low byte first, as BMP fields are stored: 0x1234 becomes 34 12. Bits above the lowest 16 are
// dropped.
void putWord(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void putLong(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Bytes in an uncompressed row, rounded up to whole 32-bit units. Five pixels at 4 bits are 20
// bits: (20 + 31) / 32 = 1 unit, so 4 bytes. Nine pixels at 8 bits are 72 bits: 103 / 32 = 3
// units, so 12 bytes.
std::size_t standardRow(std::int32_t width, int bits) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// One row of indexes at 1, 4 or 8 bits (the leftmost pixel in the high
// bits), or of their colours at 24 or 32 bits, padded to 32 bits.
void rowBytes(const std::vector<std::uint8_t>& row, int bits,
              const std::vector<std::uint32_t>& palette, bool bitFields, Bytes& out) {
    // The buffer already holds the earlier rows, so the padding at the end is measured from here.
    const std::size_t start = out.size();
    if (bits > 8) {
        for (std::uint8_t index : row) {
            const std::uint32_t colour = palette[index] & 0xFFFFFF;
            if (bitFields) {
                // The colour moves up a byte to make room for alpha: 0x112233 becomes 0x11223380,
                // stored as 80 33 22 11. This must match the masks that writeVariant puts in the
                // header.
                putLong(out, colour << 8 | 0x80);
                continue;
            }
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                        static_cast<std::uint8_t>(colour >> 16)});
            if (bits == 32) out.push_back(0xFF);
        }
    } else {
        const std::size_t perByte = static_cast<std::size_t>(8 / bits);
        // Each pass packs one byte, and places past the end of the row count as 0. At 4 bits the
        // pixels 1, 2, 3 give 0x12 and 0x30. An index too big for the depth would spill into its
        // left neighbour, so indexes must fit.
        for (std::size_t x = 0; x < row.size(); x += perByte) {
            std::uint32_t byte = 0;
            for (std::size_t k = 0; k < perByte; ++k)
                byte = byte << bits | (x + k < row.size() ? row[x + k] : 0u);
            out.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    out.resize(start + standardRow(static_cast<std::int32_t>(row.size()), bits), 0);
}

// Pixels a literal (absolute) chunk takes before a run of three or a stretch
// of four zeros begins, at most 255.
std::size_t literalLength(const std::vector<std::uint8_t>& row, std::size_t x) {
    // The limit of 255 comes from the chunk's length being stored in one byte.
    std::size_t n = 0;
    while (x + n < row.size() && n < 255) {
        const std::size_t at = x + n;
        if (at + 2 < row.size() && row[at] == row[at + 1] && row[at] == row[at + 2]) break;
        if (at + 3 < row.size() && row[at] == 0 && row[at + 1] == 0 && row[at + 2] == 0 &&
            row[at + 3] == 0)
            break;
        ++n;
    }
    return n;
}

// One row of an RLE stream: deltas over stretches of zeros, runs of equal
// pixels, literal chunks (padded to 16 bits) and single pixels as runs of
// one; trailing zeros are left to the end of line.
void rleRow(const std::vector<std::uint8_t>& row, bool four, Bytes& out) {
    std::size_t x = 0;
    while (x < row.size()) {
        // Leaving the zeros out relies on a reader taking pixels the stream never sets as index 0,
        // as the deltas below do too.
        if (std::all_of(row.begin() + static_cast<std::ptrdiff_t>(x), row.end(),
                        [](std::uint8_t p) { return p == 0; }))
            return;
        std::size_t zeros = 0;
        while (x + zeros < row.size() && row[x + zeros] == 0 && zeros < 255) ++zeros;
        // A delta takes four bytes: the escape 0, 2, then columns to the right and rows up. Ten
        // zeros become 00 02 0A 00. Shorter stretches fall through and are written as runs or
        // literals.
        if (zeros >= 4) {
            out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(zeros), 0});
            x += zeros;
            continue;
        }
        std::size_t run = 1;
        while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
        if (run >= 3) {
            // In RLE4 the value byte holds two pixels that alternate, so both halves carry the
            // same index: seven pixels of index 5 become 07 55.
            const std::uint8_t value =
                four ? static_cast<std::uint8_t>(row[x] << 4 | row[x]) : row[x];
            out.insert(out.end(), {static_cast<std::uint8_t>(run), value});
            x += run;
            continue;
        }
        const std::size_t literal = std::max<std::size_t>(1, literalLength(row, x));
        // After a 0 byte, the counts 0, 1 and 2 mean end of line, end of bitmap and delta. A
        // literal chunk therefore needs at least three pixels, and one or two are written as runs
        // of one. In RLE4 such a run shows only the high half: index 7 becomes 01 70.
        if (literal < 3) {
            for (std::size_t k = 0; k < literal; ++k)
                out.insert(out.end(),
                           {1, four ? static_cast<std::uint8_t>(row[x + k] << 4) : row[x + k]});
            x += literal;
            continue;
        }
        out.insert(out.end(), {0, static_cast<std::uint8_t>(literal)});
        std::size_t bytes = 0;
        // RLE4 packs two pixels to a byte, so the byte count needed for the padding is kept apart
        // from the pixel count. The pixels 1, 2, 3, 4, 5 become 00 05 12 34 50, and a 00 pads the
        // three data bytes to four.
        for (std::size_t k = 0; k < literal; k += four ? 2 : 1, ++bytes) {
            if (!four) {
                out.push_back(row[x + k]);
            } else {
                const std::uint8_t low = k + 1 < literal ? row[x + k + 1] : 0;
                out.push_back(static_cast<std::uint8_t>(row[x + k] << 4 | low));
            }
        }
        if (bytes % 2 != 0) out.push_back(0);
        x += literal;
    }
}

Bytes rleStream(bool four, const std::vector<std::vector<std::uint8_t>>& rows) {
    Bytes out;
    // Empty rows at the top of the picture get no bytes, since the end of bitmap leaves them
    // unset. A picture of zeros alone becomes just 00 01.
    std::size_t last = rows.size();
    while (last > 0 && std::all_of(rows[last - 1].begin(), rows[last - 1].end(),
                                   [](std::uint8_t v) { return v == 0; }))
        --last;
    for (std::size_t y = 0; y < last; ++y) {
        const bool empty =
            std::all_of(rows[y].begin(), rows[y].end(), [](std::uint8_t v) { return v == 0; });
        // The delta moves up without changing the column, which works because the position is at
        // column 0 here: at the start, after an end of line, or after another such delta.
        if (empty) {
            out.insert(out.end(), {0, 2, 0, 1});  // straight up a row from its start
            continue;
        }
        rleRow(rows[y], four, out);
        // The last row written needs no end of line, as the end of bitmap follows it directly.
        if (y + 1 < last) out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

}  // namespace

// Expects a 54-byte header, a full palette directly behind it, and 4 or 8 bits a pixel.
Picture readPicture(const Bytes& file) {
    Picture p;
    p.width = static_cast<std::int32_t>(demo::getLong(file, 18));
    p.height = static_cast<std::int32_t>(demo::getLong(file, 22));
    p.bitsPerPixel = file[28];
    const std::size_t entries = std::size_t{1} << p.bitsPerPixel;
    for (std::size_t i = 0; i < entries; ++i) p.palette.push_back(demo::getLong(file, 54 + 4 * i));
    const std::size_t offset = demo::getLong(file, 10);
    const std::size_t stride = standardRow(p.width, p.bitsPerPixel);
    for (std::int32_t y = 0; y < p.height; ++y) {
        for (std::int32_t x = 0; x < p.width; ++x) {
            const std::size_t row = offset + static_cast<std::size_t>(y) * stride;
            const auto ux = static_cast<std::size_t>(x);
            std::uint8_t value = 0;
            // Pixel bytes past the end of the file read as index 0, so a file cut short still
            // gives width x height pixels. At 4 bits the even column is the high half of its byte.
            if (p.bitsPerPixel == 8)
                value = row + ux < file.size() ? file[row + ux] : 0;
            else if (row + ux / 2 < file.size())
                value = static_cast<std::uint8_t>(
                    (ux % 2 == 0 ? file[row + ux / 2] >> 4 : file[row + ux / 2]) & 0x0F);
            p.pixels.push_back(value);
        }
    }
    return p;
}

Bytes writeVariant(const Picture& p, const VariantOptions& o) {
    const std::int32_t width = p.width + o.extraWidth;
    std::vector<std::vector<std::uint8_t>> rows;  // file order, bottom-up
    for (std::int32_t y = 0; y < p.height; ++y) {
        // The row starts out full of index 5, and copying the picture over it leaves that value in
        // the extra columns only.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 5);
        for (std::int32_t x = 0; x < p.width; ++x) row[static_cast<std::size_t>(x)] = p.at(x, y);
        rows.push_back(row);
    }
    Bytes pixels;
    const int bits = o.bitsPerPixel == 0 ? p.bitsPerPixel : o.bitsPerPixel;
    const bool four = bits == 4;
    if (o.rle) {
        pixels = rleStream(four, rows);
    } else {
        // Only uncompressed rows are turned round; an RLE stream is built bottom-up.
        if (o.topDown) std::reverse(rows.begin(), rows.end());
        for (const auto& row : rows) rowBytes(row, bits, p.palette, o.bitFields, pixels);
    }
    // Pixels above 8 bits carry their own colours, so they get a palette only when paletteEntries
    // asks for one.
    const std::size_t fullPalette = bits > 8 ? 0 : std::size_t{1} << bits;
    const std::size_t entries =
        o.paletteEntries == 0 ? fullPalette : static_cast<std::size_t>(o.paletteEntries);
    const std::int32_t headerSize = o.os2 ? 12 : o.infoHeaderSize;
    // A 40-byte header has its colour masks behind it.
    const std::int32_t masks = o.bitFields && headerSize == 40 ? 12 : 0;
    // A default 4-bit picture gives 14 + 40 + 0 + 4 * 16 + 0 = 118. With the OS/2 header at 8 bits
    // it is 14 + 12 + 3 * 256 = 794.
    const std::uint32_t pixelOffset = static_cast<std::uint32_t>(
        14 + headerSize + masks + (o.os2 ? 3 : 4) * static_cast<std::int32_t>(entries) + o.gap);

    const BmpHeaderBytes header = bmpHeaderBytes({
        .fileSize = pixelOffset + static_cast<std::uint32_t>(pixels.size()),
        .pixelOffset = pixelOffset,
        .infoHeaderSize = static_cast<std::uint32_t>(headerSize),
        .width = width,
        .height = o.topDown ? -p.height : p.height,
        .bitsPerPixel = static_cast<std::uint16_t>(bits),
        .compression = o.rle ? (four ? kRle4 : kRle8) : (o.bitFields ? kBitFields : kUncompressed),
        .imageSize = o.rle ? static_cast<std::uint32_t>(pixels.size()) : 0u,
        .horizontalResolution = 2835,  // 72 dpi, as editors write it
        .verticalResolution = 2835,
        .coloursUsed = static_cast<std::uint32_t>(o.paletteEntries),
    });
    if (o.os2) {  // the file header, then width, height, planes and depth in 16 bits each
        // Keeps the header bytes up to and including the info header's size field. The four 16-bit
        // fields that follow bring that header to 4 + 8 = 12 bytes.
        Bytes out(header.begin(), header.begin() + kInfoHeaderSizeField + 4);
        for (std::uint32_t field :
             {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(p.height), 1u,
              static_cast<std::uint32_t>(bits)})
            putWord(out, field);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint32_t colour = i < p.palette.size() ? p.palette[i] : 0;
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                        static_cast<std::uint8_t>(colour >> 16)});
        }
        // The pixel offset already counts these filler bytes, so a reader that goes by the offset
        // passes over them.
        out.insert(out.end(), static_cast<std::size_t>(o.gap), 0xEE);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    Bytes out(header.begin(), header.end());
    // The later header versions: colour masks, colour space, gamma, intent...
    out.resize(static_cast<std::size_t>(kInfoHeaderSizeField + o.infoHeaderSize), 0);
    if (o.infoHeaderSize >= 108) {  // the colour space: "sRGB", stored backwards
        const char space[] = "BGRs";
        for (std::size_t i = 0; i < 4; ++i)
            out[kInfoHeaderSizeField + 56 + i] = static_cast<std::uint8_t>(space[i]);
    }
    if (o.bitFields) {  // red, green, blue and, where the header has room, alpha
        const auto at = static_cast<std::size_t>(kColourMasksField);
        // Behind a 40-byte header this adds the 12 bytes already counted in the pixel offset. In a
        // longer header the masks lie inside it and the size stays as it is.
        out.resize(std::max<std::size_t>(out.size(), at + 12));
        const std::uint32_t fields[] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
        for (std::size_t f = 0; f < (o.infoHeaderSize >= 56 ? 4u : 3u); ++f)
            for (std::size_t b = 0; b < 4; ++b)
                out[at + 4 * f + b] = static_cast<std::uint8_t>(fields[f] >> (8 * b));
    }
    // Entries the picture has no colour for are written as 0, for example the upper 240 when a
    // 4-bit picture is written at 8 bits.
    for (std::size_t i = 0; i < entries; ++i) putLong(out, i < p.palette.size() ? p.palette[i] : 0);
    out.insert(out.end(), static_cast<std::size_t>(o.gap), 0xEE);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Picture rebuilt(const Picture& p) {
    std::map<std::uint32_t, std::uint8_t, std::greater<>> colours;  // brightest first
    // emplace ignores a colour already there, which is how equal palette entries merge. The top
    // byte is masked off, so it cannot keep two equal colours apart.
    for (std::uint8_t index : p.pixels) colours.emplace(p.palette[index] & 0xFFFFFF, 0);
    Picture out = p;
    out.bitsPerPixel = colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : 8;
    out.palette.assign(std::size_t{1} << out.bitsPerPixel, 0);
    // Numbers are given in map order, brightest first. With 256 colours the counter wraps to 0
    // only after the last entry is stored.
    std::uint8_t next = 0;
    for (auto& [colour, index] : colours) {
        index = next;
        out.palette[next++] = colour;
    }
    // The pixels still hold old indexes, so the lookup goes through the old palette. With old
    // entries 0 and 2 black, 1 red (0xFF0000) and 3 white, the pixels 0, 1, 2, 3 become 2, 1, 2,
    // 0.
    for (std::uint8_t& index : out.pixels) index = colours[p.palette[index] & 0xFFFFFF];
    return out;
}

}  // namespace seamwell::test
