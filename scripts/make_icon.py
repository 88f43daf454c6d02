#!/usr/bin/env python3
"""Draws the program's icon, a padlock over rows of binary digits, and the icon of age
files, a page with a smaller padlock.

Writes app/velmora.png (256 px, built into the wizard), the theme icons
app/icons/velmora-48.png and -128.png and the scalable app/icons/velmora.svg, and the
file type's app/icons/application-x-age-48.png, -128.png and .svg, each from one
drawing below. Pure Python (zlib only), supersampled for smooth edges, the same bytes
on every run. Run it again after changing a drawing; the pictures are kept in the
repository.
"""
import math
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


WHITE = (255, 255, 255)
# The page's outline: a stroke of this width around the edges below, in the drawing's
# coordinates; its corner at the top right folded down.
PAGE_STROKE = 8
PAGE = (52, 20, 204, 236)  # left, top, right, bottom of the stroke's middle
FOLD = 28  # the folded corner's side, along the stroke's middle
LOCK_BITS = ("10110", "01101")


def age_file_colour_at(x, y):
    """The colour of a point of the age file icon, or None outside it."""
    left, top, right, bottom = PAGE
    half = PAGE_STROKE / 2
    # The diagonal of the folded corner: x - y = right - FOLD - top.
    diagonal = (x - y - (right - FOLD - top)) / math.sqrt(2)
    if not (left - half <= x <= right + half and top - half <= y <= bottom + half):
        return None
    if diagonal > half:
        return None
    # The fold: a triangle under the cut corner.
    if x >= right - FOLD - half and y <= top + FOLD + half and diagonal <= 0:
        return DARK_BLUE
    if (x <= left + half or x >= right - half or y <= top + half or y >= bottom - half
            or diagonal >= -half):
        return DARK_BLUE
    # A padlock on the page: rows of digits on its body, as on the program's icon.
    if rounded_rect(x, y, 80, 140, 176, 216, 12):
        for row, pattern in enumerate(LOCK_BITS):
            bar_top = 158 + row * 28
            if bar_top <= y <= bar_top + 14:
                for i, bit in enumerate(pattern):
                    bar_left = 94 + i * 14
                    if bar_left <= x <= bar_left + (10 if bit == "1" else 5):
                        return PEACH if bit == "1" else GREEN
        return DARK_BLUE
    dx, dy = x - 128, y - 140
    if dy <= 0 and 22 ** 2 <= dx * dx + dy * dy <= 34 ** 2:
        return DARK_BLUE
    if 0 < dy <= 8 and (94 <= x <= 106 or 150 <= x <= 162):
        return DARK_BLUE
    return WHITE


def render(size, colour_at=colour_at):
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


def age_file_svg():
    """The same drawing as age_file_colour_at, as shapes."""
    left, top, right, bottom = PAGE
    blue = hex_colour(DARK_BLUE)
    bars = []
    for row, pattern in enumerate(LOCK_BITS):
        bar_top = 158 + row * 28
        for i, bit in enumerate(pattern):
            width = 10 if bit == "1" else 5
            colour = hex_colour(PEACH if bit == "1" else GREEN)
            bars.append(f'  <rect x="{94 + i * 14}" y="{bar_top}" width="{width}" height="14" '
                        f'fill="{colour}"/>')
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">',
        f'  <path d="M {left} {top} H {right - FOLD} L {right} {top + FOLD} V {bottom} H {left} Z" '
        f'fill="{hex_colour(WHITE)}" stroke="{blue}" stroke-width="{PAGE_STROKE}" '
        f'stroke-linejoin="bevel"/>',
        f'  <path d="M {right - FOLD} {top} V {top + FOLD} H {right} Z" fill="{blue}" '
        f'stroke="{blue}" stroke-width="{PAGE_STROKE}" stroke-linejoin="bevel"/>',
        # The shackle: a half ring of radii 22 and 34 around (128, 140), and its feet.
        f'  <path d="M 94 140 A 34 34 0 0 1 162 140 L 150 140 A 22 22 0 0 0 106 140 Z" '
        f'fill="{blue}"/>',
        f'  <rect x="94" y="140" width="12" height="8" fill="{blue}"/>',
        f'  <rect x="150" y="140" width="12" height="8" fill="{blue}"/>',
        f'  <rect x="80" y="140" width="96" height="76" rx="12" fill="{blue}"/>',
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
    # The icon of age files, named after their MIME type as icon themes want it.
    for size in (48, 128):
        with open(f"{root}/app/icons/application-x-age-{size}.png", "wb") as f:
            f.write(png(render(size, age_file_colour_at), size))
    with open(f"{root}/app/icons/application-x-age.svg", "w", encoding="utf-8") as f:
        f.write(age_file_svg())
