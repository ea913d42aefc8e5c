#!/usr/bin/env python3
"""Seeded random play of the game, headless, each seed checked and its finding shrunk.

A seed makes one recording (docs/recorded-input.md): a start reached by the
recordings of tests/data/input (the title; the errand; the hunt; late in the
game; just after the errand's checkpoint saved a game; or a held mode just
taken up: the shooting stand, the beam, the ledge, a lifted box, a pushed box)
followed by random hands: the stick held in random directions for random spans,
every button pressed once, held and mashed, a direction and A in the same
frame, menus walked to their goals (New game, over a saved game and its
question; Load game; Save game; Quit to title; Delete) with the pointer resting
on a row or off them, the pointer moving along a row the d-pad lit away
from, player 2's menu while player 1's pointer is on the
screen, A, B, 1 and Z in the first frames after a mode is taken up and a pause
held in it, odd names typed, the pointer and double clicks (the remote's and the
mouse's), player 2 joining and pulled, player 1 pulled and put back, the
nunchuk pulled and put back, the disc taken out and put back, shakes and the
Home Button Menu; player 2 joining, walking away from player 1 (who stands or
walks the other way) and trying a way out of his own; and the held modes'
starts with player 2 joined beside player 1 (START+p2). Some seeds begin with a
damaged save folder or save on a full disk. The program plays it headless with a save folder of the seed's own and
is flagged on:
  crash      the program ended by a signal, or with a status other than 0 (the
             frames ran) or 3 (the player returned to the system menu), or did
             not end in time
  sanitizer  a sanitizer's report on standard error
  error      a line by which the game says something failed, on the terminal
             or only in the log (--log): the list in
             tests/data/failure_lines.txt, which the tests share; a line the
             play itself brought about (the disc taken out, a damaged save
             folder, a full disk) is expected there
  stuck      the player's digest held for --stuck-seconds of play while the
             game played (its mission trace: the root running a mission or
             the title's city, not paused, not waiting for a controller or
             the disc) and the hands tried a way out in it, as a player
             would: B three times (which cancels a question or the name
             keyboard and closes a menu), A (which steps off the shooting
             stand, as its prompt says), then the stick for a second one way
             and a second the other (a lifted box turns only where it has
             room, and its turn where he stands counts as moving him) (none
             of it while the disc, the nunchuk or player 1's
             remote was out); the same of player 2 on his own remote while he
             is in (its lines of the player trace), his remote in
  apart      the two players walked farther apart than the leash lets them
             (APART_LIMIT), their gap still growing over the last second with
             no beam or fall of either (no jump of a metre and a half in a
             frame): one ran away from the other without limit
  save       a game the run saved does not load: for every slot the run wrote
             a game into, a second run takes it up from the title's Load game
             (a copy of the folder, the slot's game in the slot the title
             loads) and must see the saved mission running after the load
             (its mission trace in the playing state)
A seed that saved nothing has had no load checked: its line says so, and
--need-load fails a run of seeds none of which saved. A flagged seed's random
part is then shrunk to the shortest recording that is still flagged for the
same reason (whole segments dropped, tail first).
Writes DIR/seed-N-START/{input.txt,input.err,input.log,...} and, for each
finding, DIR/findings.txt and DIR/seed-N-START/shortest.txt. Exit status 1 when
anything was flagged. Only Python's standard library is used.
"""
import argparse
import array
import concurrent.futures
import fcntl
import hashlib
import math
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
INPUTS = os.path.join(SOURCE, "tests", "data", "input")
FAILURE_LINES = os.path.join(SOURCE, "tests", "data", "failure_lines.txt")
# The Home Button Menu has segments of its own, which mostly close it again:
# a press of its system menu ends the run.
BUTTONS = ["a", "b", "1", "2", "plus", "minus", "z", "c", "up", "down", "left", "right"]
DIRECTIONS = ["up", "down", "left", "right"]
# Held modes taken up by a recording of tests/data/input: the recording and the
# frame its player trace first shows the mode (7 the stand's slingshot, 10 the
# beam's balance, 5 hanging from the ledge, 4 a lifted box, 8 a pushed box).
MODE_STARTS = {"stand": ("stand_leave.txt", 341), "beam": ("beam_walk.txt", 875), "ledge": ("ledge_grab.txt", 1055),
               "box": ("box_lift.txt", 846), "push": ("box_carry.txt", 1130)}
# A held mode's start with player 2 joined beside player 1 as the mode is taken up: START+p2.
WITH_P2 = "+p2"
STARTS = ["title", "errand", "hunt", "late", "saved"] + list(MODE_STARTS) + [m + WITH_P2 for m in MODE_STARTS]
ODD_NAMES = ["", "\\s\\s\\s", "Ä\u00dfé\u00f1ø", "\u3042\u30a2\u6f22", "%s%n%d", "\\\\\\\\", "x" * 40,
             "\\b\\b\\b\\b", "Zo\\b\\be\\e", "\U0001F600\U0001F600", "a\\nb", "<>&\"'", "0123456789" * 3]
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|WARNING: ThreadSanitizer")
# The state digests every thirty frames draw those frames (and the three before each), so that the drawing is
# played too while the headless run skips the pictures nothing reads.
HASH_EVERY = 30
# How far player 1's feet may go along the ground while he counts as held where he stands.
HOLD_RADIUS = 0.3
# Player 1's control mode while he holds a push box, and the box's state while it turns (player trace): a lifted
# box turns a quarter with him where he stands, which is the stick moving him as a step is.
PUSH_BOX_MODE, BOX_TURNING = 4, 5
GAME_FILES = ["game1.dat", "game2.dat", "game3.dat", "game4.dat"]
SAVE_FILES = ["globals.dat"] + GAME_FILES + ["banner.bin"]
LOADED_LINE = "SaveGame: the game is loaded"
SECOND_SLOT = ", game in slot 2"  # a set-up whose saved game is game2.dat (game1.dat blank)
PLAYING = 7  # the game world root's state while the player plays a mission
PLAYER_STATES = (PLAYING, 26)  # ... and while the title's city plays
P2_LEAVES, P2_MENU_LEAVES = 0.3, 0.2  # how often player 2 is pulled at the end of its segments
P2_JOIN_FRAMES = 150  # a join takes about a hundred frames (its characters load, the HUD goes and comes)
JOINED = 6  # the join's state in player 2's trace lines once he is in
# The farthest two players walk apart: the player manager's leash (maxdissq, 20 m) with room for a running jump
# past it; and the most either moves in a frame on foot (more is a beam, a transition, a fall out of the city).
APART_LIMIT = 26.0
STEP_LIMIT = 1.5
WAY_OUT_STICK = 60  # frames of the stick that end a way out
# The log's lines of a game deleted as the player asked: a slot's file made blank ("done" in the delete's context),
# or all the save data deleted to make it again.
DELETE_DONE = re.compile(r"SaveGame: done \(C99E9CCA ")
ALL_DELETED = "SaveGame: the old save data is deleted"
SET_UPS_OWN = " (the set-up's)"  # a loaded game that was the set-up's, not one the run saved


