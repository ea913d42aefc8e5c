#!/usr/bin/env python3
"""Makes the pictures of the sample disc's title screen (data/textures/hud/title_*.png): the
shade over the top and the bottom of the screen that the title's world is seen between, and the
game's name, BRISVANE, in gold block letters with a dark edge, in the upper part of a picture whose
lower part is clear (the overlay draws it centred on the screen, over the world and the hero). Run
it again after changing a picture; the pictures are kept in the repository.

    python3 tools/sampledata/make_title_textures.py data/textures/hud
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_textures import write_png  # noqa: E402

# Five by seven letters, a row a string, "#" set.
LETTERS = {
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
}


def shade(width, height, dark_at_top):
    """A band of shade: opaque dark blue at the screen's edge, clear two thirds of the way in."""
    rows = []
    for y in range(height):
        v = (y + 0.5) / height
        edge = v if dark_at_top else 1 - v
        alpha = max(0.0, 1 - edge / 0.66)
        rows.append([c for _ in range(width) for c in (10, 14, 30, int(200 * alpha * alpha))])
    return rows


def name_picture(word, width, height, cell, top):
    """The word in block letters of cell pixels, centred across, its top at row top, with a dark
    edge a pixel wide round each letter."""
    columns = len(word) * 6 - 1
    left = (width - columns * cell) // 2
    cells = set()
    for i, ch in enumerate(word):
        for r, line in enumerate(LETTERS[ch]):
            for c, mark in enumerate(line):
                if mark == "#":
                    cells.add((i * 6 + c, r))

    def lit(x, y):
        return x >= left and y >= top and ((x - left) // cell, (y - top) // cell) in cells

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if lit(x, y):
                # Light from above: the top of each letter brighter.
                v = ((y - top) % cell) / cell
                row.extend((255, int(225 - 60 * v), int(120 - 70 * v), 255))
            elif any(lit(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.extend((40, 20, 10, 230))
            else:
                row.extend((0, 0, 0, 0))
        rows.append(row)
    return rows


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/textures/hud"
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "title_top.png"), 64, 64, shade(64, 64, True))
    write_png(os.path.join(folder, "title_bottom.png"), 64, 64, shade(64, 64, False))
    write_png(os.path.join(folder, "title_name.png"), 256, 256, name_picture("BRISVANE", 256, 256, 3, 32))


if __name__ == "__main__":
    main()
