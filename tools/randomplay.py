#!/usr/bin/env python3
"""Seeded random play of the game, headless, each seed checked and its finding shrunk.

A seed makes one recording (docs/recorded-input.md): a start (the title, the
errand, the hunt or late in the game, reached by the recordings of
tests/data/input) followed by random hands: the stick held in random directions
for random spans, every button pressed once, held and mashed, menu walks with
odd names typed, the pointer and double clicks (the remote's and the mouse's),
player 2 joining and pulled, player 1 pulled and put back, shakes and the Home
Button Menu. The program plays it headless with a save folder of the seed's own
and is flagged on:
  crash      the program ended by a signal, or with a status other than 0 (the
             frames ran) or 3 (the player returned to the system menu), or did
             not end in time
  sanitizer  a sanitizer's report on standard error
  error      a script error or another error line on standard error
  stuck      the player's and the picture's digests held for --stuck-seconds of
             play while the random hands were pressing
  save       a saved game the run left behind does not load: a second run takes
             it up from the title's Load game (a copy of the folder) and is
             checked as above
A flagged seed's random part is then shrunk to the shortest recording that is
still flagged for the same reason (whole segments dropped, tail first).
Writes DIR/seed-N-START/{input.txt,err.txt,...} and, for each finding,
DIR/findings.txt and DIR/seed-N-START/shortest.txt. Exit status 1 when anything
was flagged. Only Python's standard library is used.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
INPUTS = os.path.join(SOURCE, "tests", "data", "input")
BUTTONS = ["a", "b", "1", "2", "plus", "minus", "home", "z", "c", "up", "down", "left", "right"]
STARTS = ["title", "errand", "hunt", "late"]
ODD_NAMES = ["", "\\s\\s\\s", "Ä\u00dfé\u00f1ø", "\u3042\u30a2\u6f22", "%s%n%d", "\\\\\\\\", "x" * 40,
             "\\b\\b\\b\\b", "Zo\\b\\be\\e", "\U0001F600\U0001F600", "a\\nb", "<>&\"'", "0123456789" * 3]
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|WARNING: ThreadSanitizer")
ERROR_LINE = re.compile(r"[Ee]rror|[Pp]anic|PANIC|NO MEMORY|Assertion")
HASH_LINE = re.compile(r"^brisvane: frame (\d+) player (\w+) npcs \w+ objects \w+ picture (\w+)")
HASH_EVERY = 30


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


def start_lines(start):
    """The recorded way to a start; the random hands follow it."""
    if start == "title":
        return ["- *200"]
    if start == "errand":
        return recording_lines("mission_errand.txt")[:4] + ["- *60"]
    if start == "hunt":
        return recording_lines("hunt_reach.txt")
    # Late in the game: most of the whole game's recording.
    lines = recording_lines("playthrough.txt")
    total = sum(frames_of(line) for line in lines)
    kept, frames = [], 0
    for line in lines:
        if frames >= total * 0.85:
            break
        kept.append(line)
        frames += frames_of(line)
    return kept


def stick(rng):
    import math
    angle = rng.uniform(0, 2 * math.pi)
    size = rng.choice([0.3, 0.7, 1.0, rng.uniform(0.1, 1.0)])
    return "stick=%.2f,%.2f" % (size * math.cos(angle), size * math.sin(angle))


def segment(rng):
    """One random act, as recording lines."""
    kind = rng.choices(["stick", "single", "held", "mash", "menu", "name", "pointer", "mouse", "p2", "p1pull",
                        "home", "shake", "rest"],
                       weights=[20, 12, 8, 8, 8, 3, 5, 4, 3, 2, 3, 3, 6])[0]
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
            out += [rng.choice(["up", "down", "left", "right", "a", "b", "1", "2"]), "- *%d" % rng.randint(2, 40)]
        return out
    if kind == "name":
        return ["a type=%s\\n" % rng.choice(ODD_NAMES), "- *%d" % rng.randint(10, 60)]
    if kind == "pointer":
        x, y = rng.uniform(-1, 1), rng.uniform(-1, 1)
        p = "pointer=%.2f,%.2f" % (x, y)
        out = ["- %s *%d" % (p, rng.randint(1, 30))]
        if rng.random() < 0.5:
            out += ["a %s" % p, "- %s" % p, "a %s" % p, "- %s *%d" % (p, rng.randint(1, 30))]  # a double click
        else:
            out += ["a %s" % p, "- %s *%d" % (p, rng.randint(1, 30))]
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
        if rng.random() < 0.7:
            out.append("- disconnect=1 *%d" % rng.randint(1, 60))
        return out
    if kind == "p1pull":
        return ["- disconnect=0 *%d" % rng.randint(1, 120), "- connect=0 *%d" % rng.randint(1, 30),
                rng.choice(["a", "b", "1", "-"])]
    if kind == "home":
        out = ["home", "- *%d" % rng.randint(10, 60)]
        for _ in range(rng.randint(0, 4)):
            out += [rng.choice(["left", "right", "a", "b", "up", "down"]), "- *%d" % rng.randint(5, 30)]
        out += [rng.choice(["home", "b"]), "- *%d" % rng.randint(5, 60)]
        return out
    if kind == "shake":
        return ["- shake=%s *16" % rng.choice(["remote", "nunchuk", "remote,nunchuk"])]
    return ["- *%d" % rng.randint(1, 120)]


def generate(seed, start, frames):
    """The seed's random segments after its start, about `frames` frames of them."""
    rng = random.Random("%d-%s" % (seed, start))
    segments, total = [], 0
    while total < frames:
        seg = segment(rng)
        segments.append(seg)
        total += sum(frames_of(line) for line in seg)
    return segments


