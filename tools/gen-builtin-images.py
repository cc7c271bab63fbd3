#!/usr/bin/env python3
"""Draws the application's built-in images (window icons, the main window's background logo,
the settings pages' icons, the screenshot button) as PNG files, 8 bits per channel with alpha, into gui/res/.
Plain shapes and a small block font of our own: no outside artwork. Run from the tree's top:
    python3 tools/gen-builtin-images.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui", "res")

# 5 x 7 block letters for the few words drawn.
FONT = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}


def png(width, height, pixels):
    """pixels: a function (x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw.extend(bytes(pixels(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def disc(size, inner, outer):
    """A disc with a ring, the icon's shape: colours as (r, g, b)."""
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c) / (size / 2.0)
        if d > 1.0:
            return (0, 0, 0, 0)
        colour = outer if d > 0.72 else inner
        if d < 0.18:
            return (250, 250, 250, 255)
        shade = 1.0 - 0.35 * d
        return (int(colour[0] * shade), int(colour[1] * shade), int(colour[2] * shade), 255)

    return pixel


def logo(width, height):
    text = "ORVEX"
    scale = 6
    text_w = len(text) * 6 * scale - scale
    left = (width - text_w) // 2
    top = (height - 7 * scale) // 2

    def pixel(x, y):
        gx, gy = x - left, y - top
        if 0 <= gx < text_w and 0 <= gy < 7 * scale:
            letter, col = divmod(gx // scale, 6)
            if col < 5 and FONT[text[letter]][gy // scale][col] == "1":
                return (235, 235, 245, 255)
        t = y / float(height - 1)
        return (int(20 + 30 * t), int(30 + 40 * t), int(70 + 80 * t), 255)

    return pixel


def badge(size, colour, kind):
    """A rounded square with a simple mark for a settings page."""
    r = size * 0.18

    def inside_rounded(x, y):
        cx = min(max(x, r), size - 1 - r)
        cy = min(max(y, r), size - 1 - r)
        return math.hypot(x - cx, y - cy) <= r

    def mark(x, y):
        u, v = x / float(size), y / float(size)
        if kind == "paths":
            return 0.22 < u < 0.78 and (0.35 < v < 0.75) or (0.22 < u < 0.45 and 0.28 < v < 0.36)
        if kind == "plugins":
            return (0.3 < u < 0.7 and 0.4 < v < 0.75) or (0.38 < u < 0.44 and 0.2 < v < 0.4) or (0.56 < u < 0.62 and 0.2 < v < 0.4)
        if kind == "gamefixes":
            return abs((u - 0.5) - (v - 0.5)) < 0.08 or abs((u - 0.5) + (v - 0.5)) < 0.08
        if kind == "speedhacks":
            return 0.2 < v < 0.8 and abs(u - (0.35 + 0.3 * (v < 0.5) * (v - 0.2) / 0.3 + 0.3 * (v >= 0.5) * (0.8 - v) / 0.3)) < 0.08
        if kind == "memorycard":
            return 0.3 < u < 0.7 and 0.2 < v < 0.8 and not (0.38 < u < 0.62 and 0.3 < v < 0.5)
        if kind == "video":
            return (0.2 < u < 0.8 and 0.25 < v < 0.65) and not (0.26 < u < 0.74 and 0.31 < v < 0.59) or (0.4 < u < 0.6 and 0.7 < v < 0.76)
        if kind == "cpu":
            return (0.3 < u < 0.7 and 0.3 < v < 0.7) or ((0.15 < u < 0.85) and (abs(v - 0.4) < 0.03 or abs(v - 0.6) < 0.03))
        return False

    def pixel(x, y):
        if not inside_rounded(x, y):
            return (0, 0, 0, 0)
        if mark(x, y):
            return (250, 250, 250, 255)
        return colour + (255,)

    return pixel


def camera(size):
    """The settings book's screenshot button: a small camera."""

    def pixel(x, y):
        u, v = x / float(size), y / float(size)
        lens = math.hypot(u - 0.5, v - 0.56)
        if 0.1 < u < 0.9 and 0.3 < v < 0.82:
            if lens < 0.13:
                return (230, 240, 250, 255)
            if lens < 0.2:
                return (40, 40, 50, 255)
            return (90, 100, 120, 255)
        if 0.34 < u < 0.62 and 0.18 < v <= 0.3:
            return (90, 100, 120, 255)
        return (0, 0, 0, 0)

    return pixel


IMAGES = [
    ("AppIcon32", 32, 32, disc(32, (40, 90, 200), (20, 40, 120))),
    ("AppIcon64", 64, 64, disc(64, (40, 90, 200), (20, 40, 120))),
    ("AppIcon16", 16, 16, disc(16, (40, 90, 200), (20, 40, 120))),
    ("BackgroundLogo", 380, 180, logo(380, 180)),
    ("ConfigIcon_Paths", 128, 128, badge(128, (200, 150, 40), "paths")),
    ("ConfigIcon_Plugins", 128, 128, badge(128, (60, 150, 90), "plugins")),
    ("ConfigIcon_Gamefixes", 128, 128, badge(128, (180, 60, 60), "gamefixes")),
    ("ConfigIcon_Speedhacks", 106, 106, badge(106, (200, 110, 30), "speedhacks")),
    ("ConfigIcon_MemoryCard", 128, 128, badge(128, (90, 90, 170), "memorycard")),
    ("ConfigIcon_Video", 256, 256, badge(256, (50, 120, 160), "video")),
    ("ConfigIcon_Cpu", 256, 256, badge(256, (110, 110, 110), "cpu")),
    ("ButtonIcon_Screenshot", 24, 24, camera(24)),
]

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, w, h, pixel in IMAGES:
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(png(w, h, pixel))
