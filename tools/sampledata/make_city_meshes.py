#!/usr/bin/env python3
"""Makes the sample city's mesh descriptions (data/city/meshes/*.mesh,
format tools/discwriter/meshdescription.md) from numbers: each cell's ground
(its streets, pavements, plaza, yards and grass, from one ground plan), a house (and the yard's, with a porch lamp), a tree, a rock, a kerb, a crate,
a breakable crate and its planks, a bird with its wings up and down, a park lamp post, a brazier, a box to push and a low wall,
the wall along the city's border,
the yard's beacon post and lamp, its thumper and the thumper's wave, its
mud patch and the cracker that goes off on it, the eye gate (its posts,
lintel and leaf, the lantern on its chain, the electric eye's posts and dot),
street lamps, benches, signs and bins, lit and textured with the pictures of
data/textures, and the sky dome, a sphere coloured from the horizon up. The descriptions are kept in the repository; run this again
after changing a shape.

    python3 tools/sampledata/make_city_meshes.py data/city/meshes
"""
import math
import os
import sys


class Mesh:
    def __init__(self):
        self.vertices = []
        self.groups = []  # (texture, indices)
        self.twosided = set()  # textures whose group is drawn from both sides

    def quad(self, texture, corners, normal, uv_scale=(1.0, 1.0)):
        """A quad of four corners in order round it, wound counter-clockwise
        seen from the side the normal points to."""
        a, b, c = corners[0], corners[1], corners[2]
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        cross = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        if sum(cross[i] * normal[i] for i in range(3)) < 0:
            corners = list(reversed(corners))
        uvs = [(0, 1), (1, 1), (1, 0), (0, 0)]
        base = len(self.vertices)
        for corner, uv in zip(corners, uvs):
            self.vertices.append((corner, normal, (uv[0] * uv_scale[0], uv[1] * uv_scale[1])))
        self.group(texture).extend([base, base + 1, base + 2, base, base + 2, base + 3])

    def flat(self, texture, x0, z0, x1, z1, uv_at, y=0):
        """A flat quad at height y (the ground) from (x0, z0) to (x1, z1),
        facing up, each corner's texture coordinates from uv_at(x, z)."""
        corners = [(x0, y, z1), (x1, y, z1), (x1, y, z0), (x0, y, z0)]
        base = len(self.vertices)
        for x, y, z in corners:
            self.vertices.append(((x, y, z), (0, 1, 0), uv_at(x, z)))
        self.group(texture).extend([base, base + 1, base + 2, base, base + 2, base + 3])

    def triangle(self, texture, corners, uvs):
        a, b, c = corners
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        n = [x / length for x in n]
        base = len(self.vertices)
        for corner, uv in zip(corners, uvs):
            self.vertices.append((corner, n, uv))
        self.group(texture).extend([base, base + 1, base + 2])

    def group(self, texture):
        for name, indices in self.groups:
            if name == texture:
                return indices
        self.groups.append((texture, []))
        return self.groups[-1][1]

    def box(self, texture, x0, y0, z0, x1, y1, z1, top=None, uv_per_metre=0.25):
        """The four sides and the top of a box (its floor is never seen)."""
        w, d, h = (x1 - x0) * uv_per_metre, (z1 - z0) * uv_per_metre, (y1 - y0) * uv_per_metre
        self.quad(texture, [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1), (w, h))
        self.quad(texture, [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)], (0, 0, -1), (w, h))
        self.quad(texture, [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)], (1, 0, 0), (d, h))
        self.quad(texture, [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0), (d, h))
        self.quad(top or texture, [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)], (0, 1, 0), (w, d))

    def text(self, comment, lights=(), prelit=None):
        """The description; with prelit(position, normal, state) the mesh is
        prelit instead of lit: a colour set for every on/off state of the
        external lights named, bit i of state set while light i is on."""
        def num(x):
            s = ("%.4f" % x).rstrip("0").rstrip(".")
            return "0" if s in ("-0", "") else s

        lines = ["# " + comment, "# Made by tools/sampledata/make_city_meshes.py.",
                 "lighting colours" if prelit else "lighting lit", "normals", "texcoords"]
        lines += ["light " + name for name in lights]
        for position, normal, uv in self.vertices:
            colour = ""
            if prelit:
                colour = " colour %d %d %d 255" % prelit(position, normal, 0)
            lines.append("vertex %s normal %s uv %s%s" % (" ".join(num(x) for x in position),
                                                         " ".join(num(x) for x in normal),
                                                         " ".join(num(x) for x in uv), colour))
        if prelit:
            for state in range(1, 1 << len(lights)):
                lines.append("set %d" % state)
                for position, normal, uv in self.vertices:
                    lines.append("colour %d %d %d 255" % prelit(position, normal, state))
        for texture, indices in self.groups:
            words = ["group"] + (["texture", texture] if texture else []) + (["twosided"] if texture in self.twosided else [])
            lines.append(" ".join(words))
            for start in range(0, len(indices), 24):
                lines.append("indices " + " ".join(str(i) for i in indices[start:start + 24]))
        return "\n".join(lines) + "\n"


