#!/usr/bin/env python3
"""Draws the application's built-in images (window icons, the main window's background logo,
the settings pages' icons, the screenshot button) as PNG files, 8 bits per channel with alpha, and the
about box's logo as a JPEG file, into gui/res/.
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


# Baseline JPEG, for the about box's logo: YCbCr without subsampling, the example quantisation
# tables of the JPEG standard scaled to a quality, one Huffman table pair (its luminance
# example tables, which cover every symbol) for all three components.
ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21,
    28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61,
    54, 47, 55, 62, 63]
LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29,
    51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120,
    101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99,
    99, 99, 99, 99] + [99] * 32
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALUES = list(bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))


def huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg(width, height, pixels, quality=90):
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    tables = [[min(max(int((q * scale + 50) / 100), 1), 255) for q in base] for base in (LUMA_Q, CHROMA_Q)]
    dc_codes, ac_codes = huffman_codes(DC_BITS, DC_VALUES), huffman_codes(AC_BITS, AC_VALUES)
    cosines = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) for x in range(8)]
               for u in range(8)]
    out = bytearray()
    acc, nbits = 0, 0

    def put(code, length):
        nonlocal acc, nbits
        acc = (acc << length) | code
        nbits += length
        while nbits >= 8:
            byte = (acc >> (nbits - 8)) & 0xFF
            out.append(byte)
            if byte == 0xFF:
                out.append(0)
            nbits -= 8
        acc &= (1 << nbits) - 1

    def magnitude(value):
        size = abs(value).bit_length()
        return size, (value if value >= 0 else value + (1 << size) - 1)

    planes = [[[0.0] * width for _ in range(height)] for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = pixels(x, y)[:3]
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][y][x] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][y][x] = 0.5 * r - 0.418688 * g - 0.081312 * b
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [[planes[c][min(by + y, height - 1)][min(bx + x, width - 1)] for x in range(8)] for y in range(8)]
                coeffs = [0] * 64
                for v in range(8):
                    for u in range(8):
                        s = sum(block[y][x] * cosines[u][x] * cosines[v][y] for y in range(8) for x in range(8))
                        coeffs[v * 8 + u] = int(round(s / 4 / tables[min(c, 1)][v * 8 + u]))
                zz = [coeffs[i] for i in ZIGZAG]
                diff = zz[0] - previous[c]
                previous[c] = zz[0]
                size, bits = magnitude(diff)
                put(*dc_codes[size])
                if size:
                    put(bits, size)
                run = 0
                for value in zz[1:]:
                    if value == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(*ac_codes[0xF0])
                        run -= 16
                    size, bits = magnitude(value)
                    put(*ac_codes[run * 16 + size])
                    put(bits, size)
                    run = 0
                if run:
                    put(*ac_codes[0x00])
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    head = b"\xff\xd8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for index, table in enumerate(tables):
        head += segment(0xDB, bytes([index]) + bytes(table[i] for i in ZIGZAG))
    head += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    head += segment(0xC4, bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALUES))
    head += segment(0xC4, bytes([0x10]) + bytes(AC_BITS) + bytes(AC_VALUES))
    head += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    return head + bytes(out) + b"\xff\xd9"


def about_logo(width, height):
    """The about box's picture: the name over a sunset of bands and a disc."""
    text = "ORVEX"
    scale = 8
    text_w = len(text) * 6 * scale - scale
    left = (width - text_w) // 2
    top = height // 5

    def pixel(x, y):
        gx, gy = x - left, y - top
        if 0 <= gx < text_w and 0 <= gy < 7 * scale:
            letter, col = divmod(gx // scale, 6)
            if col < 5 and FONT[text[letter]][gy // scale][col] == "1":
                return (250, 240, 210)
        d = math.hypot(x - width / 2.0, y - height * 0.95) / (height * 0.45)
        if d < 1.0:
            return (240, int(120 + 80 * d), 40)
        t = y / float(height - 1)
        band = 12 if (y // 10) % 2 else 0
        return (int(40 + 150 * t) + band, int(20 + 60 * t), int(90 - 40 * t) + band)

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

JPEGS = [
    ("AboutLogo", 320, 160, about_logo(320, 160)),
]

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, w, h, pixel in IMAGES:
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(png(w, h, pixel))
    for name, w, h, pixel in JPEGS:
        with open(os.path.join(OUT, name + ".jpg"), "wb") as f:
            f.write(jpeg(w, h, pixel))