def read_failure_lines(path=FAILURE_LINES):
    """The shared list: (texts that are failures, {what the play did: texts it makes expected})."""
    fail, expected = [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            kind, text = line.split(": ", 1)
            if kind == "fail":
                fail.append(text)
            elif kind.startswith("expected with "):
                expected.setdefault(kind[len("expected with "):], []).append(text)
            else:
                raise ValueError("%s: a line of unknown kind: %s" % (path, line))
    return fail, expected


FAIL_TEXTS, EXPECTED_TEXTS = read_failure_lines()


def failure_in(text, conditions):
    """The first line of text that reports a failure not expected under conditions (None when none)."""
    allowed = [t for c in conditions for t in EXPECTED_TEXTS.get(c, [])]
    for line in text.splitlines():
        if any(t in line for t in FAIL_TEXTS) and not any(t in line for t in allowed):
            return line.strip()
    return None


def recording_lines(name):
    """The frame lines of a recording of tests/data/input, comments dropped."""
    lines = []
    with open(os.path.join(INPUTS, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                lines.append(line)
    return lines


def frames_of(line):
    m = re.search(r"\*(\d+)\s*$", line)
    return int(m.group(1)) if m else 1


def frames_in(lines):
    return sum(frames_of(line) for line in lines)


def cut(lines, frames):
    """The first `frames` frames of a recording (a line of many frames cut short)."""
    kept, at = [], 0
    for line in lines:
        n = frames_of(line)
        if at + n <= frames:
            kept.append(line)
            at += n
            continue
        if frames > at:
            kept.append("%s *%d" % (re.sub(r"\s*\*\d+\s*$", "", line), frames - at))
        break
    return kept


def start_lines(start, rng):
    """The recorded way to a start; the random hands follow it."""
    if start == "title":
        return ["- *200"]
    if start == "errand":
        return recording_lines("mission_errand.txt")[:4] + ["- *60"]
    if start == "hunt":
        return recording_lines("hunt_reach.txt")
    if start == "saved":
        # The errand's checkpoint has just saved the named game.
        return recording_lines("new_game_named.txt") + ["- *30"]
    if start.endswith(WITH_P2):
        # Player 2 joins beside player 1 as he holds the mode (the recording's way to it is player 1's alone:
        # the view two players share would turn its stick elsewhere).
        name, frame = MODE_STARTS[start[:-len(WITH_P2)]]
        return cut(recording_lines(name), frame + rng.randint(0, 30)) + ["- connect=1 *%d" % rng.randint(1, 20),
                                                                         "- p2=a", "- *%d" % P2_JOIN_FRAMES]
    if start in MODE_STARTS:
        # The hands come from a few frames before the mode is taken up to
        # half a second after it.
        name, frame = MODE_STARTS[start]
        return cut(recording_lines(name), frame + rng.randint(-3, 30))
    # Late in the game: most of the whole game's recording.
    lines = recording_lines("playthrough.txt")
    return cut(lines, int(frames_in(lines) * 0.85))


def stick(rng):
    angle = rng.uniform(0, 2 * math.pi)
    size = rng.choice([0.3, 0.7, 1.0, rng.uniform(0.1, 1.0)])
    return "stick=%.2f,%.2f" % (size * math.cos(angle), size * math.sin(angle))


def pointer(rng):
    return "pointer=%.2f,%.2f" % (rng.uniform(-1, 1), rng.uniform(-1, 1))


def gap(rng, lo=2, hi=40):
    return "- *%d" % rng.randint(lo, hi)


def with_word(line, word):
    """The line with one more word (before its frame count)."""
    m = re.search(r"\s*\*\d+\s*$", line)
    return line[:m.start()] + " " + word + line[m.start():] if m else line + " " + word


def answer(rng):
    """An answer to a question: as lit, the other row, back, or both rows tried."""
    return rng.choice([["a"], ["right", gap(rng, 2, 20), "a"], ["left", gap(rng, 2, 20), "a"], ["b"],
                       ["right+a"], ["left+a"], ["down", gap(rng, 2, 10), "a"]])


def menu_goal(rng):
    """A menu walked to its goal, as a player would, with the pointer resting or a direction and A together."""
    goal = rng.choice(["new", "new_over", "load", "save", "quit", "delete", "options"])
    out = []
    if goal in ("new", "new_over"):
        out += ["1", gap(rng), "a", gap(rng, 10, 40), "a type=%s\\n" % rng.choice(["Ada", "Hero"] + ODD_NAMES[:4]),
                gap(rng, 20, 120)]
        if goal == "new_over":
            out += answer(rng) + [gap(rng, 30, 120)]
    elif goal in ("load", "delete"):
        out += ["1", gap(rng), "down", gap(rng), "a", gap(rng, 30, 90)]
        out += (["right", gap(rng, 2, 20), "a"] if goal == "delete" else []) + [gap(rng, 10, 60)]
        out += answer(rng) + [gap(rng, 30, 120), "a", gap(rng, 30, 90)]
    elif goal == "save":
        out += ["1", gap(rng, 10, 40)] + ["down", gap(rng, 3, 12)] * 3 + ["a", gap(rng, 30, 90)]
        out += answer(rng) + [gap(rng, 60, 200), "a", gap(rng, 10, 60)]
    elif goal == "quit":
        out += ["1", gap(rng, 10, 40)] + ["down", gap(rng, 3, 12)] * 4 + ["a", gap(rng, 30, 90)]
        out += answer(rng) + [gap(rng, 30, 120)]
    else:
        out += ["1", gap(rng), "down", gap(rng), "down", gap(rng), "a", gap(rng, 20, 60)]
        out += [rng.choice(DIRECTIONS + ["a"]), gap(rng)] * rng.randint(1, 5) + ["b", gap(rng)]
    # A direction and the A after it in one frame.
    if rng.random() < 0.3:
        for i in range(len(out) - 2):
            if out[i] in DIRECTIONS and out[i + 2] == "a":
                out[i:i + 3] = [out[i] + "+a"]
                break
    # The pointer resting on the screen (on a row or beside them) through the walk.
    if rng.random() < 0.4:
        p = pointer(rng)
        out = [with_word(line, p) for line in out]
    return out


# The rows of the disc's menus as pointer heights (-1 the top, 1 the bottom):
# the title menu's four, the pause menu's five and a question's buttons.
MENU_ROW_YS = [-0.13, 0.05, 0.23, 0.41, -0.23, 0.1, 0.36, 0.57, 0.75, 0.11]


def row_walk(rng):
    """The pointer onto a menu's row, the d-pad moving the light away, the pointer moving along that row, then A
    (a click) or nothing: the menus' own check judges every frame of it."""
    y = rng.choice(MENU_ROW_YS) + rng.uniform(-0.02, 0.02)
    x = rng.uniform(-0.3, 0.1)
    at = lambda: "pointer=%.2f,%.2f" % (x, y)
    out = ["- %s *%d" % (at(), rng.randint(2, 10))]
    for _ in range(rng.randint(1, 3)):
        out += ["%s %s" % (rng.choice(DIRECTIONS), at()), "- %s *%d" % (at(), rng.randint(2, 10))]
    for _ in range(rng.randint(1, 6)):
        x = min(0.3, x + rng.uniform(0.02, 0.08))
        out.append("- %s" % at())
    if rng.random() < 0.7:
        out.append("a %s" % at())
    out.append("- %s *%d" % (at(), rng.randint(5, 40)))
    return out


def segment(rng):
    """One random act, as recording lines."""
    kind = rng.choices(["stick", "single", "held", "mash", "menu", "goal", "sameframe", "name", "pointer", "mouse",
                        "p2", "p2menu", "p1pull", "nunchuk", "disc", "modepress", "heldpause", "wayout", "home",
                        "shake", "rest", "rowwalk", "p2join", "p2away", "p2wayout"],
                       weights=[20, 10, 7, 7, 6, 8, 4, 2, 4, 3, 3, 3, 2, 2, 2, 6, 4, 5, 3, 3, 5, 4, 3, 4, 2])[0]
    b = rng.choice(BUTTONS)
    if kind == "stick":
        extra = (" " + rng.choice(["a", "b", "z", "c", "z+c"])) if rng.random() < 0.3 else ""
        return ["%s %s *%d" % (extra.strip() or "-", stick(rng), rng.randint(5, 300))]
    if kind == "single":
        return [b, "- *%d" % rng.randint(1, 60)]
    if kind == "held":
        return ["%s *%d" % (b, rng.randint(10, 240))]
    if kind == "mash":
        out = []
        for _ in range(rng.randint(3, 20)):
            out += [b, "- *%d" % rng.randint(1, 3)]
        return out
    if kind == "menu":
        out = []
        for _ in range(rng.randint(2, 10)):
            out += [rng.choice(DIRECTIONS + ["a", "b", "1", "2"]), "- *%d" % rng.randint(2, 40)]
        return out
    if kind == "goal":
        return menu_goal(rng)
    if kind == "rowwalk":
        return row_walk(rng)
    if kind == "sameframe":
        # A direction and A in one frame, the pointer resting or not.
        p = (" " + pointer(rng)) if rng.random() < 0.5 else ""
        out = []
        for _ in range(rng.randint(1, 4)):
            out += ["%s+a%s" % (rng.choice(DIRECTIONS), p), "-%s *%d" % (p, rng.randint(2, 40))]
        return out
    if kind == "name":
        return ["a type=%s\\n" % rng.choice(ODD_NAMES), "- *%d" % rng.randint(10, 60)]
    if kind == "pointer":
        p = pointer(rng)
        out = ["- %s *%d" % (p, rng.randint(1, 30))]
        if rng.random() < 0.5:
            out += ["a %s" % p, "- %s" % p, "a %s" % p, "- %s *%d" % (p, rng.randint(1, 30))]  # a double click
        else:
            out += ["a %s" % p, "- %s *%d" % (p, rng.randint(1, 30))]
        # The pointer resting while the d-pad moves the light.
        for _ in range(rng.randint(0, 4)):
            out += ["%s %s" % (rng.choice(DIRECTIONS + ["a"]), p), "- %s *%d" % (p, rng.randint(2, 30))]
        return out
    if kind == "mouse":
        out = ["- mouse=%d,%d *%d" % (rng.randint(-40, 40), rng.randint(-40, 40), rng.randint(1, 20))]
        out += ["- mbuttons=left", "-", "- mbuttons=left", "- *%d" % rng.randint(1, 30)]
        return out
    if kind == "p2":
        out = ["- connect=1", "- *%d" % rng.randint(1, 30)]
        for _ in range(rng.randint(1, 6)):
            out.append("- p2=%s p2stick=%.2f,%.2f *%d" % (rng.choice(BUTTONS + ["-"]), rng.uniform(-1, 1),
                                                        rng.uniform(-1, 1), rng.randint(1, 60)))
        # Player 2 mostly stays (with its menu's share, connected in about half the random frames): what two
        # players do apart, one walking off while the other stands, is most of what there is to find with two.
        if rng.random() < P2_LEAVES:
            out.append("- disconnect=1 *%d" % rng.randint(1, 60))
        return out
    if kind == "p2menu":
        # Player 2 opens its menu and works it while player 1's pointer is on
        # the screen; now and then player 1's direction in the frame of
        # player 2's A.
        p = pointer(rng)
        out = ["- connect=1 %s" % p, "- %s *%d" % (p, rng.randint(30, 90)), "- p2=1 %s" % p,
               "- %s *%d" % (p, rng.randint(10, 40))]
        for _ in range(rng.randint(1, 5)):
            move = rng.choice(DIRECTIONS)
            out += ["- p2=%s %s" % (move, p), "- %s *%d" % (p, rng.randint(3, 20))]
        first = rng.choice(DIRECTIONS) if rng.random() < 0.3 else "-"
        out += ["%s p2=a %s" % (first, p), "- %s *%d" % (p, rng.randint(30, 90))]
        out += answer(rng) + ["- *%d" % rng.randint(10, 60)]
        if rng.random() < P2_MENU_LEAVES:
            out.append("- disconnect=1 *%d" % rng.randint(1, 60))
        return out
    if kind == "p1pull":
        return ["- disconnect=0 *%d" % rng.randint(1, 120), "- connect=0 *%d" % rng.randint(1, 30),
                rng.choice(["a", "b", "1", "-"])]
    if kind == "nunchuk":
        return ["- dev=0 *%d" % rng.randint(1, 240), "- *%d" % rng.randint(1, 60), rng.choice(["a", "b", "1", "-"])]
    if kind == "disc":
        return ["- drive=4 *%d" % rng.randint(1, 400), "- drive=0 *%d" % rng.randint(1, 60),
                rng.choice(["a", "b", "1", "-"])]
    if kind == "modepress":
        # Something that may take up a mode (Z on a box, A at a beam, a ledge
        # or a jump), then a press in its first frames.
        s = stick(rng)
        take = rng.choice(["z", "a", "-", "z+c"])
        out = ["- %s *%d" % (s, rng.randint(5, 120)), "%s %s" % (take, s), "- %s *%d" % (s, rng.randint(0, 12) or 1)]
        out += [rng.choice(["a", "b", "1", "z", "home", "a+b", "1 " + s, "a " + s]), "- *%d" % rng.randint(2, 40)]
        return out
    if kind == "heldpause":
        # A pause (or the Home Button Menu) while the stick holds a mode's
        # direction; after it the stick, A and B.
        s = stick(rng)
        key = rng.choice(["1", "1", "home", "2"])
        out = ["- %s *%d" % (s, rng.randint(5, 90)), "%s %s" % (key, s), "- %s *%d" % (s, rng.randint(10, 90))]
        if key == "1" and rng.random() < 0.3:
            out += menu_goal(rng)[1:]  # the pause menu's own walk, the menu being open
        else:
            out += ["%s %s" % ("b" if key == "home" else key, s)]
        out += ["- %s *%d" % (stick(rng), rng.randint(10, 120)), rng.choice(["a", "b", "z"]),
                "- %s *%d" % (stick(rng), rng.randint(10, 120))]
        return out
    if kind == "wayout":
        # What a player does to get out of anything: B three times, A (the stand's way off), then the stick one
        # way and the other (a lifted box turns to a side only where it has room). The Bs come a moment apart, as
        # a player's do when nothing seems to happen: the title menu's Load game reads the slots for about half a
        # second and takes no button meanwhile, so Bs close together could all fall in the read and its message,
        # leaving the menu open for the A to choose its lit row again.
        out = []
        for _ in range(3):
            out += ["b", "- *%d" % rng.randint(30, 60)]
        out += ["a", "- *20"]
        angle = rng.uniform(0, 2 * math.pi)
        x, y = math.cos(angle), math.sin(angle)
        return out + ["- stick=%.2f,%.2f *%d" % (x, y, rng.randint(WAY_OUT_STICK, 180)),
                      "- stick=%.2f,%.2f *%d" % (-x, -y, WAY_OUT_STICK)]
    if kind == "home":
        out = ["home", "- *%d" % rng.randint(10, 60)]
        for _ in range(rng.randint(0, 4) if rng.random() < 0.2 else 0):
            out += [rng.choice(["left", "right", "a", "b", "up", "down"]), "- *%d" % rng.randint(5, 30)]
        out += [rng.choice(["home", "b"]), "- *%d" % rng.randint(5, 60)]
        return out
    if kind == "shake":
        return ["- shake=%s *16" % rng.choice(["remote", "nunchuk", "remote,nunchuk"])]
    if kind in ("p2join", "p2away", "p2wayout"):
        return player2_segment(kind, rng)
    return ["- *%d" % rng.randint(1, 120)]


def player2_segment(kind, rng):
    """Player 2 comes in (his remote connected and its A, a join's time), then: stays (p2join); walks away on his
    stick for seconds while player 1 stands, walks the other way or walks anywhere (p2away); or tries a way out of
    his own as a player would (p2wayout: his B three times, his A, then his stick a second one way and a second the
    other, player 1's hands off)."""
    out = ["- connect=1 *%d" % rng.randint(1, 10), "- p2=a", "- *%d" % P2_JOIN_FRAMES]
    angle = rng.uniform(0, 2 * math.pi)
    x, y = math.cos(angle), math.sin(angle)
    if kind == "p2away":
        p1 = rng.choice(["", "stick=%.2f,%.2f" % (-x, -y), stick(rng)])
        out.append(("- %s p2stick=%.2f,%.2f *%d" % (p1, x, y, rng.randint(300, 1200))).replace("-  ", "- "))
    elif kind == "p2wayout":
        for _ in range(3):
            out += ["- p2=b", "- *%d" % rng.randint(30, 60)]
        out += ["- p2=a", "- *20", "- p2stick=%.2f,%.2f *%d" % (x, y, rng.randint(WAY_OUT_STICK, 180)),
                "- p2stick=%.2f,%.2f *%d" % (-x, -y, WAY_OUT_STICK)]
    return out


def first_presses(rng):
    """A, B, 1, Z or a pause in the first frames after a held mode is taken up."""
    out = []
    for _ in range(rng.randint(1, 3)):
        out += ["- *%d" % rng.randint(1, 12), rng.choice(["a", "b", "1", "z", "a+b", "home", "1", "a"])]
    return [out + ["- *%d" % rng.randint(5, 60)]]


def generate(seed, start, frames):
    """The seed's start, set-up and random segments after its start, about `frames` frames of them."""
    rng = random.Random("%d-%s" % (seed, start))
    prefix = start_lines(start, rng)
    setup = "plain"
    held_mode = start in MODE_STARTS or start.endswith(WITH_P2)
    if not held_mode:
        setup = rng.choices(["plain", "damaged", "full"], weights=[8, 1, 1])[0]
        if setup != "plain" and start != "title":
            # The other starts' recordings begin a new game in the first slot as in an empty folder: the set-up's
            # saved game sits in the second slot, where New game does not ask over it, and the recording plays on
            # into the damaged folder (its second game or its banner) or the full disk (its first save meets it).
            setup += SECOND_SLOT
    segments = first_presses(rng) if held_mode else []
    total = frames_in(segments[0]) if segments else 0
    while total < frames:
        seg = segment(rng)
        segments.append(seg)
        total += frames_in(seg)
    return prefix, setup, segments


def words_of(line):
    """The line's buttons and its other words (its frame count left out)."""
    words = [w for w in line.split() if not re.fullmatch(r"\*\d+", w)]
    return words[0].split("+"), words[1:]


def conditions_of(lines, setup):
    """What the play did that makes some failure lines expected."""
    text = "\n".join(lines)
    found = set()
    if "drive=4" in text:
        found.add("disc-out")
    if "dev=0" in text:
        found.add("no-nunchuk")
    if setup.startswith("damaged"):
        found.add("damaged-save")
    if setup.startswith("full"):
        found.add("full-disk")
    return found


def root_states(trace):
    """(frame, the game world root's state) for each line of a mission trace."""
    states = []
    if os.path.isfile(trace):
        with open(trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                cols = line.split()
                if len(cols) > 1 and cols[0].isdigit() and cols[1].isdigit():
                    states.append((int(cols[0]), int(cols[1])))
    return states


def runs_of(framed):
    """[(frame, ...), ...] cut into the program's runs: a reset's run counts its frames from 1 again."""
    runs = []
    for item in framed:
        if not runs or item[0] < runs[-1][-1][0]:
            runs.append([])
        runs[-1].append(item)
    return runs


def playing_throughout(states, first, last):
    """True when the root was in a state the player plays in (PLAYER_STATES) from frame first to last: not
    paused, not waiting for a controller, the disc or a load."""
    before = [state for frame, state in states if frame <= first]
    if not before or before[-1] not in PLAYER_STATES:
        return False
    return all(state in PLAYER_STATES for frame, state in states if first < frame <= last)


def out_spans(lines):
    """(first frame, end frame) of each line played while the disc, the nunchuk or player 1's remote was out."""
    spans, frame = [], 0
    disc_out = remote_out = False
    for line in lines:
        n = frames_of(line)
        _, words = words_of(line)
        nunchuk_out = "dev=0" in words
        for w in words:
            if w.startswith("drive="):
                disc_out = w != "drive=0"
            elif w == "disconnect=0":
                remote_out = True
            elif w == "connect=0":
                remote_out = False
        if disc_out or remote_out or nunchuk_out:
            spans.append((frame, frame + n))
        frame += n
    return spans


def stick_of(words):
    """The stick's (x, y) in a line's words ((0, 0) when none or unreadable)."""
    for w in words:
        if w.startswith("stick="):
            try:
                x, y = (float(v) for v in w[6:].split(","))
            except ValueError:
                return 0.0, 0.0
            return x, y
    return 0.0, 0.0


def stick_pushed(words):
    return math.hypot(*stick_of(words)) >= 0.3


def way_out_spans(lines):
    """(first frame, end frame) of each way out a player tries: B pressed three times, then A (with nothing but
    rests between), then the stick pushed for a second and more with no button, then the other way for a second.
    B cancels a question or the name keyboard and closes a menu or the Home Button Menu; A steps off the shooting
    stand (its prompt says so); the stick then moves the player (a lifted box turns to a side only where it has
    room: one of the two ways moves him, or turns him and the box where he stands)."""
    found, frame, presses, a_after, began, first_way = [], 0, 0, False, 0, None
    for line in lines:
        n = frames_of(line)
        buttons, words = words_of(line)
        buttons = [b for b in buttons if b != "-"]
        moves = [w for w in words if not w.startswith("pointer=")]
        if buttons == ["b"] and not moves:
            if presses == 0 or a_after:
                began, presses, a_after = frame, 0, False
            presses += 1
        elif buttons == ["a"] and not moves and presses >= 3 and not a_after:
            a_after = True
        elif not buttons and not moves:
            pass  # a rest keeps the count
        elif not buttons and a_after and stick_pushed(words) and n >= WAY_OUT_STICK and len(moves) == 1:
            way = stick_of(words)
            if first_way is None:
                first_way = way
            else:
                if way[0] * first_way[0] + way[1] * first_way[1] < 0:
                    found.append((began, frame + WAY_OUT_STICK))
                presses, a_after, first_way = 0, False, None
        else:
            presses, a_after, first_way = 0, False, None
        frame += n
    return found


def player_places(trace):
    """(frame, x, z, turning) of player 1's feet for each frame of a player trace (its second player's lines left
    out); turning is True while the push box he holds turns with him (its state, the line's last column but one)."""
    places = []
    if os.path.isfile(trace):
        with open(trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                cols = line.split()
                if len(cols) > 5 and cols[0].isdigit():
                    try:
                        turning = int(cols[1]) == PUSH_BOX_MODE and int(cols[-2]) == BOX_TURNING
                        places.append((int(cols[0]), float(cols[3]), float(cols[5]), turning))
                    except ValueError:
                        continue
    return places


def holds_of(places):
    """[(first frame, last frame), ...]: the spans in which player 1 stood within HOLD_RADIUS of where each began
    (along the ground: a jump in place holds him), a frame missing from the trace (no player) ending one, and so
    each frame in which a lifted box he holds turns with him (places of (frame, x, z) or (frame, x, z, turning))."""
    holds, anchor, last = [], None, None
    for place in places:
        frame, x, z = place[:3]
        turning = len(place) > 3 and place[3]
        if anchor is None or frame != last + 1 or turning or math.hypot(x - anchor[1], z - anchor[2]) > HOLD_RADIUS:
            if anchor is not None:
                holds.append((anchor[0], last))
            anchor = (frame, x, z)
        last = frame
    if anchor is not None:
        holds.append((anchor[0], last))
    return holds


def first_stuck_span(places, ways, outs, random_from, span, states, excused=lambda way: False):
    """(first frame, last frame, way out) of the first span of `span` frames after random_from in which `places`
    held where they were while the game played (the root's state) and a way out of `ways` was tried in it, nothing of
    `outs` being out and the way not `excused` (None when none)."""
    for begin, end in holds_of(places):
        first = max(begin, random_from)  # a hold from the start's end on counts from there
        way = next((w for w in ways if first <= w[0] and w[1] <= end), None)
        if way is None:
            continue
        frame = max(first + span, way[1])
        if frame > end or any(e > first and s < frame for s, e in outs) or not playing_throughout(states, first, frame):
            continue
        if excused(way):
            continue
        return first, frame, way
    return None


def stuck_in(places, lines, random_from, span, states):
    """The first span of `span` frames after random_from in which the stick did not move player 1 (his feet held
    where they were along the ground, whatever else he did: a jump, a turn of his own, a mode's pose; but a lifted
    box turning with him is the stick moving him) while the player played
    (the root's state) and tried a way out (way_out_spans), nothing being out (None when none)."""
    ways = [w for w in way_out_spans(lines) if w[0] >= random_from]
    found = first_stuck_span(places, ways, out_spans(lines), random_from, span, states)
    if found is None:
        return None
    first, frame, way = found
    return ("the player stood where he was from frame %d to %d while the game played; B three times, A and the "
            "stick both ways at frames %d-%d moved him nowhere" % (first, frame, way[0], way[1]))


def places_of_both(trace):
    """[(player 1's places, player 2's places), ...], a pair for each of the program's runs in a player trace (a reset's
    run counts its frames from 1 again): player 1's (frame, x, z) (player_places' without whether a box turns with
    him), player 2's (frame, join state, x, z) from his lines ("P2 FRAME JOIN MODE STATE X Y Z ...")."""
    runs, last = [], None
    if not os.path.isfile(trace):
        return runs
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            cols = line.split()
            second = len(cols) > 7 and cols[0] == "P2"
            at = cols[1:] if second else cols
            if len(at) < 7 or not at[0].isdigit():
                continue
            frame = int(at[0])
            if last is None or frame < last:
                runs.append(([], []))
            last = frame
            try:
                if second:
                    runs[-1][1].append((frame, int(at[1]), float(at[4]), float(at[6])))
                else:
                    runs[-1][0].append((frame, float(at[3]), float(at[5])))
            except ValueError:
                continue
    return runs


def as_player2(lines):
    """The recording's lines as player 2's remote plays them: his buttons (the p2 word) in the buttons' place and his
    stick as the stick, player 1's left out; what else a line does (a remote or the disc coming or going) stays.
    Player 2's way out is then found as player 1's is (way_out_spans)."""
    out = []
    for line in lines:
        n = frames_of(line)
        _, words = words_of(line)
        buttons, rest = "-", []
        for w in words:
            if w.startswith("p2="):
                buttons = w[3:]
            elif w.startswith("p2stick="):
                rest.append("stick=" + w[8:])
            elif not w.startswith(("stick=", "pointer=", "mouse=", "mbuttons=", "p2pointer=")):
                rest.append(w)
        out.append(" ".join([buttons] + rest) + (" *%d" % n if n > 1 else ""))
    return out


def player2_out_spans(lines):
    """(first frame, end frame) of each line played while player 2's remote was out (before its first connect too)."""
    spans, frame, out = [], 0, True
    for line in lines:
        n = frames_of(line)
        _, words = words_of(line)
        for w in words:
            if w == "connect=1":
                out = False
            elif w == "disconnect=1":
                out = True
        if out:
            spans.append((frame, frame + n))
        frame += n
    return spans


def second_player_stuck_in(places, lines, random_from, span, states, first_places=()):
    """As stuck_in, for player 2 while he is in: the first span of `span` frames after random_from in which his own
    stick did not move him (his feet held where they were) while the game played and he tried a way out of his own,
    his remote, player 1's, the nunchuk and the disc in (None when none). A way out tried while player 1 stood still
    throughout it as well does not count: what holds both is most often player 1's menu (the title's, which lets
    the world play on), which player 2's buttons do not close, and player 1's own way out judges it."""
    joined = [(frame, x, z) for frame, join, x, z in places if join == JOINED]
    outs = out_spans(lines) + player2_out_spans(lines)
    ways = [w for w in way_out_spans(as_player2(lines)) if w[0] >= random_from]
    first_holds = holds_of(first_places)
    both_held = lambda way: any(s <= way[0] and way[1] <= e for s, e in first_holds)
    found = first_stuck_span(joined, ways, outs, random_from, span, states, both_held)
    if found is None:
        return None
    first, frame, way = found
    return ("player 2 stood where he was from frame %d to %d while the game played; his B three times, his A and "
            "his stick both ways at frames %d-%d moved him nowhere" % (first, frame, way[0], way[1]))


def apart_in(first_places, second_places, random_from):
    """The first frame after random_from at which the two players stood farther apart than APART_LIMIT, their gap
    grown over the second before with neither moving more than STEP_LIMIT in any frame of it (a message; None when
    none)."""
    one = {frame: (x, z) for frame, x, z in first_places}
    two = {frame: (x, z) for frame, join, x, z in second_places if join == JOINED}
    frames = sorted(f for f in two if f in one)
    gap = {f: math.hypot(one[f][0] - two[f][0], one[f][1] - two[f][1]) for f in frames}
    for f in frames:
        before = f - 60
        if f < random_from or gap[f] <= APART_LIMIT or before not in gap:
            continue
        span = range(before + 1, f + 1)
        if any(g not in gap or g - 1 not in gap for g in span):
            continue
        steps = [max(math.hypot(one[g][0] - one[g - 1][0], one[g][1] - one[g - 1][1]),
                     math.hypot(two[g][0] - two[g - 1][0], two[g][1] - two[g - 1][1])) for g in span]
        if gap[f] > gap[before] + 1.0 and max(steps) <= STEP_LIMIT:
            return ("the two players walked %.1f m apart at frame %d (%.1f m a second before), the leash letting them go"
                    % (gap[f], f, gap[before]))
    return None


def used_slots(save_dir):
    """{game file: its digest} for the game files that hold a game (an empty slot's header is zeros)."""
    slots = {}
    for name in GAME_FILES:
        path = os.path.join(save_dir, "save", name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if any(data[:16]):
            slots[name] = hashlib.sha1(data).hexdigest()
    return slots


def set_immutable(path, on):
    """The immutable flag of a folder (as root the read-only mode alone does not keep a write out)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return False
    try:
        flags = array.array("l", [0])
        fcntl.ioctl(fd, 0x80086601, flags)  # FS_IOC_GETFLAGS
        flags[0] = (flags[0] | 0x10) if on else (flags[0] & ~0x10)  # FS_IMMUTABLE_FL
        fcntl.ioctl(fd, 0x40086602, flags)  # FS_IOC_SETFLAGS
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


def make_writable(save):
    """Undoes a full disk's set-up of a "save" folder: immutable and read-only."""
    set_immutable(save, False)
    os.chmod(save, 0o700)


def remove_folder(path):
    """Removes a save folder, or a seed's folder with its save folders in it: a full disk's is made immutable."""
    for root, dirs, _ in os.walk(path):
        for name in dirs:
            if name == "save":
                make_writable(os.path.join(root, name))
    shutil.rmtree(path, ignore_errors=True)


def allow_cores():
    """A crash of a program this tool runs leaves a core file: the soft limit of a core's size raised to the hard
    one, for this process and the programs it starts (a shell's "ulimit -c unlimited"; the machine's settings are
    left as they are)."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def run_watched(cmd, workdir, out, err, env, timeout, saves, held):
    """Runs the program in workdir (where the kernel's usual core_pattern, "core", puts a core); its exit status,
    or None when it did not end within timeout seconds (it and whatever it started are then killed). With held,
    the save folder's game files are looked at twice a second while it runs: each that holds a game is added."""
    proc = subprocess.Popen(cmd, cwd=workdir, stdout=out, stderr=err, env=env, start_new_session=True)
    ends = time.time() + timeout
    while True:
        try:
            status = proc.wait(timeout=0.5)
            break
        except subprocess.TimeoutExpired:
            if time.time() >= ends:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                return None
        if held is not None:
            held.update(used_slots(saves))
    if held is not None:
        held.update(used_slots(saves))
    return status


def keep_core(workdir, tag):
    """A core the run left in workdir, renamed after the run (TAG.core) so that the next run's does not take its
    place; its path, or None."""
    kept = None
    for name in os.listdir(workdir):
        if name == "core" or re.fullmatch(r"core\.\d+", name):
            kept = os.path.join(workdir, tag + ".core")
            os.replace(os.path.join(workdir, name), kept)
    return kept


def deletes_in(log_path):
    """How many saved games the run's game deleted as the player asked (a Delete answered yes, or a damaged
    game's file made blank), and whether it deleted all its save data to make it again."""
    text = ""
    if os.path.isfile(log_path):
        with open(log_path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    return len(re.findall(DELETE_DONE, text)), ALL_DELETED in text


def wiped_slots(held, after, log_path):
    """What is wrong when game files that held a game (the set-up's, or one the run saved) hold none after the run
    (blank or removed), more of them than the game deleted as asked; None when none is."""
    gone = sorted(name for name in held if name not in after)
    deleted, all_deleted = deletes_in(log_path)
    if not gone or all_deleted or len(gone) <= deleted:
        return None
    return "%s held a game and %s none after the run, which deleted %s" % (
        " and ".join(gone), "holds" if len(gone) == 1 else "hold", "one" if deleted == 1 else deleted or "none")


class Runner:
    template_lock = threading.Lock()

    def __init__(self, args):
        self.args = args

    def template(self):
        """A save folder holding a named game (tests/data/input/new_game_named.txt played once), for the set-ups
        that begin with a damaged folder or a full disk."""
        path = os.path.join(self.args.out, "template.save")
        with Runner.template_lock:
            if not os.path.isdir(path):
                work = os.path.join(self.args.out, "template")
                os.makedirs(work, exist_ok=True)
                made = path + ".new"
                remove_folder(made)
                lines = recording_lines("new_game_named.txt")
                found = self.play(work, "template", os.path.join(INPUTS, "new_game_named.txt"), made,
                                  frames_in(lines) + 60, {"trace": False}, set())
                if found or not used_slots(made):
                    raise RuntimeError("the save folder the set-ups start from could not be made: %s" % (found,))
                os.rename(made, path)
        return path

    def set_up_file(self, setup, name):
        """The set-up's own file `name` before any damage (the template's, its game moved to the second slot when
        the set-up says so)."""
        if setup.endswith(SECOND_SLOT) and name in ("game1.dat", "game2.dat"):
            name = "game2.dat" if name == "game1.dat" else "game1.dat"
        return os.path.join(self.template(), "save", name)

    def set_up(self, saves, setup):
        """The seed's save folder before its run; returns the files the set-up damaged."""
        remove_folder(saves)
        if setup == "plain":
            return []
        shutil.copytree(self.template(), saves)
        save = os.path.join(saves, "save")
        for name in ("game1.dat", "game2.dat"):
            shutil.copyfile(self.set_up_file(setup, name), os.path.join(save, name))
        if setup.startswith("full"):
            for name in SAVE_FILES:
                os.symlink("/dev/full", os.path.join(save, "." + name + ".part"))
            os.chmod(save, 0o555)
            set_immutable(save, True)
            return []
        # Damaged: a byte of a game flipped, or a file cut short.
        rng = random.Random(os.path.basename(os.path.dirname(saves)))  # the seed's folder: its shrink's runs alike
        # A damaged globals.dat is asked about as the game starts, before New game: only the title's start meets it.
        name = rng.choice(["game2.dat", "banner.bin"] if setup.endswith(SECOND_SLOT) else
                          ["game1.dat", "globals.dat", "banner.bin"])
        path = os.path.join(save, name)
        with open(path, "r+b") as f:
            data = bytearray(f.read())
            if rng.random() < 0.5:
                data[rng.randrange(16, len(data))] ^= 0x5A
            else:
                data = data[:rng.randrange(1, len(data))]
            f.seek(0)
            f.truncate()
            f.write(data)
        return [name]

    def run(self, workdir, prefix, setup, segments, tag):
        """Plays prefix + segments in workdir; returns (reason, detail) or None, and the slots loaded."""
        os.makedirs(workdir, exist_ok=True)
        lines = prefix + [line for seg in segments for line in seg]
        path = os.path.join(workdir, tag + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        saves = os.path.join(workdir, tag + ".save")
        damaged = self.set_up(saves, setup)
        before = used_slots(saves)
        held = dict(before)  # every game file that held a game before or during the run
        total = frames_in(lines) + 120
        found = self.play(workdir, tag, path, saves, total,
                          {"random_from": frames_in(prefix), "lines": lines, "held": held},
                          conditions_of(lines, setup))
        if found:
            return found, []
        after = used_slots(saves)
        wiped = wiped_slots(held, after, os.path.join(workdir, tag + ".log"))
        if wiped:
            return ("save", wiped), []
        # Every slot the run wrote a game into is taken up from the title.
        written = sorted(name for name, digest in after.items() if before.get(name) != digest)
        missions = self.missions_of(os.path.join(workdir, tag + ".mission"))
        loaded = []
        for name in written:
            problem = self.load(workdir, tag, saves, setup, name, damaged, missions)
            if problem:
                return ("save", "the game saved in %s does not load: %s" % (name, problem)), loaded
            loaded.append(name)
        # And the set-up's own game, which the run left as it was (unless the set-up damaged it): it still loads.
        own = self.set_up_game(setup)
        if own and own in after and own not in written and own not in damaged:
            problem = self.load(workdir, tag, saves, setup, own, damaged, self.template_missions())
            if problem:
                return ("save", "the set-up's game in %s does not load after the run: %s" % (own, problem)), loaded
            loaded.append(own + SET_UPS_OWN)
        return None, loaded

    @staticmethod
    def set_up_game(setup):
        """The game file the set-up's saved game is in (None for a plain set-up, an empty folder)."""
        if setup == "plain":
            return None
        return "game2.dat" if setup.endswith(SECOND_SLOT) else "game1.dat"

    def template_missions(self):
        """The missions the play that saved the set-ups' game ran."""
        self.template()
        return self.missions_of(os.path.join(self.args.out, "template", "template.mission"))

    @staticmethod
    def missions_of(trace):
        """The missions (name ids) that ran in a play, from its mission trace."""
        found = set()
        if os.path.isfile(trace):
            with open(trace, encoding="utf-8", errors="replace") as f:
                for line in f:
                    cols = line.split()
                    if len(cols) > 3 and cols[3] != "00000000":
                        found.add(cols[3])
        return found

    def load(self, workdir, tag, saves, setup, name, damaged, missions):
        """Takes up the game of one slot from the title's Load game (which loads the first slot): a copy of the
        folder with that game in the first slot. None when the saved mission runs after the load."""
        copy = os.path.join(workdir, "%s-%s.load" % (tag, name[:-4]))
        remove_folder(copy)
        shutil.copytree(saves, copy, symlinks=True)
        save = os.path.join(copy, "save")
        make_writable(save)
        for entry in os.listdir(save):
            if entry.endswith(".part"):
                os.remove(os.path.join(save, entry))
        # A file the set-up damaged and the run left as it was is the set-up's, not the run's.
        for other in damaged:
            shutil.copyfile(self.set_up_file(setup, other), os.path.join(save, other))
        if name != "game1.dat":
            shutil.copyfile(os.path.join(saves, "save", name), os.path.join(save, "game1.dat"))
        load_tag = "%s-%s-load" % (tag, name[:-4])
        recording = os.path.join(INPUTS, "playthrough_load.txt")
        found = self.play(workdir, load_tag, recording, copy, frames_in(recording_lines("playthrough_load.txt")) + 600,
                          {}, set())
        if found:
            return "%s: %s" % found
        with open(os.path.join(workdir, load_tag + ".log"), encoding="utf-8", errors="replace") as f:
            if LOADED_LINE not in f.read():
                return "the title's Load game never said \"%s\"" % LOADED_LINE
        trace = os.path.join(workdir, load_tag + ".mission")
        last = "(no line)"
        with open(trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                cols = line.split()
                last = line.strip()
                if len(cols) > 3 and int(cols[1]) == PLAYING and cols[3] != "00000000" and cols[3] in missions:
                    return None
        return "no saved mission (%s) runs after the load; the mission trace ends \"%s\"" % (
            " ".join(sorted(missions)) or "none ran", last)

    def time_left(self):
        """Seconds a run may take: --timeout, and no more than the batch has left of --deadline."""
        a = self.args
        if a.deadline_at is None:
            return a.timeout
        return max(0, min(a.timeout, int(a.deadline_at - time.time())))

    def play(self, workdir, tag, recording, saves, frames, check, conditions):
        """One headless run; returns (reason, detail) or None. check: random_from and lines for the stuck check,
        held a dict to add the game files that held a game at any moment of the run to."""
        a = self.args
        log_path = os.path.join(workdir, tag + ".log")
        trace = os.path.join(workdir, tag + ".mission")
        places = os.path.join(workdir, tag + ".player")
        cmd = [a.program, "--headless", "--quick-boot", "--input", recording, "--frames", str(frames),
               "--save-dir", saves, "--state-hash", str(HASH_EVERY), "--draw-read-frames", "--log", log_path,
               "--mission-trace", trace]
        if "lines" in check:
            cmd += ["--player-trace", places]
        if a.disc:
            cmd += ["--disc", a.disc]
        env = dict(os.environ, ALSOFT_DRIVERS="null", LP_NATIVE_VECTOR_WIDTH="128")
        out_path, err_path = os.path.join(workdir, tag + ".out"), os.path.join(workdir, tag + ".err")
        timeout = self.time_left()
        if timeout <= 0:
            return ("tool", "not played: the batch's --deadline of %d s had passed" % a.deadline)
        with open(out_path, "w") as out, open(err_path, "w") as err:
            status = run_watched(cmd, workdir, out, err, env, timeout, saves, check.get("held"))
        core = keep_core(workdir, tag)
        if status is None:
            return ("crash", "did not end within %d s%s" % (timeout, "" if timeout == a.timeout else
                                                            " (the batch's --deadline)"))
        with open(err_path, encoding="utf-8", errors="replace") as f:
            err_text = f.read()
        m = SANITIZER.search(err_text)
        if m:
            line = err_text[err_text.rfind("\n", 0, m.start()) + 1:].split("\n", 1)[0]
            return ("sanitizer", line.strip())
        if status not in (0, 3):
            return ("crash", "exit status %d%s" % (status, "; its core: %s" % core if core else ""))
        log_text = ""
        if os.path.isfile(log_path):
            with open(log_path, encoding="utf-8", errors="replace") as f:
                log_text = f.read()
        failure = failure_in(err_text + "\n" + log_text, conditions)
        if failure:
            return ("error", failure)
        if "lines" in check:
            # A reset runs the program again, the recording from its start: each run's places and states are
            # judged apart (both traces add the run after a reset to the first's, its frames from 1 again).
            states = runs_of(root_states(trace))
            for i, run_places in enumerate(runs_of(player_places(places))):
                stuck = stuck_in(run_places, check["lines"], check["random_from"], int(a.stuck_seconds * 60),
                                 states[i] if i < len(states) else [])
                if stuck:
                    return ("stuck", stuck + (" (in the run after reset %d)" % i if i else ""))
            # Player 2, and the two players apart.
            for i, (first, second) in enumerate(places_of_both(places)):
                after_reset = " (in the run after reset %d)" % i if i else ""
                stuck = second_player_stuck_in(second, check["lines"], check["random_from"],
                                               int(a.stuck_seconds * 60), states[i] if i < len(states) else [], first)
                if stuck:
                    return ("stuck", stuck + after_reset)
                apart = apart_in(first, second, check["random_from"])
                if apart:
                    return ("apart", apart + after_reset)
        return None

    def shrink(self, workdir, prefix, setup, segments, reason):
        """The fewest segments still flagged for `reason`: the tail cut first, then segments dropped."""
        trials = [0]

        def flagged(segs):
            if trials[0] >= self.args.shrink_trials:
                return False
            trials[0] += 1
            found, _ = self.run(workdir, prefix, setup, segs, "shrink")
            return found is not None and found[0] == reason

        lo, hi = 0, len(segments)  # the tail: the shortest flagged prefix of the segments
        while lo < hi:
            mid = (lo + hi) // 2
            if flagged(segments[:mid]):
                hi = mid
            else:
                lo = mid + 1
        segs = segments[:hi]
        chunk = max(1, len(segs) // 2)
        while chunk >= 1 and trials[0] < self.args.shrink_trials:
            i, removed = 0, False
            while i < len(segs):
                candidate = segs[:i] + segs[i + chunk:]
                if candidate != segs and flagged(candidate):
                    segs, removed = candidate, True
                else:
                    i += chunk
            if not removed:
                chunk //= 2
        return segs


def one(args, seed, start):
    runner = Runner(args)
    workdir = os.path.join(args.out, "seed-%d-%s" % (seed, start))
    prefix, setup, segments = generate(seed, start, args.frames)
    began = time.time()
    try:
        found, loaded = runner.run(workdir, prefix, setup, segments, "input")
    except (OSError, RuntimeError) as e:
        found, loaded = ("tool", "the run could not be made: %s" % e), []
    result = {"seed": seed, "start": start, "setup": setup, "found": found, "loaded": loaded,
              "seconds": time.time() - began, "dir": workdir}
    if found and found[0] != "tool" and not args.no_shrink:
        segs = runner.shrink(workdir, prefix, setup, segments, found[0])
        shortest = os.path.join(workdir, "shortest.txt")
        with open(shortest, "w", encoding="utf-8") as f:
            f.write("# seed %d from %s (save folder: %s): %s: %s\n" % (seed, start, setup, found[0], found[1]))
            f.write("\n".join(prefix + [line for seg in segs for line in seg]) + "\n")
        result["shortest"] = shortest
    elif not found and not args.keep:
        remove_folder(workdir)
    return result


def parse_seeds(text):
    if "-" in text:
        a, b = text.split("-", 1)
        return list(range(int(a), int(b) + 1))
    return [int(s) for s in text.split(",")]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", default=os.path.join(SOURCE, "build", "ci", "game", "brisvane"))
    p.add_argument("--disc", help="the disc folder (default: the program's)")
    p.add_argument("--seeds", default="1-4", help="A-B or A,B,C")
    p.add_argument("--starts", default=",".join(STARTS), help="of " + ",".join(STARTS))
    p.add_argument("--frames", type=int, default=5000, help="random frames after the start")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--timeout", type=int, default=1800, help="seconds a run may take")
    p.add_argument("--deadline", type=int, help="seconds the whole batch may take: a run still going then is "
                   "ended and flagged, its seed named, and no run starts after it (below a caller's own limit)")
    p.add_argument("--stuck-seconds", type=float, default=15.0)
    p.add_argument("--shrink-trials", type=int, default=40)
    p.add_argument("--no-shrink", action="store_true")
    p.add_argument("--need-load", action="store_true", help="fail when no seed saved a game (no load was checked)")
    p.add_argument("--keep", action="store_true", help="keep the folders of seeds with nothing found")
    p.add_argument("--out", default="randomplay-out")
    args = p.parse_args()
    starts = args.starts.split(",")
    for s in starts:
        if s not in STARTS:
            p.error("unknown start %s" % s)
    if not (os.path.isfile(args.program) and os.access(args.program, os.X_OK)):
        p.error("no program %s: build it (cmake --preset ci && cmake --build --preset ci) or name one with --program"
                % args.program)
    os.makedirs(args.out, exist_ok=True)
    args.out = os.path.abspath(args.out)
    args.deadline_at = time.time() + args.deadline if args.deadline else None
    allow_cores()
    args.program = os.path.abspath(args.program)
    args.disc = os.path.abspath(args.disc) if args.disc else None  # the runs' working folders are their seeds'
    work = [(seed, start) for seed in parse_seeds(args.seeds) for start in starts]
    flagged = saved = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for r in pool.map(lambda w: one(args, *w), work):
            runs_own = [name for name in r["loaded"] if not name.endswith(SET_UPS_OWN)]
            if r["found"]:
                said = "%s: %s" % r["found"]
            elif runs_own:
                said = "nothing found; loaded %s" % ", ".join(r["loaded"])
            elif r["loaded"]:
                said = "nothing found; saved nothing, loaded %s" % ", ".join(r["loaded"])
            else:
                said = "nothing found; saved nothing, no load checked"
            line = "seed %d %s%s: %s (%.0f s)" % (r["seed"], r["start"],
                                                  "" if r["setup"] == "plain" else " (%s save folder%s%s)" % r["setup"].partition(","),
                                                  said, r["seconds"])
            print(line, flush=True)
            saved += 1 if runs_own else 0
            if r["found"]:
                flagged += 1
                with open(os.path.join(args.out, "findings.txt"), "a", encoding="utf-8") as f:
                    f.write(line + ("; shortest: %s" % r["shortest"] if "shortest" in r else "") + "\n")
    print("%d of %d runs flagged; %d saved a game, each loaded" % (flagged, len(work), saved))
    if args.need_load and saved == 0:
        print("no run saved a game: no load was checked")
        return 1
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