# The city's ground plan, in world metres (data/city/sample.txt): a square
# plaza of sandstone setts round (150, 150) with a pavement round it; an
# avenue running east and west across the whole city north of the plaza (its
# tram rails and camera rail), and a street running north and south through
# the middle blocks east of the plaza's middle; pavements along both; a path
# from the plaza east past the start to the river; a paved yard round each
# corner house; grass everywhere else. The city's cells are 100 m squares.
CELL = 100.0
TILE = 4.0
PLAZA = (128, 172)
AVENUE_Z = (184, 196)
STREET_X = (160, 172)
SIDEWALK = 4
HOUSES = [(40, 40), (260, 40), (40, 260), (260, 260)]


def inside(v, span, margin=0):
    return span[0] - margin <= v < span[1] + margin


def surface(x, z):
    """What covers the ground at (x, z): the texture's name and how its
    texture coordinates run there."""
    on_avenue, on_street = inside(z, AVENUE_Z), inside(x, STREET_X) and not inside(z, PLAZA)
    if on_avenue and on_street:
        return "asphalt"
    if on_avenue:
        return "road_x"
    if on_street:
        return "road_z"
    if inside(x, PLAZA) and inside(z, PLAZA):
        return "plaza"
    if inside(z, AVENUE_Z, SIDEWALK) or (inside(x, STREET_X, SIDEWALK) and not inside(z, PLAZA)):
        return "pavement"
    if inside(x, PLAZA, SIDEWALK) and inside(z, PLAZA, SIDEWALK):
        return "pavement"
    if inside(z, (146, 154)) and PLAZA[1] <= x < 244:
        return "pavement"
    for hx, hz in HOUSES:
        if abs(x - hx) < 12 and abs(z - hz) < 12:
            return "pavement"
    return "grass"


def surface_uv(kind, x, z):
    """Texture coordinates at (x, z), in world metres so that neighbouring
    tiles and cells meet: a street's picture spans its width (its middle line
    down the street's middle) and repeats every 24 m along it."""
    if kind == "road_x":
        return ((z - AVENUE_Z[0]) / (AVENUE_Z[1] - AVENUE_Z[0]), x / 24.0)
    if kind == "road_z":
        return ((x - STREET_X[0]) / (STREET_X[1] - STREET_X[0]), z / 24.0)
    metres = {"asphalt": 12.0, "plaza": 8.0, "pavement": 6.0, "grass": 6.25}[kind]
    return (x / metres, z / metres)


def ground(column, row):
    """The ground of the cell at column, row: 100 m square round its centre,
    in tiles of 4 m (so that lights fall on it between its corners), each
    covered as the ground plan says; tiles in a row of the same cover are
    joined, three at most (12 m), except on the plaza's cell and the one
    east of it, where the street lamps stand."""
    m = Mesh()
    cx, cz = (column + 0.5) * CELL, (row + 0.5) * CELL
    tiles = int(CELL / TILE)
    longest = 1 if (column, row) in ((1, 1), (2, 1)) else 3
    for r in range(tiles):
        c = 0
        while c < tiles:
            x0, z0 = column * CELL + c * TILE, row * CELL + r * TILE
            kind = surface(x0 + TILE / 2, z0 + TILE / 2)
            run = 1
            while (run < longest and c + run < tiles and
                   surface(x0 + (run + 0.5) * TILE, z0 + TILE / 2) == kind):
                run += 1
            texture = {"road_x": "road.png", "road_z": "road.png"}.get(kind, kind + ".png")
            m.flat(texture, x0 - cx, z0 - cz, x0 + run * TILE - cx, z0 + TILE - cz,
                   lambda x, z, kind=kind: surface_uv(kind, x + cx, z + cz))
            c += run
    return m


