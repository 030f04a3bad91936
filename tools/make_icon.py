#!/usr/bin/env python3
"""Draws the program icon: a 32x32, 24-bit icon file with its mask (3,262 bytes), the same as a PNG, and PNGs for
the desktop's icon theme at 16, 48 and 256 pixels, each drawn from the shapes at its own size (edges smoothed by
sampling every pixel 8 x 8 times), not scaled from 32; at 16 pixels the sprocket holes are left out.

A magnifying glass over a strip of film on a rounded teal tile. Run it again after changing the drawing:
    python3 tools/make_icon.py resources/icon.ico
"""
import math
import struct
import sys
import zlib

W = H = 32


def pixel(x, y, holes=True):
    return shape(x + 0.5, y + 0.5, holes)


def shape(cx, cy, holes=True):
    """The drawing at a point given in the 32-unit square; None outside the tile."""
    # rounded tile, transparent outside
    r = 5.0
    dx = max(r - cx, 0, cx - (W - r))
    dy = max(r - cy, 0, cy - (H - r))
    if dx * dx + dy * dy > r * r:
        return None
    colour = (20, 120, 140)
    # film strip across the lower half with sprocket holes
    if 17 <= cy <= 27:
        colour = (30, 30, 36)
        if holes and (cy <= 19 or cy >= 25) and int(cx) % 4 in (1, 2):
            colour = (235, 235, 235)
        if 20 <= cy <= 24 and 3 <= cx <= 29 and int(cx) % 7 != 0:
            colour = (250, 190, 60)
    # magnifier: ring and handle
    mx, my = 13.0, 12.0
    d = math.hypot(cx - mx, cy - my)
    if d <= 6.0:
        colour = (200, 235, 245) if d <= 4.6 else (255, 255, 255)
    hx, hy = cx - mx, cy - my
    along = (hx + hy) / math.sqrt(2)
    across = abs(hx - hy) / math.sqrt(2)
    if 6.0 <= along <= 13.0 and across <= 1.6:
        colour = (230, 70, 50)
    return colour


def png(size, pixels):
    """An RGBA PNG from a function (x, y) -> (r, g, b, a)."""
    raw = b""
    for y in range(size):
        raw += b"\0" + b"".join(bytes(pixels(x, y)) for x in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def drawn(size, samples=8):
    """The icon drawn at size pixels: each pixel the average of samples x samples points of the shapes."""
    unit = W / size
    holes = size >= 32

    def at(x, y):
        r = g = b = a = 0
        for i in range(samples):
            for j in range(samples):
                p = shape((x + (i + 0.5) / samples) * unit, (y + (j + 0.5) / samples) * unit, holes)
                if p is not None:
                    r, g, b, a = r + p[0], g + p[1], b + p[2], a + 1
        if a == 0:
            return (0, 0, 0, 0)
        return (r // a, g // a, b // a, round(255 * a / (samples * samples)))

    return png(size, at)


def main(out):
    rows, mask = [], []
    for y in reversed(range(H)):  # bottom-up
        row, bits = bytearray(), 0
        for x in range(W):
            p = pixel(x, y)
            if p is None:
                row += b"\0\0\0"
                bits |= 1 << (31 - x)
            else:
                row += bytes((p[2], p[1], p[0]))
        rows.append(bytes(row))
        mask.append(struct.pack(">I", bits))
    colour = b"".join(rows)
    andmask = b"".join(mask)
    header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 24, 0, len(colour) + len(andmask), 0, 0, 0, 0)
    image = header + colour + andmask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 0, 0, len(image), 22)
    data = directory + image
    assert len(data) == 3262, len(data)
    with open(out, "wb") as f:
        f.write(data)
    # The same drawing as a PNG with alpha, pixel for pixel, for the desktop's icon theme at 32.
    def exact(x, y):
        p = pixel(x, y)
        return (0, 0, 0, 0) if p is None else (p[0], p[1], p[2], 255)

    base = out.rsplit(".", 1)[0]
    with open(base + ".png", "wb") as f:
        f.write(png(W, exact))
    for size in (16, 48, 256):
        with open("%s-%d.png" % (base, size), "wb") as f:
            f.write(drawn(size))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/icon.ico")
