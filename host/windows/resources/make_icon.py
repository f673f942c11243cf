#!/usr/bin/env python3
"""Draws the Pelodex application icon and writes it as a Windows .ico file.

The icon is a time-clock face (white ring, two hands, an amber hub) on a teal
rounded square. The file holds ten images: 256 x 256 at 32 bits (PNG
compressed), and 48, 32 and 16 pixels square at 4, 8 and 32 bits each.
Standard library only; the output is the same on every run.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

TEAL_TOP = (13, 148, 136)
TEAL_BOTTOM = (15, 94, 89)
WHITE = (255, 255, 255)
AMBER = (251, 191, 36)


def rounded_box(x, y, half, radius):
    qx = abs(x - 0.5) - half + radius
    qy = abs(y - 0.5) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, width):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - width


def layers(x, y):
    """(distance, colour) of each shape from back to front, at a point in 0..1."""
    shade = max(0.0, min(1.0, y))
    teal = tuple(round(a + (b - a) * shade) for a, b in zip(TEAL_TOP, TEAL_BOTTOM))
    ring = abs(math.hypot(x - 0.5, y - 0.5) - 0.30) - 0.04
    hour = segment(x, y, 0.5, 0.5, 0.5, 0.31, 0.035)
    minute = segment(x, y, 0.5, 0.5, 0.67, 0.5, 0.03)
    hub = math.hypot(x - 0.5, y - 0.5) - 0.05
    return [
        (rounded_box(x, y, 0.46, 0.20), teal),
        (ring, WHITE),
        (hour, WHITE),
        (minute, WHITE),
        (hub, AMBER),
    ]


def render(size):
    """Rows of straight-alpha RGBA pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = (px + 0.5) / size, (py + 0.5) / size
            r = g = b = a = 0.0
            for distance, colour in layers(x, y):
                cover = max(0.0, min(1.0, 0.5 - distance * size))
                if cover <= 0.0:
                    continue
                # "Over" with premultiplied values.
                r = colour[0] * cover + r * (1 - cover)
                g = colour[1] * cover + g * (1 - cover)
                b = colour[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    levels = [0, 51, 102, 153, 204, 255]
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(v, v, v) for v in range(6, 246, 6)][: 256 - len(colours)]
    return colours


def nearest(palette, pixel):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - pixel[k]) ** 2 for k in range(3)))


def padded(row_bytes):
    return row_bytes + b"\x00" * (-len(row_bytes) % 4)


def and_mask(rows):
    size = len(rows)
    out = b""
    for row in reversed(rows):
        bits = bytearray((size + 7) // 8)
        for px, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[px // 8] |= 0x80 >> (px % 8)
        out += padded(bytes(bits))
    return out


def bmp(rows, bits):
    """An icon image: BITMAPINFOHEADER, palette, colour rows bottom-up, AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    if bits == 32:
        colour = b"".join(padded(bytes(c for p in row for c in (p[2], p[1], p[0], p[3]))) for row in reversed(rows))
        return header + colour + and_mask(rows)
    palette = VGA16 if bits == 4 else palette256()
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    colour = b""
    for row in reversed(rows):
        indexes = [nearest(palette, p) if p[3] >= 128 else 0 for p in row]
        if bits == 8:
            colour += padded(bytes(indexes))
        else:
            colour += padded(bytes((indexes[i] << 4) | (indexes[i + 1] if i + 1 < size else 0)
                                   for i in range(0, size, 2)))
    return header + table + colour + and_mask(rows)


def icon():
    images = [(256, 32, png(render(256)))]
    for size in (48, 32, 16):
        rows = render(size)
        for bits in (4, 8, 32):
            images.append((size, bits, bmp(rows, bits)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, bits, image in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1, bits,
                                 len(image), offset + len(data))
        data += image
    return directory + data


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(icon())


if __name__ == "__main__":
    main()