def house():
    """A house of 16 x 12 x 16 metres with a pitched roof."""
    m = Mesh()
    m.box("stone.png", -8, 0, -8, 8, 12, 8, top="roof.png")
    # The roof: two slopes and two gables over the flat top.
    m.quad("roof.png", [(-8, 12, 8), (8, 12, 8), (8, 17, 0), (-8, 17, 0)], (0, 0.85, 0.53), (4, 2))
    m.quad("roof.png", [(8, 12, -8), (-8, 12, -8), (-8, 17, 0), (8, 17, 0)], (0, 0.85, -0.53), (4, 2))
    m.triangle("stone.png", [(8, 12, 8), (8, 12, -8), (8, 17, 0)], [(0, 1), (4, 1), (2, 0)])
    m.triangle("stone.png", [(-8, 12, -8), (-8, 12, 8), (-8, 17, 0)], [(0, 1), (4, 1), (2, 0)])
    return m


# The plaza's four street lamps, external lights that the houses were prelit by.
STREET_LAMPS = ("sample_light_plaza_sw", "sample_light_plaza_se", "sample_light_plaza_nw", "sample_light_plaza_ne")


# The porch lamp of the house by the yard north-east of the start: a light of
# no object, which the yard's script switches (extlightmgr_setlight).
PORCH_LAMP = "sample_yard_porch"


def house_prelit(position, normal, state):
    """A house's prelit colour: daylight from high in the south-east, brighter
    on the roof than on the walls, and with each street lamp on (bits 0 to 3
    of state) a warm glow, strongest at the foot of the walls."""
    lamps_on = bin(state & 15).count("1")
    light = (0.3, 0.9, -0.3)
    length = math.sqrt(sum(x * x for x in light))
    facing = max(0.0, sum(normal[i] * light[i] / length for i in range(3)))
    day = 0.62 + 0.38 * facing
    glow = 0.25 * lamps_on / len(STREET_LAMPS) * (1.0 - 0.6 * min(1.0, position[1] / 12.0))
    warm = (1.0, 0.72, 0.3)
    return tuple(min(255, int(round(255 * (day + glow * warm[i])))) for i in range(3))


def house_porch_prelit(position, normal, state):
    """The yard's house: a house's colour, and with its porch lamp on (bit 4
    of state) an amber light on the walls facing the yard (west and south),
    strongest at their foot."""
    r, g, b = house_prelit(position, normal, state)
    facing = max(0.0, -normal[0], -normal[2])
    if not state & 16 or facing == 0.0:
        return r, g, b
    glow = 0.65 * facing * (1.0 - 0.7 * min(1.0, position[1] / 12.0))
    amber = (255, 150, 50)
    return tuple(int(round(c * (1.0 - glow) + amber[i] * glow)) for i, c in enumerate((r, g, b)))


def tree():
    """A tree: a trunk of 4 m and a crown of leaves, a pyramid of 8 m."""
    m = Mesh()
    m.box("bark.png", -0.5, 0, -0.5, 0.5, 4, 0.5)
    top, r, base = (0, 12, 0), 3.5, 3.0
    ring = [(r * math.cos(a * math.pi / 3), base, r * math.sin(a * math.pi / 3)) for a in range(6)]
    for i in range(6):
        a, b = ring[i], ring[(i + 1) % 6]
        m.triangle("leaves.png", [b, a, top], [(0, 1), (1, 1), (0.5, 0)])
    return m


def trunk():
    """A park tree's trunk of 4.5 m: its crown is the tree's particles."""
    m = Mesh()
    m.box("bark.png", -0.3, 0, -0.3, 0.3, 4.5, 0.3)
    return m


def river():
    """A river 8 m wide and 100 m long along z, its water picture repeating
    twelve times along it (the river's texture scroll moves it)."""
    m = Mesh()
    m.quad("water.png", [(-4, 0, 50), (4, 0, 50), (4, 0, -50), (-4, 0, -50)], (0, 1, 0), (1, 12))
    return m


def flag():
    """A flag on a pole: the pole runs 4 m down from the flag's top corner
    (the origin), the cloth of 2.2 x 1.3 m flies along +x, seen from both
    sides. A shear of y by x makes the cloth flap and leaves the pole be."""
    m = Mesh()
    m.box("bark.png", -0.06, -4, -0.06, 0.06, 0.2, 0.06, uv_per_metre=1)
    cloth = [(0.06, -1.3, 0), (2.26, -1.3, 0), (2.26, 0, 0), (0.06, 0, 0)]
    m.quad("flag.png", cloth, (0, 0, 1))
    m.quad("flag.png", list(reversed(cloth)), (0, 0, -1))
    return m


