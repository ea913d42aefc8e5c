#!/usr/bin/env python3
"""Makes the pictures of the sample disc's save banner (data/textures/banner/):
the 192 x 64 banner, a dusk over the city's roofs, and two 48 x 48 icons, a
lantern lit and dimmed, which the console's data-management screen shows in
turn. Run it again after changing a picture; the pictures are kept in the
repository.

    python3 tools/sampledata/make_banner_textures.py data/textures/banner
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_textures import write_png  # noqa: E402


def picture(width, height, colour_at):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            row.extend(int(max(0, min(255, c))) for c in colour_at((x + 0.5) / width, (y + 0.5) / height))
        rows.append(row)
    return rows


def banner(u, v):
    # Roofs: a skyline of steps against a sky that darkens upwards.
    roof = 0.55 + 0.15 * math.sin(u * 23.0) * (1 if int(u * 9) % 2 else 0.6)
    if v > roof:
        return (40, 34, 48, 255)
    glow = max(0.0, 1.0 - abs(u - 0.7) * 3 - (roof - v) * 1.5)
    return (90 + 150 * v + 80 * glow, 60 + 90 * v + 50 * glow, 120 - 40 * v, 255)


def lantern(lit):
    def at(u, v):
        d = math.hypot(u - 0.5, v - 0.55)
        if abs(u - 0.5) < 0.04 and v < 0.3:
            return (60, 60, 60, 255)
        if d < 0.22:
            k = 1.0 if lit else 0.45
            return (255 * k, 200 * k, 90 * k, 255)
        halo = max(0.0, 0.45 - d) * (2.0 if lit else 0.6)
        return (30 + 200 * halo, 30 + 160 * halo, 50 + 60 * halo, 255)
    return at


def main(folder):
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "banner.png"), 192, 64, picture(192, 64, banner))
    write_png(os.path.join(folder, "icon_lit.png"), 48, 48, picture(48, 48, lantern(True)))
    write_png(os.path.join(folder, "icon_dim.png"), 48, 48, picture(48, 48, lantern(False)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data/textures/banner")
