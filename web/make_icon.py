#!/usr/bin/env python3
"""Draws the page's icons (icon-192.png, icon-512.png) into the folder given: a green
disc with a white camera on black, kept inside the safe zone of maskable icons."""
import struct
import sys
import zlib


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel((x + 0.5) / size, (y + 0.5) / size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def icon(u, v):
    dx, dy = u - 0.5, v - 0.5
    if dx * dx + dy * dy > 0.38 * 0.38:
        return (0, 0, 0)
    body = 0.27 <= u <= 0.60 and 0.36 <= v <= 0.64
    # the lens: a trapezoid widening to the right
    t = (u - 0.60) / 0.14
    lens = 0.0 <= t <= 1.0 and abs(v - 0.5) <= 0.07 + 0.07 * t
    return (255, 255, 255) if body or lens else (32, 178, 90)


out = sys.argv[1]
for s in (192, 512):
    png(f"{out}/icon-{s}.png", s, icon)
