#!/usr/bin/env python3
"""Draws Tavri's application icon and writes it as resources/Tavri.ico (PNG images inside ICO).

The icon is a rounded square in a teal-to-indigo gradient with a white "T" whose stem ends in a
caret, like a cursor in a line of code. Run from the repository's top folder."""
import struct
import sys
import zlib


def inside_rounded_square(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    if not inside_rounded_square(x + 0.5, y + 0.5, size, size * 0.2):
        return (0, 0, 0, 0)
    bar = 0.22 <= v <= 0.34 and 0.2 <= u <= 0.8
    stem = 0.34 <= v <= 0.78 and 0.43 <= u <= 0.57
    caret = 0.7 <= v <= 0.8 and 0.6 <= u <= 0.78 and abs(v - 0.75) <= (0.78 - u) * 0.6
    if bar or stem or caret:
        return (255, 255, 255, 255)
    t = (u + v) / 2
    return (int(20 + 60 * t), int(160 - 100 * t), int(170 + 40 * t), 255)


def png(size):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "resources/Tavri.ico"
    with open(target, "wb") as f:
        f.write(ico([16, 32, 48, 256]))
