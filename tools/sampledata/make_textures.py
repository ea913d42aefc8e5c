#!/usr/bin/env python3
"""Makes the sample disc's textures (data/textures/*.png) from numbers: tiled
patterns with a little value noise, the persons' blob shadow and the effects'
glow, lens flare ghosts, wisp, smoke, hint icon, footprint and scorch mark, so that they
need no picture editor and stay small. Run it again after changing a pattern; the pictures are kept in
the repository so a build needs no Python.

    python3 tools/sampledata/make_textures.py data/textures
"""
import math
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def value_noise(size, cells, seed):
    """Smooth noise in 0..1 that tiles across the picture's edges."""
    rng = random.Random(seed)
    grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(x, y):
        fx, fy = x * cells / size, y * cells / size
        x0, y0 = int(fx) % cells, int(fy) % cells
        x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
        tx, ty = fx - int(fx), fy - int(fy)
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        top = grid[y0][x0] * (1 - tx) + grid[y0][x1] * tx
        bottom = grid[y1][x0] * (1 - tx) + grid[y1][x1] * tx
        return top * (1 - ty) + bottom * ty

    return at


def mix(a, b, t):
    return tuple(int(round(a[i] * (1 - t) + b[i] * t)) for i in range(3))


def picture(size, colour_at):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            row.extend(colour_at(x, y) + (255,))
        rows.append(row)
    return rows


def grass(size):
    coarse, fine = value_noise(size, 4, 1), value_noise(size, 16, 2)
    return picture(size, lambda x, y: mix((58, 96, 40), (104, 140, 60), 0.6 * coarse(x, y) + 0.4 * fine(x, y)))


