#!/usr/bin/env python3
"""Draws the program's icon: a padlock over rows of binary digits.

Writes app/velmora.png (256 px, built into the wizard), the theme icons
app/icons/velmora-48.png and -128.png and the scalable app/icons/velmora.svg,
all from the one drawing below. Pure Python (zlib only), supersampled for smooth edges.
Run it again after changing the drawing; the pictures are kept in the repository.
"""
import struct
import sys
import zlib

SIZE = 256  # the drawing's own coordinates
SAMPLES = 4  # per axis

BLUE_BAND = (192, 192, 255)
DARK_BLUE = (0, 0, 192)
PEACH = (255, 224, 192)
GREEN = (192, 255, 192)


def rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour of a point, or None outside the icon."""
    # Lock body with rows of digits: short and long bars, like 0 and 1.
    if rounded_rect(x, y, 52, 118, 204, 232, 18):
        for row, pattern in enumerate(("0110100", "1011001", "0100111")):
            top = 138 + row * 30
            if top <= y <= top + 16:
                for i, bit in enumerate(pattern):
                    left = 68 + i * 18
                    width = 12 if bit == "1" else 6
                    if left <= x <= left + width:
                        return PEACH if bit == "1" else GREEN
        return DARK_BLUE
    # Shackle: a thick arch above the body.
    dx, dy = x - 128, y - 118
    if dy <= 0 and 44 ** 2 <= dx * dx + dy * dy <= 64 ** 2:
        return DARK_BLUE
    if 0 < dy <= 10 and (64 <= x <= 84 or 172 <= x <= 192):
        return DARK_BLUE
    # Background: a rounded square in the header's light blue.
    if rounded_rect(x, y, 8, 8, 248, 248, 40):
        return BLUE_BAND
    return None


def render(size):
    rows = []
    scale = SIZE / size
    step = 1.0 / SAMPLES
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) * step) * scale,
                                  (py + (sy + 0.5) * step) * scale)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = SAMPLES * SAMPLES
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // n))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg():
    """The same drawing as colour_at, as shapes."""
    bars = []
    for row, pattern in enumerate(("0110100", "1011001", "0100111")):
        top = 138 + row * 30
        for i, bit in enumerate(pattern):
            width = 12 if bit == "1" else 6
            colour = hex_colour(PEACH if bit == "1" else GREEN)
            bars.append(f'  <rect x="{68 + i * 18}" y="{top}" width="{width}" height="16" '
                        f'fill="{colour}"/>')
    blue = hex_colour(DARK_BLUE)
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">',
        f'  <rect x="8" y="8" width="240" height="240" rx="40" fill="{hex_colour(BLUE_BAND)}"/>',
        # The shackle: a half ring of radii 44 and 64 around (128, 118), and its feet.
        f'  <path d="M 64 118 A 64 64 0 0 1 192 118 L 172 118 A 44 44 0 0 0 84 118 Z" '
        f'fill="{blue}"/>',
        f'  <rect x="64" y="118" width="20" height="10" fill="{blue}"/>',
        f'  <rect x="172" y="118" width="20" height="10" fill="{blue}"/>',
        f'  <rect x="52" y="118" width="152" height="114" rx="18" fill="{blue}"/>',
        *bars,
        "</svg>",
        "",
    ])


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{root}/app/velmora.png", "wb") as f:
        f.write(png(render(256), 256))
    for size in (48, 128):  # the 256 px theme icon is app/velmora.png itself
        with open(f"{root}/app/icons/velmora-{size}.png", "wb") as f:
            f.write(png(render(size), size))
    with open(f"{root}/app/icons/velmora.svg", "w", encoding="utf-8") as f:
        f.write(svg())
