#!/usr/bin/env python3
"""Draws banner.jpg, two glowing green eyes in the dark, and encodes it with cjpeg."""

import argparse
import math
import pathlib
import random
import subprocess

WIDTH, HEIGHT = 166, 39
SUBSAMPLES = 4  # per axis, to smooth the lid and pupil edges
SEED = 2026

# Each eye: centre, half length, half opening, tilt (outer corners raised).
EYES = [
    (49.0, 19.5, 21.0, 9.0, math.radians(10)),
    (117.0, 19.5, 21.0, 9.0, math.radians(-10)),
]
IRIS_RADIUS = 10.5
PUPIL_HALF_WIDTH, PUPIL_HALF_HEIGHT = 1.8, 9.5
LOWER_LID = 0.82  # the lower lid curves less than the upper one
HIGHLIGHT = (-3.2, -3.0, 1.4)  # offset from the pupil and radius, the same light for both


def hash01(i, j):
    """A repeatable pseudo-random value in [0, 1) for a lattice point."""
    h = (i * 374761393 + j * 668265263 + SEED * 144665) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF) / float(0x1000000)


def value_noise(x, y, cell):
    gx, gy = x / cell, y / cell
    i, j = math.floor(gx), math.floor(gy)
    fx, fy = gx - i, gy - j
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = hash01(i, j) * (1 - fx) + hash01(i + 1, j) * fx
    bottom = hash01(i, j + 1) * (1 - fx) + hash01(i + 1, j + 1) * fx
    return top * (1 - fy) + bottom * fy


def smoothstep(a, b, x):
    t = min(1.0, max(0.0, (x - a) / (b - a)))
    return t * t * (3 - 2 * t)


def local(eye, x, y):
    """Pixel offsets along and across the eye's own axis."""
    cx, cy, _, _, tilt = eye
    dx, dy = x - cx, y - cy
    c, s = math.cos(tilt), math.sin(tilt)
    return dx * c + dy * s, -dx * s + dy * c


def lids(eye, u):
    """Upper and lower lid heights (pixels above and below the axis) at u."""
    _, _, a, b, _ = eye
    t = u / a
    if abs(t) >= 1:
        return 0.0, 0.0
    open_ = (1 - t * t) ** 0.85 * b
    return open_, open_ * LOWER_LID


def contour(eye, steps=120):
    points = []
    _, _, a, _, _ = eye
    for k in range(steps + 1):
        u = -a + 2 * a * k / steps
        up, down = lids(eye, u)
        points.append((u, -up))
        points.append((u, down))
    return points


def outside_distance(eye, points, u, v):
    """Pixel distance from (u, v) to the eye opening; 0 inside."""
    up, down = lids(eye, u)
    if -up <= v <= down and up > 0:
        return 0.0
    return min(math.hypot(u - pu, v - pv) for pu, pv in points)


