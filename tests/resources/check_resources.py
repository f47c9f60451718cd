#!/usr/bin/env python3
"""Runs every resources/make_*.py into a temporary folder and holds what it makes against the
checked-in files: the decoded pixels of pictures (their bytes depend on the encoder's version),
the bytes of everything else. Usage: check_resources.py RESOURCES_FOLDER"""

import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib


def png_pixels(data):
    """Width, height and the RGBA of every pixel of a PNG with 8-bit or palette pixels."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length : pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("damaged %s chunk" % kind.decode("latin-1"))
        if kind == b"IDAT":
            idat += body
        else:
            chunks.setdefault(kind, body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if interlace or (colour != 3 and depth != 8):
        raise ValueError("PNG layout not read here: depth %d, colour %d" % (depth, colour))
    bits = channels * depth
    stride, step = (width * bits + 7) // 8, max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b, c = previous[x], previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    pixels = []
    for line in rows:
        if colour == 3:
            palette = chunks[b"PLTE"]
            alpha = chunks.get(b"tRNS", b"")
            for x in range(width):
                shift = 8 - depth - (x * depth) % 8
                index = (line[x * depth // 8] >> shift) & ((1 << depth) - 1)
                opacity = alpha[index] if index < len(alpha) else 255
                pixels.append(tuple(palette[3 * index : 3 * index + 3]) + (opacity,))
        else:
            for x in range(width):
                value = line[x * channels : (x + 1) * channels]
                grey_or_rgb = tuple(value[:3]) if colour in (2, 6) else (value[0],) * 3
                pixels.append(grey_or_rgb + ((value[-1],) if colour in (4, 6) else (255,)))
    return width, height, pixels


def jpeg_pixels(data):
    """Width, height and the RGBA of every pixel of a JPEG file, as djpeg decodes it."""
    ppm = subprocess.run(["djpeg", "-ppm"], input=data, stdout=subprocess.PIPE, check=True).stdout
    magic, width, height, top, body = ppm.split(maxsplit=4)
    if magic != b"P6" or top != b"255":
        raise ValueError("djpeg made no 8-bit colour PPM")
    width, height = int(width), int(height)
    return width, height, [tuple(body[i : i + 3]) + (255,) for i in range(0, 3 * width * height, 3)]


def text_lines(data):
    return data.decode("utf-8").split("\n")


# What a file is compared by, after its kind; anything not listed is compared byte for byte.
DECODERS = {".png": png_pixels, ".jpg": jpeg_pixels, ".txt": text_lines}


def first_difference(expected, made, name):
    """Where a made file first differs from the checked-in one, or None."""
    decode = DECODERS.get(pathlib.Path(name).suffix, lambda data: data)
    expected, made = decode(expected), decode(made)
    if expected == made:
        return None
    if isinstance(expected, tuple):  # width, height, pixels
        if expected[:2] != made[:2]:
            return "is %d x %d, checked in %d x %d" % (made[:2] + expected[:2])
        width = expected[0]
        at = next(i for i, (a, b) in enumerate(zip(expected[2], made[2])) if a != b)
        return "pixel (%d, %d) is %s, checked in %s" % (
            at % width, at // width, made[2][at], expected[2][at])
    shorter = min(len(expected), len(made))
    at = next((i for i, (a, b) in enumerate(zip(expected, made)) if a != b), shorter)
    if isinstance(expected, list):  # lines of text
        shown = lambda lines: repr(lines[at]) if at < len(lines) else "missing"
        return "line %d is %s, checked in %s" % (at + 1, shown(made), shown(expected))
    return "differs from byte %d on (%d bytes made, %d checked in)" % (at, len(made), len(expected))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    resources = pathlib.Path(sys.argv[1]).resolve()
    scripts = sorted(resources.glob("make_*.py"))
    if not scripts:
        sys.exit("no make_*.py in %s" % resources)
    faults = []
    for script in scripts:
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, str(script), "--out", out],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if run.returncode != 0:
                faults.append("%s failed: %s" % (script.name, run.stderr.strip()))
                continue
            made = sorted(p for p in pathlib.Path(out).rglob("*") if p.is_file())
            if not made:
                faults.append("%s made no file" % script.name)
            for path in made:
                name = path.relative_to(out).as_posix()
                checked_in = resources / name
                if not checked_in.is_file():
                    faults.append("%s makes %s, which is not checked in" % (script.name, name))
                    continue
                difference = first_difference(checked_in.read_bytes(), path.read_bytes(), name)
                if difference:
                    faults.append("%s as %s makes it: %s" % (name, script.name, difference))
                else:
                    print("%s: the same as %s makes it" % (name, script.name))
    for fault in faults:
        print("FAIL " + fault, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