def rock():
    """A rock: a squat, slanted block of 6 x 3 x 4 metres."""
    m = Mesh()
    m.box("stone.png", -3, 0, -2, 3, 2, 2)
    m.quad("stone.png", [(-3, 2, 2), (3, 2, 2), (2, 3, 0), (-2, 3, 0)], (0, 0.9, 0.45))
    m.quad("stone.png", [(3, 2, -2), (-3, 2, -2), (-2, 3, 0), (2, 3, 0)], (0, 0.9, -0.45))
    return m


def ledgerock():
    """The ledge rock: a block of 6 x 2 x 4 metres with a flat top, where the
    climb over its ledge comes up and where the player and what he drops
    there stand."""
    m = Mesh()
    m.box("stone.png", -3, 0, -2, 3, 2, 2)
    return m


def kerb():
    """A kerb: a raised stone pavement of 10 x 0.25 x 6 metres that the player jumps onto."""
    m = Mesh()
    m.box("stone.png", -5, 0, -3, 5, 0.25, 3)
    return m


def crate():
    """A crate of 0.4 metres a side hanging from its top's middle, where the
    hand that carries it holds it."""
    m = Mesh()
    m.box("bark.png", -0.2, -0.4, -0.2, 0.2, 0, 0.2, uv_per_metre=2.5)
    return m


def lamppost():
    """A street lamp's post, its origin at the lamp (where the light is): a
    dark metal pole of 4.6 m from the ground, an arm and a lantern of pale
    glass under a cap."""
    m = Mesh()
    m.box("metal.png", -0.09, -5, -0.09, 0.09, -0.3, 0.09, uv_per_metre=1)
    m.box("metal.png", -0.16, -5, -0.16, 0.16, -4.6, 0.16, uv_per_metre=1)
    m.box("glass.png", -0.22, -0.3, -0.22, 0.22, 0.25, 0.22, uv_per_metre=2)
    m.box("metal.png", -0.3, 0.25, -0.3, 0.3, 0.38, 0.3, uv_per_metre=1)
    return m


def bench():
    """A bench of 2 m along x, its seat 0.45 m up, its back to -z: wooden
    planks on two dark metal frames."""
    m = Mesh()
    for x in (-0.85, 0.85):
        m.box("metal.png", x - 0.05, 0, -0.25, x + 0.05, 0.42, 0.2, uv_per_metre=1)
        m.box("metal.png", x - 0.05, 0.42, -0.28, x + 0.05, 0.95, -0.2, uv_per_metre=1)
    m.box("planks.png", -1, 0.42, -0.25, 1, 0.47, 0.25, uv_per_metre=0.5)
    m.box("planks.png", -1, 0.6, -0.3, 1, 0.9, -0.25, uv_per_metre=0.5)
    return m


def signpost():
    """A sign on a post: the post of 2.6 m, the board of 1.2 x 0.8 m on top
    facing +z and -z (its picture, sign.png, on both faces)."""
    m = Mesh()
    m.box("metal.png", -0.05, 0, -0.05, 0.05, 2.2, 0.05, uv_per_metre=1)
    m.box("metal.png", -0.62, 1.78, -0.04, 0.62, 2.62, 0.04, uv_per_metre=1)
    m.quad("sign.png", [(-0.6, 1.8, 0.045), (0.6, 1.8, 0.045), (0.6, 2.6, 0.045), (-0.6, 2.6, 0.045)], (0, 0, 1))
    m.quad("sign.png", [(0.6, 1.8, -0.045), (-0.6, 1.8, -0.045), (-0.6, 2.6, -0.045), (0.6, 2.6, -0.045)], (0, 0, -1))
    return m


def bin_():
    """A litter bin: a dark metal drum of 0.5 x 0.9 m."""
    m = Mesh()
    m.box("metal.png", -0.25, 0, -0.25, 0.25, 0.9, 0.25, uv_per_metre=1)
    return m


def bigcrate():
    """A crate of a metre a side standing on the ground, that shatters into
    planks when something strikes it."""
    m = Mesh()
    m.box("bark.png", -0.5, 0, -0.5, 0.5, 1, 0.5, uv_per_metre=1.0)
    return m


def beam():
    """The balance beam: a squared timber 0.2 m wide running 6 m from its
    north end (the origin) along -z, laid in the grass with its top 3 cm
    above the ground, where the feet of one balancing on it stand."""
    m = Mesh()
    m.box("planks.png", -0.1, -0.12, -6.0, 0.1, 0.03, 0.0, uv_per_metre=0.5)
    return m


