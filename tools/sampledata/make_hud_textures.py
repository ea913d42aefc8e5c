#!/usr/bin/env python3
"""Makes the pictures of the sample disc's interface (data/textures/hud/*.png):
the HUD's health bar, gem counter, charge ring and minimap (a plan of the
city, its player marker and the icons of houses, the gate, the music
spot, the hunt's items and a mission's goal), the pointers of the two players, the pause menu's
panel, buttons, slider and check box, the hero's frame, the music
game's bar, marker, prompt, tail and flash, the naming keyboard's panel
halves, the countdown's plate and the replayed cutscene's skip prompt, drawn from numbers with alpha. Run it
again after changing a picture; the pictures are kept in the repository.

    python3 tools/sampledata/make_hud_textures.py data/textures/hud
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_textures import write_png  # noqa: E402

SIZE = 64


def image(colour_at):
    """Rows of RGBA from colour_at(u, v) with u, v in 0..1 at pixel centres."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r, g, b, a = colour_at((x + 0.5) / SIZE, (y + 0.5) / SIZE)
            row.extend((int(r), int(g), int(b), int(a)))
        rows.append(row)
    return rows


def border(u, v):
    return min(u, v, 1 - u, 1 - v)


def panel(u, v):
    edge = border(u, v)
    if edge < 0.05:
        return (230, 210, 150, 255)
    shade = 30 + 30 * v
    return (shade, shade + 10, shade + 30, 255)


def panel_half(u, v, top):
    """A half of the panel, drawn as the upper (top) or lower half of a taller one: no border where
    the halves meet, and the shade running on across them."""
    if min(u, 1 - u) < 0.05 or (v < 0.1 if top else v > 0.9):
        return (230, 210, 150, 255)
    shade = 30 + 30 * (v / 2 if top else 0.5 + v / 2)
    return (shade, shade + 10, shade + 30, 255)


def health(u, v):
    glow = 1 - abs(v - 0.4) * 1.6
    return (200 + 55 * glow, 40 + 60 * glow, 40, 255)


def gem(u, v):
    d = abs(u - 0.5) + abs(v - 0.5)
    if d > 0.45:
        return (0, 0, 0, 0)
    light = 1 - d * 1.5 if u < 0.5 else 0.6 - d
    return (60 + 120 * light, 160 + 90 * light, 220, 255)


def ring_frame(u, v):
    # Along the arc u, across it v (0 outer edge, 1 inner edge).
    on = v < 0.12 or v > 0.88
    return (240, 230, 200, 255) if on else (0, 0, 0, 0)


def ring_fill(u, v):
    return (255, 120 + 110 * u, 40, 255)


def ring_back(u, v):
    return (20, 20, 30, 150)


def button(u, v):
    edge = border(u, v)
    if edge < 0.06:
        return (240, 220, 160, 255)
    return (70, 90 - 30 * v + 30, 140, 230)


def button_lit(u, v):
    edge = border(u, v)
    if edge < 0.06:
        return (255, 255, 255, 255)
    return (220, 160 - 40 * v, 60, 240)


def track(u, v):
    on = abs(v - 0.5) < 0.15
    return (200, 200, 210, 255) if on else (0, 0, 0, 0)


