#!/usr/bin/env python3
"""Draws the Windows module's icon (group 100) and side bitmap (101): a parcel with an arrow leaving it.

Run from the source tree: python3 scripts/draw-resources.py; it rewrites src/resources/quzsfx.ico and quzsfx.bmp.
Everything is drawn here from plain shapes, so the pictures are ours and reproducible.
"""
import struct

BOX_FRONT = (196, 140, 70)
BOX_SIDE = (150, 100, 45)
BOX_TOP = (225, 180, 110)
TAPE = (245, 230, 190)
ARROW = (30, 120, 60)
OUTLINE = (60, 40, 20)


def blend(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def parcel(width, height, background):
    """A square picture (list of rows of RGB or None for transparent) of a parcel with a green arrow."""
    s = width / 32.0
    pixels = [[background(x, y) for x in range(width)] for y in range(height)]

    def put(x, y, colour):
        if 0 <= x < width and 0 <= y < height:
            pixels[y][x] = colour

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                put(x, y, colour)

    # The box: a front face, a slanted top and a right side, outlined.
    rect(4, 14, 22, 30, BOX_FRONT)
    for row in range(int(6 * s)):
        shift = int(row)
        for x in range(int(4 * s) + int(6 * s) - shift, int(22 * s) + int(6 * s) - shift):
            put(x, int(8 * s) + row, BOX_TOP)
    for col in range(int(6 * s)):
        for y in range(int(14 * s) - col, int(30 * s) - col):
            put(int(22 * s) + col, y, BOX_SIDE)
    rect(11, 14, 15, 30, TAPE)
    for x in range(int(4 * s), int(22 * s)):
        put(x, int(14 * s), OUTLINE)
        put(x, int(30 * s) - 1, OUTLINE)
    for y in range(int(14 * s), int(30 * s)):
        put(int(4 * s), y, OUTLINE)
        put(int(22 * s) - 1, y, OUTLINE)
    # The arrow rising out of the box.
    rect(23, 6, 27, 14, ARROW)
    for row in range(int(5 * s)):
        for x in range(int(20 * s) + row, int(30 * s) - row):
            put(x, int(6 * s) - row, ARROW)
    return pixels


def icon_image(size):
    pixels = parcel(size, size, lambda x, y: None)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for p in row:
            colour += bytes((0, 0, 0, 0)) if p is None else bytes((p[2], p[1], p[0], 255))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_icon(path):
    images = [icon_image(32), icon_image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def write_bitmap(path):
    """The start and licence dialogs' side picture, 61x186 dialog units: a sky gradient with the parcel."""
    width, height = 92, 302
    top, bottom = (40, 70, 140), (150, 190, 235)
    palette = [blend(top, bottom, i / 191.0) for i in range(192)]
    for colour in (BOX_FRONT, BOX_SIDE, BOX_TOP, TAPE, ARROW, OUTLINE):
        palette.append(colour)
    palette += [(0, 0, 0)] * (256 - len(palette))
    index = {c: i for i, c in enumerate(palette) if i >= 192}
    sky = [[palette[min(191, y * 192 // height)] for _ in range(width)] for y in range(height)]
    art = parcel(64, 64, lambda x, y: None)
    for y in range(64):
        for x in range(64):
            if art[y][x] is not None:
                sky[200 + y][14 + x] = art[y][x]
    rows = bytearray()
    stride = (width + 3) & ~3
    for row in reversed(sky):
        line = bytearray(index[p] if p in index else palette.index(p) for p in row)
        rows += line + bytes(stride - width)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    colours = b''.join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    offset = 14 + len(info) + len(colours)
    head = struct.pack('<2sIHHI', b'BM', offset + len(rows), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + colours + bytes(rows))


if __name__ == '__main__':
    write_icon('src/resources/quzsfx.ico')
    write_bitmap('src/resources/quzsfx.bmp')