def plank():
    """One of the breakable crate's planks, 0.9 x 0.1 x 0.3 metres round its
    middle, closed all round (it tumbles)."""
    m = Mesh()
    m.box("bark.png", -0.45, -0.05, -0.15, 0.45, 0.05, 0.15, uv_per_metre=1.0)
    m.quad("bark.png", [(-0.45, -0.05, -0.15), (0.45, -0.05, -0.15), (0.45, -0.05, 0.15), (-0.45, -0.05, 0.15)],
           (0, -1, 0))
    return m


def bird(lift):
    """A bird flying along +x: a body from its tail to its beak and two wings
    along z, their tips raised by lift; untextured (it is in the global
    dataset, without the city's pictures) and seen from both sides."""
    m = Mesh()
    m.twosided.add("")
    m.triangle("", [(0.25, 0, 0), (-0.15, 0, 0), (0, lift, 0.35)], [(1, 0), (0, 0), (0.5, 1)])
    m.triangle("", [(-0.15, 0, 0), (0.25, 0, 0), (0, lift, -0.35)], [(0, 0), (1, 0), (0.5, 1)])
    return m


def parklamp():
    """The park's lamp post: a thin pole of 4.5 metres with an arm at the top reaching
    a metre along +x, where a rope hangs."""
    m = Mesh()
    m.box("stone.png", -0.08, 0, -0.08, 0.08, 4.5, 0.08, uv_per_metre=1.0)
    m.box("stone.png", -0.08, 4.35, -0.06, 1.1, 4.5, 0.06, uv_per_metre=1.0)
    return m


def brazier():
    """A brazier: a squat stone bowl 0.8 metres high, warm to the fumes."""
    m = Mesh()
    m.box("stone.png", -0.4, 0, -0.4, 0.4, 0.8, 0.4, uv_per_metre=1.0)
    return m


def pushbox():
    """A box of a metre a side round its middle, which the player pushes a
    metre at a time."""
    m = Mesh()
    m.box("bark.png", -0.5, -0.5, -0.5, 0.5, 0.5, 0.5, uv_per_metre=1.0)
    return m


def wall():
    """A low stone wall of 3 x 2 x 1 metres standing on its base, which stops
    the pushed box."""
    m = Mesh()
    m.box("stone.png", -1.5, 0, -0.5, 1.5, 2, 0.5)
    return m


def border():
    """A stretch of the stone wall round the city: 100 metres long (one
    cell's side, along x), a metre thick and 4 metres high, standing on its
    base, too high to jump over."""
    m = Mesh()
    m.box("stone.png", -50, 0, -0.5, 50, 4, 0.5)
    return m


def beaconpost():
    """The yard's beacon post: a dark metal pole of 3 metres on a stone foot,
    the beacon's lamp (a mesh of its own, which blinks) sits on its top."""
    m = Mesh()
    m.box("stone.png", -0.3, 0, -0.3, 0.3, 0.3, 0.3, uv_per_metre=1.0)
    m.box("metal.png", -0.07, 0.3, -0.07, 0.07, 3, 0.07, uv_per_metre=1)
    return m


def beaconlamp():
    """The beacon's lamp: a box of pale glass 0.36 metres a side standing on
    its base, set on the post's top."""
    m = Mesh()
    m.box("glass.png", -0.18, 0, -0.18, 0.18, 0.36, 0.18, uv_per_metre=2)
    return m


def thumper():
    """The yard's thumper: a stone slab of 1.4 metres a side and 0.05 high
    that the player steps onto."""
    m = Mesh()
    m.box("stone.png", -0.7, 0, -0.7, 0.7, 0.05, 0.7, uv_per_metre=1.0)
    return m


def gem(texture="glass.png"):
    """A gem: an octahedron of glass 0.3 metres across, its middle 0.15 above
    its origin (the yard's of pale glass, the hunt's of cyan)."""
    m = Mesh()
    r = 0.15
    top, bottom = (0, 2 * r, 0), (0, 0, 0)
    ring = [(r, r, 0), (0, r, r), (-r, r, 0), (0, r, -r)]
    for i in range(4):
        a, b = ring[i], ring[(i + 1) % 4]
        m.triangle(texture, [a, top, b], [(0, 1), (0.5, 0), (1, 1)])
        m.triangle(texture, [b, bottom, a], [(0, 0), (0.5, 1), (1, 0)])
    return m


def gatepost():
    """A post of the eye gate's arch: stone, 0.3 metres square and 3.6 high
    round its middle (its box in the physics world is the same)."""
    m = Mesh()
    m.box("stone.png", -0.15, -1.8, -0.15, 0.15, 1.8, 0.15, uv_per_metre=1.0)
    return m


