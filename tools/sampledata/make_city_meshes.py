#!/usr/bin/env python3
"""Makes the sample city's mesh descriptions (data/city/meshes/*.mesh,
format tools/discwriter/meshdescription.md) from numbers: a ground square per
cell, a house, a tree, a rock, a kerb and a crate, lit and textured with the pictures of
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
        """The description; with prelit(position, normal, lamps_on) the mesh is
        prelit instead of lit: a colour set for every on/off state of the
        external lights named, lamps_on counting the lights on in the state."""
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
                on = bin(state).count("1")
                for position, normal, uv in self.vertices:
                    lines.append("colour %d %d %d 255" % prelit(position, normal, on))
        for texture, indices in self.groups:
            lines.append("group texture " + texture)
            for start in range(0, len(indices), 24):
                lines.append("indices " + " ".join(str(i) for i in indices[start:start + 24]))
        return "\n".join(lines) + "\n"


def ground():
    """A cell's ground: 100 m square round its centre, in 4 x 4 tiles so that
    the lights fall on it, grass with a road along its middle."""
    m = Mesh()
    tiles, half = 4, 50.0
    step = 2 * half / tiles
    for row in range(tiles):
        for col in range(tiles):
            x0, z0 = -half + col * step, -half + row * step
            texture = "road.png" if row in (1, 2) and col in (1, 2) else "grass.png"
            m.quad(texture, [(x0, 0, z0 + step), (x0 + step, 0, z0 + step), (x0 + step, 0, z0), (x0, 0, z0)],
                   (0, 1, 0), (4, 4))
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


def house_prelit(position, normal, lamps_on):
    """A house's prelit colour: daylight from high in the south-east, brighter
    on the roof than on the walls, and with each street lamp on a warm glow,
    strongest at the foot of the walls."""
    light = (0.3, 0.9, -0.3)
    length = math.sqrt(sum(x * x for x in light))
    facing = max(0.0, sum(normal[i] * light[i] / length for i in range(3)))
    day = 0.62 + 0.38 * facing
    glow = 0.25 * lamps_on / len(STREET_LAMPS) * (1.0 - 0.6 * min(1.0, position[1] / 12.0))
    warm = (1.0, 0.72, 0.3)
    return tuple(min(255, int(round(255 * (day + glow * warm[i])))) for i in range(3))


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


def sky():
    """The sky dome: a sphere of 100 m round the eye, seen from inside (two-sided),
    coloured by height: pale at the horizon, deep blue overhead, a haze below
    the horizon where the city's ground ends."""
    rings, segments, radius = 12, 16, 100.0
    zenith, horizon, haze = (60, 105, 195), (140, 180, 228), (130, 160, 196)
    lines = ["# The sky dome of the sample city.", "# Made by tools/sampledata/make_city_meshes.py.",
             "lighting colours"]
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
    for name, make, what in [("ground", ground, "A cell's ground"), ("house", house, "A house"),
                             ("tree", tree, "A tree"), ("rock", rock, "A rock"),
                             ("kerb", kerb, "A kerb"), ("crate", crate, "A crate"),
                             ("trunk", trunk, "A park tree's trunk"), ("river", river, "The river"),
                             ("flag", flag, "A flag")]:
        with open(os.path.join(folder, name + ".mesh"), "w") as out:
            if name == "house":
                out.write(make().text(what + " of the sample city, prelit by the plaza's street lamps.",
                                      STREET_LAMPS, house_prelit))
            else:
                out.write(make().text(what + " of the sample city."))
    with open(os.path.join(folder, "sky.mesh"), "w") as out:
        out.write(sky())


if __name__ == "__main__":
    main()
