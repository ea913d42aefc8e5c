#!/usr/bin/env python3
"""Each detector of tools/randomplay.py fires on the fault it is for, and none on a clean run.

randomplay_detectors.py PROGRAM DISC WORKDIR runs the random play with this
file as its --program: run so (RANDOMPLAY_REAL set), it plays PROGRAM and puts
in the fault RANDOMPLAY_FAULT names:
  crash       the program ends by a signal
  sanitizer   a sanitizer's report on standard error
  terminal    a failure said on the terminal without the word "error"
  log         a failure only the log holds: the title's give-up line
  damaged     the save the run made is damaged before the title loads it
  unloaded    the title's Load game is never chosen: the run that is to load
              the save waits at the title and ends well
  held        the disc is a copy whose script holds the player where he stands
  none        nothing: the same seeds played clean
and checks the line the random play gives each seed and its exit status.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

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


def main():
    if "RANDOMPLAY_REAL" in os.environ:
        return wrapper()
    program, disc, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    frames, stuck = 1200, 10
    seed = seed_with_way_out(frames, stuck * 60)
    # (fault, start, the reason each seed's line must give)
    cases = [("crash", "title", "crash: exit status -11"), ("sanitizer", "title", "sanitizer: ==4242==ERROR"),
             ("terminal", "title", "error: " + REFUSED), ("log", "title", "error: " + GIVE_UP),
             ("damaged", "saved", "save: the game saved in game1.dat does not load"),
             ("unloaded", "saved", "save: the game saved in game1.dat does not load: the title's Load game never"),
             ("held", "title", "stuck: the player's state held"),
             ("none", "title", "nothing found; saved nothing, no load checked"),
             ("none", "saved", "nothing found; loaded game1.dat")]
    env = dict(os.environ, RANDOMPLAY_REAL=program,
               RANDOMPLAY_HELD_DISC=held_disc(disc, os.path.join(work, "held-disc")))
    results = {}
    at_once = threading.Semaphore(4)  # the sanitized program's runs, four side by side

    def play(i, fault, start):
        out = os.path.join(work, "%d-%s-%s" % (i, fault, start))
        cmd = [sys.executable, os.path.join(SOURCE, "tools", "randomplay.py"), "--program", os.path.abspath(__file__),
               "--seeds", str(seed), "--starts", start, "--frames", str(frames), "--stuck-seconds", str(stuck),
               "--no-shrink", "--jobs", "1", "--out", out, "--disc", disc]
        if fault == "none" and start == "title":
            cmd.append("--need-load")  # a run that saved nothing has checked no load
        with at_once:
            run = subprocess.run(cmd, env=dict(env, RANDOMPLAY_FAULT=fault), capture_output=True, text=True)
        results[i] = (run.returncode, run.stdout + run.stderr)

    threads = [threading.Thread(target=play, args=(i, fault, start)) for i, (fault, start, _) in enumerate(cases)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = 0
    for i, (fault, start, says) in enumerate(cases):
        status, said = results[i]
        line = next((l for l in said.splitlines() if l.startswith("seed %d %s" % (seed, start))), "")
        want_status = 0 if (fault, start) == ("none", "saved") else 1
        ok = re.search(re.escape(says), line) is not None and status == want_status
        if fault == "none" and start == "title":
            ok = ok and "no run saved a game: no load was checked" in said
        print("%s %s from %s: %s" % ("ok  " if ok else "FAIL", fault, start, line or said.strip()[-400:]))
        failed += 0 if ok else 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