def gatelintel():
    """The eye gate's lintel, laid across the tops of its posts: a stone beam
    3.6 x 0.2 x 0.3 metres round its middle, closed underneath (the chain
    hangs from it)."""
    m = Mesh()
    m.box("stone.png", -1.8, -0.1, -0.15, 1.8, 0.1, 0.15, uv_per_metre=1.0)
    m.quad("stone.png", [(-1.8, -0.1, -0.15), (1.8, -0.1, -0.15), (1.8, -0.1, 0.15), (-1.8, -0.1, 0.15)],
           (0, -1, 0))
    return m


def gateleaf():
    """The eye gate's leaf: boards 2.7 x 1.4 x 0.08 metres round its middle,
    closed all round (it swings)."""
    m = Mesh()
    m.box("bark.png", -1.35, -0.7, -0.04, 1.35, 0.7, 0.04, uv_per_metre=0.7)
    m.quad("bark.png", [(-1.35, -0.7, -0.04), (1.35, -0.7, -0.04), (1.35, -0.7, 0.04), (-1.35, -0.7, 0.04)],
           (0, -1, 0))
    return m


def chainlink():
    """A link of the lantern's chain: an open ring of dark metal 0.2 metres
    tall round its middle, in the plane of x and y (every other link is
    turned a quarter about y), its bars 0.03 thick."""
    m = Mesh()
    t, w, h = 0.015, 0.06, 0.1
    for x0, y0, x1, y1 in [(-w, -h, -w + 2 * t, h), (w - 2 * t, -h, w, h),
                           (-w, h - 2 * t, w, h), (-w, -h, w, -h + 2 * t)]:
        m.box("metal.png", x0, y0, -t, x1, y1, t, uv_per_metre=4)
        m.quad("metal.png", [(x0, y0, -t), (x1, y0, -t), (x1, y0, t), (x0, y0, t)], (0, -1, 0))
    return m


def lantern():
    """The lantern at the chain's end, hanging below its origin (the last
    link's middle, where the chain holds it): a hook, a cap, a cage of pale
    glass and a foot, 0.45 metres in all."""
    m = Mesh()
    m.box("metal.png", -0.015, -0.1, -0.015, 0.015, 0.0, 0.015, uv_per_metre=4)
    m.box("metal.png", -0.14, -0.16, -0.14, 0.14, -0.1, 0.14, uv_per_metre=2)
    m.box("glass.png", -0.11, -0.4, -0.11, 0.11, -0.16, 0.11, uv_per_metre=2)
    m.box("metal.png", -0.13, -0.45, -0.13, 0.13, -0.4, 0.13, uv_per_metre=2)
    m.quad("metal.png", [(-0.13, -0.45, -0.13), (0.13, -0.45, -0.13), (0.13, -0.45, 0.13), (-0.13, -0.45, 0.13)],
           (0, -1, 0))
    return m


def eyepost():
    """A post of the electric eye: dark metal, 0.12 metres square and 0.6
    high round its middle."""
    m = Mesh()
    m.box("metal.png", -0.06, -0.3, -0.06, 0.06, 0.3, 0.06, uv_per_metre=2)
    return m


def eyedot():
    """The electric eye's dot: a small cube of bright red (its colour its
    own, unlit and untextured), 0.12 metres a side, standing out of whatever
    the beam meets along the dot's z axis (the surface's normal)."""
    m = Mesh()
    r = 0.06
    m.box(None, -r, -r, 0, r, r, 2 * r)
    m.quad(None, [(-r, -r, 0), (r, -r, 0), (r, -r, 2 * r), (-r, -r, 2 * r)], (0, -1, 0))
    return m


def ripple(radius=5.0, band=0.35, segments=32):
    """The thumper's wave at its end: a flat ring of pale glass, radius
    metres out and band wide, 0.05 over the ground. The wave stretches it
    out from nothing."""
    m = Mesh()
    m.twosided.add("glass.png")
    for i in range(segments):
        a0, a1 = 2 * math.pi * i / segments, 2 * math.pi * (i + 1) / segments
        inner, outer = radius - band, radius
        corners = [(inner * math.cos(a0), 0.05, inner * math.sin(a0)), (outer * math.cos(a0), 0.05, outer * math.sin(a0)),
                   (outer * math.cos(a1), 0.05, outer * math.sin(a1)), (inner * math.cos(a1), 0.05, inner * math.sin(a1))]
        m.quad("glass.png", corners, (0, 1, 0))
    return m