def knob(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    return (250, 240, 200, 255) if d < 0.45 else (0, 0, 0, 0)


def box(u, v):
    edge = border(u, v)
    return (240, 230, 200, 255) if edge < 0.1 else (40, 40, 60, 200)


def tick(u, v):
    # Two strokes of a check mark, v down.
    a = abs((v - 0.55) - (u - 0.2)) < 0.09 and 0.2 < u < 0.42
    b = abs((v - 0.75) + (u - 0.42) * 1.4) < 0.1 and 0.38 < u < 0.85
    return (90, 230, 110, 255) if a or b else (0, 0, 0, 0)


def corner(u, v):
    # A quarter ornament: drawn mirrored it becomes a whole frame.
    d = math.hypot(u, v)
    on = 0.55 < d < 0.7 or border(u, v) < 0.05
    return (230, 200, 120, 255) if on else (0, 0, 0, 0)


def frame_corner(u, v, top):
    """A quarter of the character frame's border: a gold band along the outer left edge and along
    the top (top) or bottom edge, clear inside so that the hero shows through; the frame draws it
    mirrored on the right."""
    edge = min(u, v if top else 1 - v)
    if edge < 0.045:
        return (230, 200, 120, 255)
    if edge < 0.07:
        return (120, 90, 40, 255)
    return (0, 0, 0, 0)


def stripes(u, v):
    on = int(v * 8) % 2 == 0
    return (120, 200, 240, 220) if on else (30, 60, 110, 220)


def city_plan(u, v):
    # The sample city from above, x to the right and z down: three by three
    # blocks of 100 metres with lanes between them and the plaza lighter.
    if border(u, v) < 0.03:
        return (230, 210, 150, 255)
    lane = min(abs(u * 3 - round(u * 3)), abs(v * 3 - round(v * 3))) < 0.04
    if lane:
        return (90, 90, 100, 235)
    plaza = 1 / 3 < u < 2 / 3 and 1 / 3 < v < 2 / 3
    return (90, 150, 80, 220) if plaza else (50, 110, 50, 220)


def map_player(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    if d < 0.3:
        return (255, 60, 40, 255)
    return (255, 255, 255, 255) if d < 0.45 else (0, 0, 0, 0)


def map_house(u, v):
    if border(u, v) < 0.1:
        return (60, 30, 20, 255)
    return (200, 110, 60, 255)


def map_gate(u, v):
    d = abs(u - 0.5) + abs(v - 0.5)
    return (250, 220, 60, 255) if d < 0.45 else (0, 0, 0, 0)


def map_note(u, v):
    head = math.hypot(u - 0.38, v - 0.72) < 0.18
    stem = 0.5 < u < 0.6 and 0.15 < v < 0.72
    flag = 0.6 <= u < 0.8 and 0.15 < v < 0.3
    return (120, 220, 255, 255) if head or stem or flag else (0, 0, 0, 0)


def map_item(u, v):
    # A crate seen from above: a light square with a dark rim and a cross of planks.
    if border(u, v) < 0.12:
        return (0, 0, 0, 0)
    if border(u, v) < 0.2 or abs(u - v) < 0.07 or abs(u + v - 1) < 0.07:
        return (90, 50, 20, 255)
    return (240, 190, 90, 255)


def map_goal(u, v):
    # A ring round a dot: where the mission asks the player to go.
    d = math.hypot(u - 0.5, v - 0.5)
    if d < 0.14 or 0.3 < d < 0.45:
        return (80, 255, 120, 255)
    return (0, 0, 0, 0)


def cursor(u, v, fill):
    # An arrow whose tip is the picture's top-left corner (the pointer's
    # place), filled with fill and edged dark.
    inside = u <= v and u + v * 0.45 < 0.72 and v < 0.8
    edge = u <= v + 0.06 and u + v * 0.45 < 0.8 and v < 0.86
    stem = 0.3 < u < 0.45 and abs(v - u - 0.15) < 0.12 and u + v < 1.3
    if inside or (stem and u > 0.32):
        return fill
    if edge or stem:
        return (20, 20, 30, 255)
    return (0, 0, 0, 0)


def music_bg(u, v):
    return (20, 20, 40, 170)


def music_frame(u, v):
    return (230, 210, 150, 255) if v < 0.08 or v > 0.92 or u < 0.04 else (0, 0, 0, 0)


def music_marker(u, v):
    return (255, 255, 255, 230)


def music_flash(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    return (255, 240, 150, max(0, int(255 * (1 - d * 2))))


def music_hold(u, v):
    return (80, 200, 120, 200) if abs(v - 0.5) < 0.25 else (0, 0, 0, 0)


def music_a(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    if d > 0.47:
        return (0, 0, 0, 0)
    # The letter A (v down): two legs from the apex and a bar, light on a
    # green disc.
    left = abs((u - 0.5) + (v - 0.22) * 0.45) < 0.06 and 0.2 < v < 0.8
    right = abs((u - 0.5) - (v - 0.22) * 0.45) < 0.06 and 0.2 < v < 0.8
    bar = 0.38 < u < 0.62 and abs(v - 0.6) < 0.05
    return (255, 255, 255, 255) if left or right or bar else (40, 170, 80, 255)


def cutscene_skip(u, v):
    """The replayed cutscene's skip prompt (the overlay's interacttext picture), 192 x 36 on screen: a
    dark plate with rounded ends and a gold edge, a skip sign (two arrows and a bar) in its left
    48 pixels, and the words printed over the rest. In screen pixels."""
    x, y = u * 192, v * 36
    d = math.hypot(x - min(max(x, 18), 174), y - 18)
    if d > 17.5:
        return (0, 0, 0, 0)
    if d > 15.5:
        return (230, 210, 150, 255)
    # Two arrows pointing right, 9 pixels wide and 14 high, then a bar.
    for left in (14, 23):
        if left <= x <= left + 9 and abs(y - 18) <= 7 * (1 - (x - left) / 9):
            return (255, 240, 200, 255)
    if 32 <= x <= 35 and abs(y - 18) <= 7:
        return (255, 240, 200, 255)
    return (20, 24, 44, 215)


def timer_plate(u, v):
    """The countdown's plate, 128 x 48 on screen: dark, rounded ends, a gold edge. In screen pixels."""
    x, y = u * 128, v * 48
    d = math.hypot(x - min(max(x, 24), 104), y - 24)
    if d > 23.5:
        return (0, 0, 0, 0)
    if d > 21:
        return (230, 210, 150, 255)
    return (20, 24, 44, 215)


def write_sized(folder, name, width, height, colour_at):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r, g, b, a = colour_at((x + 0.5) / width, (y + 0.5) / height)
            row.extend((int(r), int(g), int(b), int(a)))
        rows.append(row)
    write_png(os.path.join(folder, name), width, height, rows)


PICTURES = {
    "hud_panel.png": panel, "hud_health.png": health, "hud_gem.png": gem, "hud_ring.png": ring_frame,
    "hud_charge.png": ring_fill, "hud_ringback.png": ring_back, "menu_button.png": button,
    "menu_button_lit.png": button_lit, "menu_track.png": track, "menu_knob.png": knob, "menu_box.png": box,
    "menu_tick.png": tick, "hud_corner.png": corner, "hud_stripes.png": stripes, "hud_map.png": city_plan,
    "hud_mapplayer.png": map_player, "map_house.png": map_house, "map_gate.png": map_gate, "map_note.png": map_note,
    "map_item.png": map_item, "map_goal.png": map_goal,
    "cursor_p1.png": lambda u, v: cursor(u, v, (255, 255, 255, 255)),
    "cursor_p2.png": lambda u, v: cursor(u, v, (120, 200, 255, 255)),
    "music_bg.png": music_bg, "music_frame.png": music_frame, "music_marker.png": music_marker,
    "music_flash.png": music_flash, "music_hold.png": music_hold, "music_a.png": music_a,
    "hud_frame_top.png": lambda u, v: frame_corner(u, v, True),
    "hud_frame_bottom.png": lambda u, v: frame_corner(u, v, False),
    "kb_panel_top.png": lambda u, v: panel_half(u, v, True),
    "kb_panel_bottom.png": lambda u, v: panel_half(u, v, False),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/textures/hud"
    os.makedirs(folder, exist_ok=True)
    for name, colour_at in PICTURES.items():
        write_png(os.path.join(folder, name), SIZE, SIZE, image(colour_at))
    # Wider than high: drawn as a long plate.
    write_sized(folder, "cutscene_skip.png", 256, 64, cutscene_skip)
    write_sized(folder, "hud_timer.png", 128, 64, timer_plate)


if __name__ == "__main__":
    main()
