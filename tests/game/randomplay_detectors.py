#!/usr/bin/env python3
"""Each detector of tools/randomplay.py fires on the fault it is for, and none on a clean run.

randomplay_detectors.py PROGRAM DISC WORKDIR GROUP runs the random play with
this file as its --program: run so (RANDOMPLAY_REAL set), it plays PROGRAM and
puts in the fault RANDOMPLAY_FAULT names:
  crash       the program ends by a signal
  sanitizer   a sanitizer's report on standard error
  terminal    a failure said on the terminal without the word "error"
  log         a failure only the log holds: the title's give-up line
  damaged     the save the run made is damaged before the title loads it
  unloaded    the title's Load game is never chosen: the run that is to load
              the save waits at the title and ends well
  wiped       the slot the run saved its game in is made blank as the run
              ends, and no Delete was chosen
  held        the disc is a copy whose script holds the player where he stands
  stickless   the stick never reaches the game: the hero jumps on A, turns
              nothing and walks nowhere (as two players held apart are)
  none        nothing: the same seeds played clean
and checks the line the random play gives each seed and its exit status. The
cases come in groups, each a test of its own (GROUP: the group's name, or all):
  signals     crash, sanitizer, terminal and log, each a short play: the fault
              is put in after the program ends
  saves       damaged, unloaded and wiped, and the saved start played clean
  locks       held and stickless, and the title's start played clean
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import randomplay  # noqa: E402

GIVE_UP = "UTGame: the title waited 12 s in state 26 step 0 for the city's streams; it goes on without it"
REFUSED = "Mission: mission 0000BEEF is refused because of its script"


def option(args, name):
    return args[args.index(name) + 1] if name in args else None


def wrapper():
    """Plays the real program with the fault put in."""
    fault = os.environ["RANDOMPLAY_FAULT"]
    args = sys.argv[1:]
    if fault == "damaged" and option(args, "--input").endswith("playthrough_load.txt"):
        path = os.path.join(option(args, "--save-dir"), "save", "game1.dat")
        with open(path, "r+b") as f:
            f.seek(4096)
            byte = f.read(1)
            f.seek(4096)
            f.write(bytes([byte[0] ^ 0x5A]))
    if fault == "unloaded" and option(args, "--input").endswith("playthrough_load.txt"):
        idle = option(args, "--log") + ".idle.txt"
        with open(idle, "w") as f:
            f.write("- *%s\n" % option(args, "--frames"))
        args[args.index("--input") + 1] = idle
    if fault == "stickless" and option(args, "--input").endswith("input.txt"):
        stickless = option(args, "--log") + ".stickless.txt"
        with open(option(args, "--input"), encoding="utf-8") as f, open(stickless, "w", encoding="utf-8") as out:
            for line in f:
                out.write(re.sub(r" stick=\S+", "", line))
        args[args.index("--input") + 1] = stickless
    if fault == "held":
        if "--disc" in args:
            args[args.index("--disc") + 1] = os.environ["RANDOMPLAY_HELD_DISC"]
        else:
            args += ["--disc", os.environ["RANDOMPLAY_HELD_DISC"]]
    status = subprocess.run([os.environ["RANDOMPLAY_REAL"]] + args).returncode
    if fault == "crash":
        sys.stdout.flush()
        os.kill(os.getpid(), signal.SIGSEGV)
    if fault == "sanitizer":
        sys.stderr.write("==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n")
    if fault == "terminal":
        sys.stderr.write(REFUSED + "\n")
    if fault == "log":
        with open(option(args, "--log"), "a") as f:
            f.write(GIVE_UP + "\n")
    if fault == "wiped" and option(args, "--input").endswith("input.txt"):
        path = os.path.join(option(args, "--save-dir"), "save", "game1.dat")
        size = os.path.getsize(path)
        with open(path, "wb") as f:
            f.write(bytes(size))
    return status


def held_disc(disc, into):
    """A copy of the disc whose city script locks the player's movement every frame."""
    shutil.rmtree(into, ignore_errors=True)
    shutil.copytree(disc, into)
    for folder, _, files in os.walk(into):
        for name in files:
            if not name.endswith(".ds"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            head = "function citycam_frame()\n"
            if head in text:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(head, head + "  playermgr:lockmovement()\n"))
                return into
    raise RuntimeError("no citycam_frame in the disc's scripts")