def mudpatch():
    """The yard's patch of mud, 5 x 6 metres round its middle and 0.01 over
    the grass (the top of its collision box), where walkers leave their
    footprints."""
    m = Mesh()
    m.flat("mud.png", -2.5, -3, 2.5, 3, lambda x, z: (x / 2.5, z / 2.5), y=0.01)
    return m


def cracker():
    """The cracker on the mud: a red paper tube 0.16 metres a side and 0.3
    high, its origin at its top, where it goes off."""
    m = Mesh()
    m.box("roof.png", -0.08, -0.3, -0.08, 0.08, 0, 0.08, uv_per_metre=2)
    return m


def trafficpost():
    """The corner's traffic light without its lamps: a dark metal pole of 2.4
    metres and a head of 0.36 by 1 metre on it, its lamps (meshes of their
    own, which the light's sequence shows one at a time) on the head's face
    toward +z."""
    m = Mesh()
    m.box("metal.png", -0.06, 0, -0.06, 0.06, 2.4, 0.06, uv_per_metre=1)
    m.box("metal.png", -0.18, 2.4, -0.14, 0.18, 3.4, 0.14, uv_per_metre=1)
    return m


def trafficlamp(y):
    """A traffic light's lamp: a glowing square of 0.24 metres standing out
    of the head's face, its middle y metres up."""
    m = Mesh()
    m.box("glass.png", -0.12, y - 0.12, 0.14, 0.12, y + 0.12, 0.2, uv_per_metre=2)
    return m


def gardenlamp():
    """The corner's garden lamp: a pole of 2.2 metres and its globe unlit, a
    box of dark glass 0.4 metres a side on the pole's top."""
    m = Mesh()
    m.box("metal.png", -0.05, 0, -0.05, 0.05, 2.2, 0.05, uv_per_metre=1)
    m.box("metal.png", -0.2, 2.2, -0.2, 0.2, 2.6, 0.2, uv_per_metre=2)
    return m


def gardenglobe():
    """The garden lamp's globe lit: a box of glass a centimetre larger than
    the unlit one round it."""
    m = Mesh()
    m.box("glass.png", -0.21, 2.19, -0.21, 0.21, 2.61, 0.21, uv_per_metre=2)
    return m


def leafpile():
    """A pile of fallen leaves: a low mound of 1.2 by 0.9 metres, 0.08 high."""
    m = Mesh()
    m.box("leaves.png", -0.6, 0, -0.45, 0.6, 0.08, 0.45, uv_per_metre=1)
    return m


# Meshes drawn in a colour of their own, unlit: the lamps that glow, and the
# fallen leaves' autumn brown.
COLOURED = {"leafpile": (225, 150, 70), "trafficlamp_red": (255, 40, 30), "trafficlamp_amber": (255, 170, 20),
           "trafficlamp_green": (40, 255, 90), "gardenglobe_warm": (255, 200, 120),
           "gardenglobe_cold": (150, 205, 255)}