def frames_in(lines):
    return sum(frames_of(line) for line in lines)


def is_idle(line):
    words = line.split()
    return words[0] == "-" and not any(w.startswith(("stick=", "p2=", "mouse=", "mbuttons=", "type=", "shake="))
                                       for w in words[1:])


class Runner:
    def __init__(self, args):
        self.args = args

    def run(self, workdir, prefix, segments, tag):
        """Plays prefix + segments in workdir; returns (reason, detail) or None."""
        os.makedirs(workdir, exist_ok=True)
        lines = prefix + [line for seg in segments for line in seg]
        path = os.path.join(workdir, tag + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        saves = os.path.join(workdir, tag + ".save")
        shutil.rmtree(saves, ignore_errors=True)
        total = frames_in(lines) + 120
        found = self.play(workdir, tag, path, saves, total, len(prefix) and frames_in(prefix), lines)
        if found:
            return found
        # Every game the run saved is taken up from the title.
        if os.path.isdir(saves) and any(files for _, _, files in os.walk(os.path.join(saves, "save"))):
            copy = os.path.join(workdir, tag + ".load")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(saves, copy)
            load = os.path.join(INPUTS, "playthrough_load.txt")
            loaded = self.play(workdir, tag + "-load", load, copy, frames_in(recording_lines("playthrough_load.txt")) + 600,
                               0, None)
            if loaded:
                return ("save", "the saved game does not load: %s: %s" % loaded)
        return None

    def play(self, workdir, tag, recording, saves, frames, random_from, lines):
        a = self.args
        cmd = [a.program, "--headless", "--quick-boot", "--input", recording, "--frames", str(frames),
               "--save-dir", saves, "--state-hash", str(HASH_EVERY), "--draw-read-frames"]
        if a.disc:
            cmd += ["--disc", a.disc]
        env = dict(os.environ, ALSOFT_DRIVERS="null", LP_NATIVE_VECTOR_WIDTH="128")
        out_path, err_path = os.path.join(workdir, tag + ".out"), os.path.join(workdir, tag + ".err")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            try:
                status = subprocess.run(cmd, stdout=out, stderr=err, env=env, timeout=a.timeout).returncode
            except subprocess.TimeoutExpired:
                return ("crash", "did not end within %d s" % a.timeout)
        with open(err_path, encoding="utf-8", errors="replace") as f:
            err_text = f.read()
        m = SANITIZER.search(err_text)
        if m:
            line = err_text[err_text.rfind("\n", 0, m.start()) + 1:].split("\n", 1)[0]
            return ("sanitizer", line.strip())
        if status not in (0, 3):
            return ("crash", "exit status %d" % status)
        for line in err_text.splitlines():
            if ERROR_LINE.search(line):
                return ("error", line.strip())
        if lines is not None:
            stuck = self.stuck(out_path, random_from, lines)
            if stuck:
                return ("stuck", stuck)
        return None

    def stuck(self, out_path, random_from, lines):
        """The digests held for the stuck span while the random hands pressed."""
        pressed = []  # frames whose line is not idle
        frame = 0
        for line in lines:
            n = frames_of(line)
            if frame >= random_from and not is_idle(line):
                pressed.append((frame, frame + n))
            frame += n
        samples = []
        with open(out_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = HASH_LINE.match(line)
                if m:
                    samples.append((int(m.group(1)), m.group(2) + m.group(3)))
        span = int(self.args.stuck_seconds * 60)
        first = None
        for i, (frame, digest) in enumerate(samples):
            if i == 0 or digest != samples[i - 1][1]:
                first = frame
                continue
            if frame - first >= span and first >= random_from:
                busy = sum(min(e, frame) - max(s, first) for s, e in pressed if e > first and s < frame)
                if busy >= span // 2:
                    return "nothing changed from frame %d to %d while input was given" % (first, frame)
        return None

    def shrink(self, workdir, prefix, segments, reason):
        """The fewest segments still flagged for `reason`: the tail cut first, then segments dropped."""
        trials = [0]

        def flagged(segs):
            if trials[0] >= self.args.shrink_trials:
                return False
            trials[0] += 1
            found = self.run(workdir, prefix, segs, "shrink")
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
    prefix = start_lines(start)
    segments = generate(seed, start, args.frames)
    began = time.time()
    found = runner.run(workdir, prefix, segments, "input")
    result = {"seed": seed, "start": start, "found": found, "seconds": time.time() - began, "dir": workdir}
    if found and not args.no_shrink:
        segs = runner.shrink(workdir, prefix, segments, found[0])
        shortest = os.path.join(workdir, "shortest.txt")
        with open(shortest, "w", encoding="utf-8") as f:
            f.write("# seed %d from %s: %s: %s\n" % (seed, start, found[0], found[1]))
            f.write("\n".join(prefix + [line for seg in segs for line in seg]) + "\n")
        result["shortest"] = shortest
    elif not found and not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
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
    p.add_argument("--frames", type=int, default=3600, help="random frames after the start")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--timeout", type=int, default=1200, help="seconds a run may take")
    p.add_argument("--stuck-seconds", type=float, default=40.0)
    p.add_argument("--shrink-trials", type=int, default=40)
    p.add_argument("--no-shrink", action="store_true")
    p.add_argument("--keep", action="store_true", help="keep the folders of seeds with nothing found")
    p.add_argument("--out", default="randomplay-out")
    args = p.parse_args()
    starts = args.starts.split(",")
    for s in starts:
        if s not in STARTS:
            p.error("unknown start %s" % s)
    os.makedirs(args.out, exist_ok=True)
    args.out = os.path.abspath(args.out)
    args.program = os.path.abspath(args.program)
    work = [(seed, start) for seed in parse_seeds(args.seeds) for start in starts]
    flagged = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for r in pool.map(lambda w: one(args, *w), work):
            line = "seed %d %s: %s (%.0f s)" % (r["seed"], r["start"],
                                                 "%s: %s" % r["found"] if r["found"] else "nothing found",
                                                 r["seconds"])
            print(line, flush=True)
            if r["found"]:
                flagged += 1
                with open(os.path.join(args.out, "findings.txt"), "a", encoding="utf-8") as f:
                    f.write(line + ("; shortest: %s" % r["shortest"] if "shortest" in r else "") + "\n")
    print("%d of %d runs flagged" % (flagged, len(work)))
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
