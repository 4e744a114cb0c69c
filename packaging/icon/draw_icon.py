#!/usr/bin/env python3
"""Draws Seamwell's icon, the one picture behind every copy of it: four tiles
framed by grout lines in the grout colour the grouted files use.

    draw_icon.py OUTDIR

writes into OUTDIR:
    seamwell.svg                 the scalable icon
    NxN/seamwell.png             one PNG for each size in PNG_SIZES
    seamwell.ico                 the Windows icon (ICO_SIZES)

Each raster size is drawn on whole pixels rather than scaled from the SVG, so
the grout stays sharp at 16x16. Only the standard library is used, and the
output depends on nothing but this file.
"""

import os
import struct
import sys
import zlib

# The picture, in units of its side.
GROUT = (0xE0, 0xA0, 0x00)  # index 16 of the unmasked grouted sheets
TILES = [  # reading order: top left, top right, bottom left, bottom right
    (0x30, 0x60, 0xC0),
    (0x40, 0xA0, 0x40),
    (0xC0, 0x40, 0x40),
    (0xF0, 0xF0, 0xF0),
]
GROUT_SHARE = 1 / 16  # each of the three grout lines across the side

# The hicolor sizes desktops look for, and what Windows asks of a program's
# icon: 16 and 32 for lists and title bars, 48 for the desktop, 256 for large
# views (stored as PNG, as Windows Vista and later read it; the others as
# 32-bit bitmaps, which every version reads).
PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
ICO_SIZES = [16, 24, 32, 48, 256]
ICO_PNG_FROM = 256


def layout(side):
    """The grout width, the tile width and the margin on whole pixels for a
    square of `side` pixels; the margin takes what an odd split leaves over."""
    grout = max(1, round(side * GROUT_SHARE))
    tile = (side - 3 * grout) // 2
    margin = (side - 3 * grout - 2 * tile) // 2
    return grout, tile, margin


def pixels(side):
    """Rows of RGBA tuples, top row first; the margin is transparent."""
    grout, tile, margin = layout(side)
    inner = 3 * grout + 2 * tile

    def colour(offset):
        # Where `offset` falls along one axis: None outside, -1 on grout, else
        # the tile's column or row.
        if offset < margin or offset >= margin + inner:
            return None
        offset -= margin
        for index in range(2):
            start = grout + index * (tile + grout)
            if start <= offset < start + tile:
                return index
        return -1

    rows = []
    for y in range(side):
        row_index = colour(y)
        row = []
        for x in range(side):
            column_index = colour(x)
            if row_index is None or column_index is None:
                row.append((0, 0, 0, 0))
            elif row_index < 0 or column_index < 0:
                row.append(GROUT + (255,))
            else:
                row.append(TILES[2 * row_index + column_index] + (255,))
        rows.append(row)
    return rows


def png(side):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels(side))
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bitmap(side):
    """A 32-bit BITMAPINFOHEADER image as ICO files hold it: twice the height
    (colour rows, then the AND mask), rows bottom-up."""
    rows = pixels(side)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((side + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, alpha) in enumerate(row):
            if alpha == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def ico():
    images = [png(side) if side >= ICO_PNG_FROM else ico_bitmap(side) for side in ICO_SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for side, image in zip(ICO_SIZES, images):
        # A side of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32,
                                 len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


def svg():
    unit = 16  # the view box: one grout line is one unit wide
    grout = GROUT_SHARE * unit
    tile = (unit - 3 * grout) / 2
    rects = [f'  <rect width="{unit}" height="{unit}" fill="#{bytes(GROUT).hex()}"/>']
    for index, fill in enumerate(TILES):
        x = grout + (index % 2) * (tile + grout)
        y = grout + (index // 2) * (tile + grout)
        rects.append(f'  <rect x="{x:g}" y="{y:g}" width="{tile:g}" height="{tile:g}" '
                     f'fill="#{bytes(fill).hex()}"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            f'viewBox="0 0 {unit} {unit}">\n' + "\n".join(rects) + "\n</svg>\n").encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUTDIR")
    out = sys.argv[1]
    write(os.path.join(out, "seamwell.svg"), svg())
    for side in PNG_SIZES:
        write(os.path.join(out, f"{side}x{side}", "seamwell.png"), png(side))
    write(os.path.join(out, "seamwell.ico"), ico())


if __name__ == "__main__":
    main()
