#!/usr/bin/env python3
"""Writes the application icon: MAINICON.ico, icon-32.png and the hicolor PNG sizes."""

import argparse
import pathlib
import struct
import zlib

# The 16 colours of the Windows/VGA palette, in its usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, WHITE = 0, 15
SIZE = 32

# Hand-set pixel letters, drawn with a two-pixel stroke so they stay readable in a
# title bar. "#" is a white pixel.
GLYPHS = {
    "Г": [
        "#########",
        "#########",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
        "##.......",
    ],
    ".": [
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "##.",
        "##.",
    ],
    "№": [
        "##.....##..##.",
        "###....##.#..#",
        "###....##.#..#",
        "####...##..##.",
        "##.##..##.....",
        "##.##..##.####",
        "##..##.##.....",
        "##..##.##.....",
        "##...####.....",
        "##....###.....",
        "##....###.....",
        "##.....##.....",
    ],
    "2": [
        "..####..",
        ".######.",
        "##....##",
        "......##",
        "......##",
        ".....##.",
        "....##..",
        "...##...",
        "..##....",
        ".##.....",
        "########",
        "########",
    ],
}

# (text, left, top) of each line.
LINES = [("Г.", 4, 3), ("№2", 4, 18)]
GAP = 2  # blank columns between letters


def draw():
    pixels = [[BLACK] * SIZE for _ in range(SIZE)]
    for text, left, top in LINES:
        x = left
        for letter in text:
            rows = GLYPHS[letter]
            for dy, row in enumerate(rows):
                for dx, cell in enumerate(row):
                    if cell == "#":
                        pixels[top + dy][x + dx] = WHITE
            x += len(rows[0]) + GAP
    return pixels


def ico(pixels):
    """One 32x32 4-bit BMP image with its AND mask (all opaque), as an ICO file."""
    xor = b"".join(
        bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
        for row in reversed(pixels)  # BMP rows run bottom-up
    )
    mask = bytes(SIZE // 8 * SIZE)  # 32 bits a row is already 4-byte aligned
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack(
        "<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0
    )
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(pixels, scale):
    """A 4-bit palette PNG, each pixel repeated scale times across and down."""

    def chunk(kind, data):
        return (
            struct.pack(">I", len(data))
            + kind
            + data
            + struct.pack(">I", zlib.crc32(kind + data))
        )

    side = SIZE * scale
    raw = bytearray()
    for row in pixels:
        wide = [index for index in row for _ in range(scale)]
        line = b"\0" + bytes((wide[x] << 4) | wide[x + 1] for x in range(0, side, 2))
        raw += line * scale
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 4, 3, 0, 0, 0))
        + chunk(b"PLTE", bytes(c for rgb in PALETTE for c in rgb))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path(__file__).parent,
                        help="folder to write the icons into (default: this script's folder)")
    out = parser.parse_args().out
    pixels = draw()
    (out / "MAINICON.ico").write_bytes(ico(pixels))
    (out / "icon-32.png").write_bytes(png(pixels, 1))
    (out / "icons").mkdir(exist_ok=True)
    # icon-32.png is the 32-pixel size; the theme gets the larger ones from here.
    for scale in (2, 4, 8):
        (out / "icons" / ("%d.png" % (SIZE * scale))).write_bytes(png(pixels, scale))
    for row in pixels:
        print("".join("#" if p == WHITE else "." for p in row))


if __name__ == "__main__":
    main()