def stone(size):
    noise = value_noise(size, 8, 3)

    def at(x, y):
        # Courses of blocks, every other course shifted by half a block.
        course = y // (size // 4)
        bx = (x + (size // 8 if course % 2 else 0)) % (size // 2)
        mortar = (y % (size // 4)) < 2 or bx < 2
        base = (150, 146, 138) if not mortar else (96, 92, 88)
        return mix(base, (120, 116, 110), 0.5 * noise(x, y))

    return picture(size, at)


def road(size):
    """A street across the picture's width: asphalt with a dashed white line
    down the middle (where two blocks' halves of the street meet) and darker
    gutters along its edges."""
    noise, fine = value_noise(size, 8, 4), value_noise(size, 32, 10)

    def at(x, y):
        line = abs(x + 0.5 - size / 2) < 1.0 and (y // (size // 4)) % 2 == 0
        if line:
            return mix((200, 200, 196), (230, 230, 226), fine(x, y))
        base = mix((58, 58, 62), (80, 80, 84), 0.6 * noise(x, y) + 0.4 * fine(x, y))
        gutter = min(x, size - 1 - x) < size // 16
        return mix(base, (40, 40, 42), 0.5) if gutter else base

    return picture(size, at)


def asphalt(size):
    """Plain asphalt, where streets cross."""
    noise, fine = value_noise(size, 8, 11), value_noise(size, 32, 12)
    return picture(size, lambda x, y: mix((58, 58, 62), (80, 80, 84), 0.6 * noise(x, y) + 0.4 * fine(x, y)))


def pavement(size):
    """A pavement of square pale slabs, a little uneven in shade, with dark
    joints: four slabs across the picture."""
    noise = value_noise(size, 8, 13)
    slab = size // 4
    shades = random.Random(14)
    tone = [[shades.uniform(-0.12, 0.12) for _ in range(4)] for _ in range(4)]

    def at(x, y):
        if x % slab < 1 or y % slab < 1:
            return (92, 90, 86)
        t = 0.5 + tone[y // slab][x // slab] + 0.25 * (noise(x, y) - 0.5)
        return mix((150, 148, 142), (190, 186, 178), max(0.0, min(1.0, t)))

    return picture(size, at)


def plaza(size):
    """The plaza's paving: warm sandstone setts in courses, every other course
    shifted by half a sett, with a border of darker setts round the picture
    that repeats as a grid of bands across the square."""
    noise = value_noise(size, 8, 15)
    rng = random.Random(16)
    tone = [[rng.uniform(-0.15, 0.15) for _ in range(16)] for _ in range(16)]
    sett = size // 8

    def at(x, y):
        course = y // sett
        sx = (x + (sett // 2 if course % 2 else 0)) % size
        if y % sett < 1 or sx % sett < 1:
            return (110, 96, 80)
        band = x < sett or y < sett
        t = 0.5 + tone[course % 16][(sx // sett) % 16] + 0.3 * (noise(x, y) - 0.5)
        t = max(0.0, min(1.0, t))
        return mix((120, 100, 84), (150, 126, 104), t) if band else mix((196, 170, 130), (226, 204, 160), t)

    return picture(size, at)


def metal(size):
    """Dark green painted metal, a little worn."""
    noise = value_noise(size, 8, 17)
    return picture(size, lambda x, y: mix((34, 46, 40), (58, 72, 64), noise(x, y)))


def glass(size):
    """A lantern's pale, warm glass, brighter in the middle."""
    def at(x, y):
        r = abs((x + 0.5) / size - 0.5) * 2.0
        return mix((255, 240, 190), (200, 180, 130), r * r)

    return picture(size, at)


def gem(size):
    """The hunt's gem: cyan glass in the colours of the HUD's gem, brighter in
    the middle."""
    def at(x, y):
        r = abs((x + 0.5) / size - 0.5) * 2.0
        return mix((180, 250, 240), (60, 160, 220), r * r)

    return picture(size, at)


def planks(size):
    """Wooden planks along the picture's width, with dark gaps between them."""
    noise = value_noise(size, 8, 18)

    def at(x, y):
        if y % (size // 4) < 2:
            return (60, 40, 26)
        grain = 0.5 + 0.5 * math.sin(y * 1.3 + 6 * noise(x, y))
        return mix((120, 82, 50), (160, 116, 72), grain)

    return picture(size, at)


def sign(size):
    """A sign pointing to the park: a white board with a green border, a
    tree and an arrow pointing right (and a wider picture would not tile)."""
    def at(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if u < 0.06 or u > 0.94 or v < 0.09 or v > 0.91:
            return (30, 110, 60)
        # The tree: a round crown over a trunk, on the left.
        if math.hypot(u - 0.3, v - 0.4) < 0.17:
            return (40, 130, 60)
        if abs(u - 0.3) < 0.035 and 0.5 < v < 0.8:
            return (100, 70, 40)
        # The arrow, on the right: a shaft and a head.
        if 0.55 < u < 0.75 and abs(v - 0.5) < 0.06:
            return (30, 110, 60)
        if 0.72 < u < 0.88 and abs(v - 0.5) < (0.88 - u) * 1.3:
            return (30, 110, 60)
        return (240, 240, 232)

    return picture(size, at)


def bark(size):
    noise = value_noise(size, 8, 5)
    return picture(size, lambda x, y: mix((88, 62, 40), (120, 90, 60), 0.5 + 0.5 * math.sin(x * 0.8 + 3 * noise(x, y))))


def leaves(size):
    noise = value_noise(size, 8, 6)
    return picture(size, lambda x, y: mix((30, 80, 30), (70, 130, 50), noise(x, y)))


def mud(size):
    """Wet dark-brown mud, patchy, with paler dried crusts."""
    coarse, fine = value_noise(size, 4, 21), value_noise(size, 16, 22)
    return picture(size, lambda x, y: mix((62, 44, 28), (104, 82, 56), 0.7 * coarse(x, y) ** 2 + 0.3 * fine(x, y)))


def roof(size):
    def at(x, y):
        return (150, 60, 50) if (y % (size // 8)) > 1 else (100, 40, 34)

    return picture(size, at)


def blob_shadow(size):
    """The blob shadow under a person: black, opaque in the middle and fading
    to clear at the rim of the circle."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) * 2.0
            row.extend((0, 0, 0, int(round(160 * max(0.0, 1.0 - r * r)))))
        rows.append(row)
    return rows


def radial(size, texel):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            row.extend(texel(math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) * 2.0))
        rows.append(row)
    return rows


def fx_glow(size):
    """The glow of lamps' halos, flares and sparks, drawn additively: white
    falling off to black at the rim, opaque."""
    return radial(size, lambda r: (int(round(255 * max(0.0, 1.0 - r) ** 2)),) * 3 + (255,))


def fx_flare_disc(size):
    """A lens flare's ghost: a faint, cool disc with a soft edge. The flare
    adds it over the picture, so its colour is all the light it adds: a
    tenth or so of full white, not a glare."""
    return radial(size, lambda r: tuple(int(round(c * min(1.0, max(0.0, (1.0 - r) * 4.0)) * (0.6 + 0.4 * r)))
                                        for c in (22, 34, 40)) + (255,))


def fx_flare_ring(size):
    """A lens flare's ring: a thin, faint, warm circle, dark inside and
    out (added over the picture like the disc)."""
    return radial(size, lambda r: tuple(int(round(c * max(0.0, 1.0 - abs(r - 0.8) / 0.12)))
                                        for c in (48, 36, 16)) + (255,))


def fx_wisp(size):
    """A wisp's glow, blended over the picture (not added): a white core
    whose alpha falls off softly to nothing at the rim (the decal's colour
    tints it)."""
    return radial(size, lambda r: (255, 255, 255, int(round(255 * max(0.0, 1.0 - r) ** 1.6))))


def fx_smoke(size):
    """A puff of smoke: white, its alpha falling off from the middle (the
    particles' colours tint it)."""
    return radial(size, lambda r: (255, 255, 255, int(round(255 * max(0.0, 1.0 - r * r) ** 1.5))))


def fx_streak(size):
    """A streak behind something fast (a trail's ribbon): white along its
    length, its alpha falling off from the middle line to the edges."""
    def at(x, y):
        d = abs((y + 0.5) / size * 2.0 - 1.0)
        return (255, 255, 255, int(round(255 * max(0.0, 1.0 - d * d))))
    return [[c for x in range(size) for c in at(x, y)] for y in range(size)]


def fx_hint(size):
    """The hint icon: a golden disc with a pale rim and a dark dot in the
    middle, clear outside."""
    def texel(r):
        if r > 1.0:
            return (0, 0, 0, 0)
        if r > 0.8:
            return (255, 245, 200, 255)
        if r < 0.25:
            return (90, 50, 10, 255)
        return (240, 180, 40, 235)
    return radial(size, texel)


def fx_compass(size):
    """The compass rose laid in the plaza: a pale stone ring and a four-pointed
    star, its north point dark red, clear outside the ring."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = (x + 0.5) / size * 2.0 - 1.0
            v = 1.0 - (y + 0.5) / size * 2.0
            r = math.hypot(u, v)
            # The star: inside |u| + |v| / 4 or |v| + |u| / 4 along its arms.
            star = min(abs(u) + abs(v) * 4.0, abs(v) + abs(u) * 4.0) < 0.9
            if 0.86 < r < 0.98:
                row.extend((215, 205, 185, 230))
            elif star and v > 0.0 and abs(u) < abs(v):
                row.extend((150, 40, 30, 235))
            elif star:
                row.extend((225, 215, 195, 235))
            else:
                row.extend((0, 0, 0, 0))
        rows.append(row)
    return rows


def fx_footprint(size):
    """A shoe's print pressed into mud: a dark sole (a broad oval at the toe
    along the picture's height, a narrower one at the heel), clear round it;
    footprints are laid with the picture's height along the walker's way."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = (x + 0.5) / size * 2.0 - 1.0
            v = (y + 0.5) / size * 2.0 - 1.0
            toe = (u / 0.34) ** 2 + ((v + 0.3) / 0.5) ** 2
            heel = (u / 0.26) ** 2 + ((v - 0.55) / 0.3) ** 2
            inside = min(toe, heel)
            alpha = 0 if inside >= 1.0 else int(round(200 * min(1.0, (1.0 - inside) * 4.0)))
            row.extend((36, 24, 14, alpha))
        rows.append(row)
    return rows


def fx_scorch(size):
    """The soot a blast leaves: black in the middle, brown and ragged towards
    its rim, clear outside."""
    noise = value_noise(size, 8, 23)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) * 2.0
            r += 0.35 * (noise(x, y) - 0.5)
            alpha = int(round(235 * max(0.0, min(1.0, (1.0 - r) * 2.5))))
            row.extend(mix((14, 12, 10), (70, 50, 30), min(1.0, max(0.0, r))) + (alpha,))
        rows.append(row)
    return rows


def leafcluster(size):
    """A clump of leaves for the trees' crowns: green flecks in a round
    clump, clear outside it and in its gaps (the trees are alpha-tested)."""
    noise, fine = value_noise(size, 4, 7), value_noise(size, 16, 8)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) * 2.0
            leafy = fine(x, y) > 0.3 + 0.5 * r * r
            row.extend(mix((34, 86, 30), (90, 150, 60), noise(x, y)) + ((255,) if leafy and r < 1.0 else (0,)))
        rows.append(row)
    return rows


def water(size):
    """A river's water: blue ripples running along the picture, which the
    river's texture scroll moves downstream."""
    noise = value_noise(size, 4, 9)

    def at(x, y):
        ripple = 0.5 + 0.5 * math.sin(2 * math.pi * (3 * y / size + 0.8 * noise(x, y)))
        return mix((30, 70, 120), (90, 150, 200), ripple)

    return picture(size, at)


def water_sky(size, phase=0.0):
    """The sky a pool of water reflects: pale overhead (the middle), deeper
    blue towards the horizon (the rim), crossed by bright rings of light
    that the fountain's jet sends out over the water. The pool's picture is
    animated: its frames are the same sky with the rings `phase` (0 to 1) of
    their spacing further out, so that the rings run outwards as the frames
    follow one another."""
    rings = 4

    def texel(r):
        sky = mix((150, 190, 230), (40, 90, 160), min(1.0, r))
        wave = math.cos(2 * math.pi * (rings * r - phase))
        glint = max(0.0, wave) ** 3 * (1.0 - min(1.0, r) * 0.5)
        return mix(sky, (250, 252, 255), glint) + (255,)

    return radial(size, texel)


def water_sky_frame(phase):
    return lambda size: water_sky(size, phase)


def flag(size):
    """A flag of three stripes."""
    return picture(size, lambda x, y: (190, 40, 40) if y < size // 3 else (235, 230, 210) if y < 2 * size // 3
                   else (40, 80, 160))


PATTERNS = {"grass.png": grass, "stone.png": stone, "road.png": road, "asphalt.png": asphalt,
            "pavement.png": pavement, "plaza.png": plaza, "metal.png": metal, "glass.png": glass,
            "gem.png": gem, "planks.png": planks, "sign.png": sign, "bark.png": bark,
            "leaves.png": leaves, "roof.png": roof, "blob_shadow.png": blob_shadow,
            "fx_glow.png": fx_glow, "fx_flare_disc.png": fx_flare_disc,
            "fx_flare_ring.png": fx_flare_ring, "fx_wisp.png": fx_wisp, "fx_smoke.png": fx_smoke, "fx_streak.png": fx_streak, "fx_hint.png": fx_hint,
            "fx_compass.png": fx_compass, "fx_footprint.png": fx_footprint, "fx_scorch.png": fx_scorch, "mud.png": mud, "leafcluster.png": leafcluster, "water.png": water,
            "water_sky.png": water_sky, "water_sky_1.png": water_sky_frame(0.25),
            "water_sky_2.png": water_sky_frame(0.5), "water_sky_3.png": water_sky_frame(0.75), "flag.png": flag}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/textures"
    os.makedirs(folder, exist_ok=True)
    for name, pattern in PATTERNS.items():
        write_png(os.path.join(folder, name), 64, 64, pattern(64))


if __name__ == "__main__":
    main()
