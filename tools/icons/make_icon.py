#!/usr/bin/env python3
"""Writes a 32 x 32, 16-colour .ico file: a radar sweep or a phosphor glow.

The icons are committed; this script documents how they were made and can
remake them: make_icon.py peilwerk|glimmbild OUT.ico
"""
import math
import struct
import sys

# The standard 16-colour palette, as (blue, green, red, 0).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
    (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
    (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]  # (red, green, blue) per index
BLACK, DARKBLUE, DARKGREEN, GREEN, YELLOW = 0, 1, 2, 10, 14


def peilwerk(x, y):
    cx, cy = 4.0, 27.0
    dx, dy = x + 0.5 - cx, cy - (y + 0.5)
    r = math.hypot(dx, dy)
    if x < 2 or y > 29:
        return DARKBLUE
    ang = math.degrees(math.atan2(dy, dx))
    if r < 2.5:
        return YELLOW
    for ring in (9, 16, 23):
        if abs(r - ring) < 0.9 and -5 <= ang <= 95:
            return GREEN
    if abs(ang - 40) < 3 and r < 27:
        return YELLOW
    return DARKBLUE


def glimmbild(x, y):
    t = x / 31.0 * 4 * math.pi
    cy = 16 - 11 * math.sin(t) * (0.75 + 0.25 * math.cos(t / 4))
    d = abs(y + 0.5 - cy)
    if d < 1.0:
        return YELLOW
    if d < 2.2:
        return DARKGREEN if d > 1.6 else GREEN
    return BLACK


def write_icon(pixel, path):
    rows = []
    for y in range(31, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, 32, 2):
            row.append((pixel(x, y) << 4) | pixel(x + 1, y))
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask = bytes(32 * 4)  # every pixel opaque
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    write_icon({"peilwerk": peilwerk, "glimmbild": glimmbild}[sys.argv[1]], sys.argv[2])