def eye_colour(eye, u, v):
    """Colour of a point inside the opening, as floats 0..255."""
    up, down = lids(eye, u)
    # Distance to the nearer lid, for the shadow the lids cast.
    edge = min(v + up, down - v)
    r = math.hypot(u, v)
    angle = math.atan2(v, u)
    fibres = 0.86 + 0.14 * math.sin(angle * 29 + 3 * math.sin(angle * 7)) * smoothstep(
        1.5, 4.0, r
    )
    if r < IRIS_RADIUS:
        t = r / IRIS_RADIUS
        # Hot yellow-green by the pupil, deepening to green, with a dark rim.
        inner = (235, 255, 140)
        middle = (110, 245, 60)
        outer = (35, 165, 30)
        if t < 0.45:
            k = t / 0.45
            col = [inner[i] * (1 - k) + middle[i] * k for i in range(3)]
        else:
            k = (t - 0.45) / 0.55
            col = [middle[i] * (1 - k) + outer[i] * k for i in range(3)]
        rim = 1 - 0.4 * smoothstep(0.8, 1.0, t)
        col = [c * fibres * rim for c in col]
    else:
        # The rest of the opening glows a dimmer green towards the corners.
        k = smoothstep(IRIS_RADIUS, eye[2], r)
        col = [(25 + 10 * (1 - k)), (130 - 60 * k), (25 - 8 * k)]
        col = [c * (0.9 + 0.1 * fibres) for c in col]
    # Slit pupil, upright on screen whatever the tilt, slightly soft at its edge.
    c, s = math.cos(eye[4]), math.sin(eye[4])
    dx, dy = u * c - v * s, u * s + v * c
    p = (dx / PUPIL_HALF_WIDTH) ** 2 + (dy / PUPIL_HALF_HEIGHT) ** 2
    if p < 1.6:
        k = smoothstep(0.7, 1.6, p)
        col = [c * k + 4 * (1 - k) for c in col]
    # Catch-light.
    hx, hy, hr = HIGHLIGHT
    h = math.hypot(dx - hx, dy - hy)
    if h < hr * 1.8:
        k = 1 - smoothstep(hr * 0.6, hr * 1.8, h)
        col = [c * (1 - k) + 250 * k for c in col]
    shade = 0.35 + 0.65 * smoothstep(0.0, 2.2, edge)
    return [c * shade for c in col]


def render():
    rng = random.Random(SEED)
    outlines = [contour(eye) for eye in EYES]
    image = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            px, py = x + 0.5, y + 0.5
            # Near-black ground: faint mottling, a little darker at the edges.
            mist = value_noise(px, py, 9.0) * 0.6 + value_noise(px, py, 3.5) * 0.4
            vignette = 1 - 0.45 * (abs(px - WIDTH / 2) / (WIDTH / 2)) ** 2
            ground = [v * vignette for v in (4 + 5 * mist, 7 + 8 * mist, 6 + 5 * mist)]
            grain = (rng.random() - 0.5) * 3.0
            ground = [g + grain for g in ground]
            # Halo: a tight bright glow and a wide faint one around each opening.
            glow = 0.0
            for eye, points in zip(EYES, outlines):
                u, v = local(eye, px, py)
                d = outside_distance(eye, points, u, v)
                glow += 0.7 * math.exp(-d / 2.2) + 0.38 * math.exp(-d / 11.0)
            glow *= 0.85 + 0.3 * mist
            base = [
                ground[0] + 30 * glow,
                ground[1] + 150 * glow,
                ground[2] + 40 * glow,
            ]
            # Supersample the openings for smooth lids and pupils.
            total = [0.0, 0.0, 0.0]
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    qx = x + (sx + 0.5) / SUBSAMPLES
                    qy = y + (sy + 0.5) / SUBSAMPLES
                    col = base
                    for eye in EYES:
                        u, v = local(eye, qx, qy)
                        up, down = lids(eye, u)
                        if up > 0 and -up <= v <= down:
                            col = eye_colour(eye, u, v)
                            break
                    for i in range(3):
                        total[i] += col[i]
            n = SUBSAMPLES * SUBSAMPLES
            image += bytes(max(0, min(255, round(t / n))) for t in total)
    return bytes(image)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("drawing", nargs="?", type=pathlib.Path,
                        help="also save the lossless drawing here, as a PPM file")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path(__file__).parent,
                        help="folder to write banner.jpg into (default: this script's folder)")
    args = parser.parse_args()
    ppm = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + render()
    if args.drawing:
        args.drawing.write_bytes(ppm)
    # 4:4:4 sampling keeps the green edges clean at this small size.
    jpeg = subprocess.run(
        ["cjpeg", "-progressive", "-optimize", "-quality", "92", "-sample", "1x1"],
        input=ppm,
        stdout=subprocess.PIPE,
        check=True,
    ).stdout
    (args.out / "banner.jpg").write_bytes(jpeg)


if __name__ == "__main__":
    main()