# Words of a recording after which the game waits on a screen of its own, where a held player is no lock: a
# controller, the nunchuk or the disc pulled (the game waits for it and, a controller put back, for its A), player
# 2 joining (whose remote pulled is waited for in turn), the Home Button Menu.
OFF_PLAY = ("disconnect=", "connect=", "dev=", "drive=", "p2=")


def plays_on_until(lines, end):
    """True when nothing in the lines before frame `end` takes the game off its play (OFF_PLAY)."""
    frame = 0
    for line in lines:
        if frame >= end:
            break
        buttons, words = randomplay.words_of(line)
        if "home" in buttons or any(w.startswith(OFF_PLAY) for w in words):
            return False
        frame += randomplay.frames_of(line)
    return True


def seed_with_way_out(frames, span):
    """A seed whose random hands from the title try a way out once they have played for the stuck span, with
    nothing before it that takes the game off its play, and whose title and saved starts begin with a plain save
    folder."""
    for seed in range(1, 1000):
        prefix, setup, segments = randomplay.generate(seed, "title", frames)
        if setup != "plain" or randomplay.generate(seed, "saved", frames)[1] != "plain":
            continue
        lines = prefix + [line for seg in segments for line in seg]
        begin = randomplay.frames_in(prefix)
        if any(s >= begin + span and e <= begin + frames and plays_on_until(lines, e)
               for s, e in randomplay.way_out_spans(lines)):
            return seed
    raise RuntimeError("no seed tries a way out while the game plays")


def turning_box_holds_no_one(work):
    """The stuck check reads a lifted box turning a quarter with player 1 where he stands as the stick moving him:
    over a way out whose stick one way is refused (the turn has no room) and the other way turns him and the box,
    his feet held throughout, nothing is flagged; the same player trace without the turn is flagged. The trace's
    lines are the player trace's own: mode, state, feet, and the box's state in the last column but one."""
    lines = ["- *60", "b", "- *20", "b", "- *20", "b", "- *20", "a", "- *20", "- stick=1,0 *90", "- stick=-1,0 *60"]
    end = randomplay.frames_in(lines)
    way = randomplay.way_out_spans(lines)
    states = [(1, randomplay.PLAYING)]
    said = {}
    for turns in (True, False):
        trace = os.path.join(work, "turning-box-%d.player" % turns)
        with open(trace, "w", encoding="utf-8") as f:
            for frame in range(1, end + 1):
                box = randomplay.BOX_TURNING if turns and end - 60 < frame <= end - 1 else 1
                f.write("%d %d 13 10.000 0.030 20.000 00000000 %d 00000000\n" % (frame, randomplay.PUSH_BOX_MODE, box))
        said[turns] = randomplay.stuck_in(randomplay.player_places(trace), lines, 1, 120, states)
    ok = len(way) == 1 and said[True] is None and said[False] is not None
    print("%s a lifted box's turn in place moves the player: %s; without it: %s" %
          ("ok  " if ok else "FAIL", said[True] or "nothing found", said[False]))
    return ok


# The cases of each group: (fault, start, the reason each seed's line must give, whether to play the random frames
# in full). The faults the wrapper puts in as the program ends need no more than the start and a few random frames.
GROUPS = {
    "signals": [("crash", "title", "crash: exit status -11", False),
                ("sanitizer", "title", "sanitizer: ==4242==ERROR", False),
                ("terminal", "title", "error: " + REFUSED, False),
                ("log", "title", "error: " + GIVE_UP, False)],
    "saves": [("damaged", "saved", "save: the game saved in game1.dat does not load", True),
              ("unloaded", "saved", "save: the game saved in game1.dat does not load: the title's Load game never", True),
              ("wiped", "saved", "save: game1.dat held a game and holds none after the run, which deleted none", True),
              ("none", "saved", "nothing found; loaded game1.dat", True)],
    "locks": [("held", "title", "stuck: the player stood where he was", True),
              ("stickless", "title", "stuck: the player stood where he was", True),
              ("none", "title", "nothing found; saved nothing, no load checked", True)],
}
SHORT_FRAMES = 60


