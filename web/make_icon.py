#!/usr/bin/env python3
"""Draws the app's default icon, a white camera on a plain green disc over black, kept
inside the safe zone of maskable icons, as a PNG of SIZE pixels (512 when not given):

    web/make_icon.py content/images/app_icon.png [SIZE]
    web/make_icon.py --maskable OUT.png [SIZE]

The bundled content carries the result (the default of the setting appIcon); the page's
icon is whatever picture appIcon names (web/make_page.py). --maskable draws the same camera
on green to the edges, the picture a phone crops to its own shape (web/make_page.py makes it
for the default icon)."""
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


def maskable(u, v):
    dx, dy = u - 0.5, v - 0.5
    return icon(u, v) if dx * dx + dy * dy <= 0.38 * 0.38 else (32, 178, 90)


if __name__ == "__main__":
    args = sys.argv[1:]
    draw = icon
    if args[:1] == ["--maskable"]:
        args, draw = args[1:], maskable
    if len(args) not in (1, 2):
        sys.exit("usage: make_icon.py [--maskable] OUT.png [SIZE]")
    png(args[0], int(args[1]) if len(args) == 2 else 512, draw)