def sky(night=False):
    """The sky dome: a sphere of 100 m round the eye, seen from inside (two-sided),
    coloured by height: pale at the horizon, deep blue overhead, a haze below
    the horizon where the city's ground ends. At night: near black overhead,
    a dark blue at the horizon and the city's glow below it."""
    rings, segments, radius = 12, 16, 100.0
    zenith, horizon, haze = (60, 105, 195), (140, 180, 228), (130, 160, 196)
    if night:
        zenith, horizon, haze = (4, 6, 16), (22, 30, 56), (26, 30, 44)
    lines = ["# The %ssky dome of the sample city." % ("night " if night else ""),
             "# Made by tools/sampledata/make_city_meshes.py.", "lighting colours"]
    for ring in range(rings + 1):
        elevation = math.pi / 2 - math.pi * ring / rings  # from straight up to straight down
        if elevation >= 0:
            t = (elevation / (math.pi / 2)) ** 0.7
            colour = [round(horizon[i] + (zenith[i] - horizon[i]) * t) for i in range(3)]
        else:
            colour = list(haze)
        for segment in range(segments + 1):
            azimuth = 2 * math.pi * segment / segments
            x = radius * math.cos(elevation) * math.cos(azimuth)
            z = radius * math.cos(elevation) * math.sin(azimuth)
            y = radius * math.sin(elevation)
            lines.append("vertex %.3f %.3f %.3f colour %d %d %d 255" % (x, y, z, *colour))
    lines.append("group twosided")
    row = segments + 1
    indices = []
    for ring in range(rings):
        for segment in range(segments):
            a = ring * row + segment
            indices += [a, a + row, a + 1, a + 1, a + row, a + row + 1]
    for start in range(0, len(indices), 24):
        lines.append("indices " + " ".join(str(i) for i in indices[start:start + 24]))
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/city/meshes"
    os.makedirs(folder, exist_ok=True)
    for column in range(3):
        for row in range(3):
            name = "ground_%d_%d" % (column, row)
            with open(os.path.join(folder, name + ".mesh"), "w") as out:
                out.write(ground(column, row).text("The ground of the sample city's cell %d %d." % (column, row)))
    for name, make, what in [("house", house, "A house"), ("house_porch", house, "The yard's house"),
                             ("tree", tree, "A tree"), ("rock", rock, "A rock"),
                             ("ledgerock", ledgerock, "The ledge rock"),
                             ("kerb", kerb, "A kerb"), ("crate", crate, "A crate"),
                             ("pushbox", pushbox, "A box to push"), ("wall", wall, "A low wall"),
                             ("border", border, "A stretch of the border wall"),
                             ("trunk", trunk, "A park tree's trunk"), ("river", river, "The river"),
                             ("flag", flag, "A flag"), ("lamppost", lamppost, "A street lamp's post"),
                             ("bench", bench, "A bench"), ("signpost", signpost, "A sign"),
                             ("bin", bin_, "A litter bin"),
                             ("bigcrate", bigcrate, "A breakable crate"), ("plank", plank, "A crate's plank"),
                             ("beam", beam, "The balance beam"),
                             ("bird_up", lambda: bird(0.15), "A bird with its wings up"),
                             ("bird_down", lambda: bird(-0.08), "A bird with its wings down"),
                             ("parklamp", parklamp, "The park's lamp post"), ("brazier", brazier, "A brazier"),
                             ("beaconpost", beaconpost, "The yard's beacon post"),
                             ("beaconlamp", beaconlamp, "The beacon's lamp"),
                             ("thumper", thumper, "The yard's thumper"),
                             ("gem", gem, "The yard's gem"),
                             ("huntgem", lambda: gem("gem.png"), "The hunt's gem"),
                             ("ripple", ripple, "The thumper's wave"),
                             ("mudpatch", mudpatch, "The yard's mud"),
                             ("cracker", cracker, "The yard's cracker"),
                             ("gatepost", gatepost, "A post of the eye gate"),
                             ("gatelintel", gatelintel, "The eye gate's lintel"),
                             ("gateleaf", gateleaf, "The eye gate's leaf"),
                             ("chainlink", chainlink, "A link of the eye gate's chain"),
                             ("lantern", lantern, "The eye gate's lantern"),
                             ("eyepost", eyepost, "A post of the electric eye"),
                             ("eyedot", eyedot, "The electric eye's dot"),
                             ("trafficpost", trafficpost, "The corner's traffic light"),
                             ("trafficlamp_red", lambda: trafficlamp(3.22), "The traffic light's red lamp"),
                             ("trafficlamp_amber", lambda: trafficlamp(2.9), "The traffic light's amber lamp"),
                             ("trafficlamp_green", lambda: trafficlamp(2.58), "The traffic light's green lamp"),
                             ("gardenlamp", gardenlamp, "The corner's garden lamp"),
                             ("gardenglobe_warm", gardenglobe, "The garden lamp's globe lit warm"),
                             ("gardenglobe_cold", gardenglobe, "The garden lamp's globe lit cold"),
                             ("leafpile", leafpile, "A pile of fallen leaves")]:
        with open(os.path.join(folder, name + ".mesh"), "w") as out:
            if name == "house":
                out.write(make().text(what + " of the sample city, prelit by the plaza's street lamps.",
                                      STREET_LAMPS, house_prelit))
            elif name == "house_porch":
                out.write(make().text(what + " of the sample city, prelit by the plaza's street lamps and its porch lamp.",
                                      STREET_LAMPS + (PORCH_LAMP,), house_porch_prelit))
            elif name == "eyedot":
                out.write(make().text(what + " of the sample city.", (), lambda position, normal, state: (255, 30, 20)))
            elif name in COLOURED:
                out.write(make().text(what + " of the sample city, in a colour of its own.", (),
                                      lambda position, normal, state, c=COLOURED[name]: c))
            else:
                out.write(make().text(what + " of the sample city."))
    with open(os.path.join(folder, "sky.mesh"), "w") as out:
        out.write(sky())
    with open(os.path.join(folder, "sky_night.mesh"), "w") as out:
        out.write(sky(night=True))


if __name__ == "__main__":
    main()