def cores_kept_here():
    """True when a crashed program's core comes to its working folder, which random play keeps: the kernel's
    core_pattern the usual "core" and the hard limit of a core's size above 0. Elsewhere (a pattern that hands cores
    to a service) the crash is flagged without one."""
    try:
        with open("/proc/sys/kernel/core_pattern", encoding="utf-8") as f:
            pattern = f.read().strip()
    except OSError:
        return False
    return pattern == "core" and resource.getrlimit(resource.RLIMIT_CORE)[1] != 0


def main():
    if "RANDOMPLAY_REAL" in os.environ:
        return wrapper()
    program, disc, work, group = sys.argv[1:5]
    # The seconds the group may take, below its test's limit: a run still going then is ended by the random play,
    # which names its seed.
    deadline = time.time() + float(sys.argv[5]) if len(sys.argv) > 5 else None
    cases = [c for name, group_cases in GROUPS.items() if group in (name, "all") for c in group_cases]
    if not cases:
        sys.exit("no group %s: of %s, or all" % (group, ", ".join(GROUPS)))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    frames, stuck = 1200, 10
    seed = seed_with_way_out(frames, stuck * 60)
    env = dict(os.environ, RANDOMPLAY_REAL=program)
    if any(fault == "held" for fault, _, _, _ in cases):
        env["RANDOMPLAY_HELD_DISC"] = held_disc(disc, os.path.join(work, "held-disc"))
    results = {}
    at_once = threading.Semaphore(4)  # the sanitized program's runs, four side by side

    def play(i, fault, start, full):
        out = os.path.join(work, "%d-%s-%s" % (i, fault, start))
        cmd = [sys.executable, os.path.join(SOURCE, "tools", "randomplay.py"), "--program", os.path.abspath(__file__),
               "--seeds", str(seed), "--starts", start, "--frames", str(frames if full else SHORT_FRAMES),
               "--stuck-seconds", str(stuck), "--no-shrink", "--jobs", "1", "--out", out, "--disc", disc]
        if fault == "none" and start == "title":
            cmd.append("--need-load")  # a run that saved nothing has checked no load
        with at_once:
            if deadline is not None:
                cmd += ["--deadline", str(max(1, int(deadline - time.time())))]
            run = subprocess.run(cmd, env=dict(env, RANDOMPLAY_FAULT=fault), capture_output=True, text=True)
        results[i] = (run.returncode, run.stdout + run.stderr)

    threads = [threading.Thread(target=play, args=(i, fault, start, full))
               for i, (fault, start, _, full) in enumerate(cases)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = 0 if group not in ("locks", "all") or turning_box_holds_no_one(work) else 1
    for i, (fault, start, says, _) in enumerate(cases):
        status, said = results[i]
        line = next((l for l in said.splitlines() if l.startswith("seed %d %s" % (seed, start))), "")
        want_status = 0 if (fault, start) == ("none", "saved") else 1
        ok = re.search(re.escape(says), line) is not None and status == want_status
        if fault == "none" and start == "title":
            ok = ok and "no run saved a game: no load was checked" in said
        if fault == "crash" and cores_kept_here():
            core = os.path.join(work, "%d-%s-%s" % (i, fault, start), "seed-%d-%s" % (seed, start), "input.core")
            ok = ok and ("; its core: " + core) in line and os.path.isfile(core)
        print("%s %s from %s: %s" % ("ok  " if ok else "FAIL", fault, start, line or said.strip()[-400:]))
        failed += 0 if ok else 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
