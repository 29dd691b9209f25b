#!/usr/bin/env python3
"""Export time and PNG size of true-colour art: packview --export (one or
more builds) against ansilove, one process a file, each file timed in
turns (every tool once, then again) and the median taken.

The pieces: every file of FOLDER (default ../shared/corpus) that holds
24-bit or 256-colour SGR, PabloDraw's true-colour sequence or is a
TundraDraw file, and three made-up PabloDraw pieces (the corpus has none):
a 1.3 KB one of 12 colours, and two of 98 KB, 640x6944, one of 200 colours
and one of 5,000.

Usage: bench/true_colour_compare.py [--runs N] [--folder DIR] PACKVIEW...
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TRUE_COLOUR = re.compile(rb"\x1b\[(?:38|48);[25];|\x1b\[[01];\d+;\d+;\d+t")


def made_up(folder):
    """Writes the made-up PabloDraw pieces into folder; their paths."""
    rng = random.Random(33)
    paths = []
    for name, rows, colours, per_row in (("pablo_small.ans", 10, 12, 4),
                                         ("pablo_200.ans", 434, 200, 7),
                                         ("pablo_5000.ans", 434, 5000, 7)):
        palette = [tuple(rng.randrange(256) for _ in range(3))
                   for _ in range(colours)]
        out = bytearray()
        for r in range(rows):
            for c in range(per_row):
                fore = palette[(r * 7 + c) % colours]
                back = palette[(r + c * 3) % colours]
                out += b"\x1b[1;%d;%d;%dt\x1b[0;%d;%d;%dt" % (fore + back)
                glyph = rng.choice([0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0x20])
                out += bytes([glyph]) * rng.randint(1, 4)
            out += b"\r\n"
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(out)
        paths.append(path)
    return paths


def corpus_pieces(folder):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                data = f.read()
            if name.lower().endswith(".tnd") or TRUE_COLOUR.search(data):
                found.append(path)
    return sorted(found)


def run_once(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--folder", default=os.environ.get(
        "PACKVIEW_CORPUS", os.path.join(here, "..", "..", "shared", "corpus")))
    parser.add_argument("packview", nargs="+")
    args = parser.parse_args()
    if not shutil.which("ansilove"):
        sys.exit("true_colour_compare: ansilove is not installed")
    if not os.path.isdir(args.folder):
        sys.exit(f"true_colour_compare: no folder {args.folder}")
    work = tempfile.mkdtemp()
    try:
        pieces = corpus_pieces(args.folder)
        print(f"{len(pieces)} true-colour pieces under {args.folder},"
              " and 3 made up")
        pieces += made_up(work)
        tools = [(os.path.basename(os.path.dirname(os.path.abspath(b))) +
                  "/" + os.path.basename(b),
                  lambda i, o, b=b: [b, "--decoder=standard", "--export", i, o])
                 for b in args.packview]
        tools.append(("ansilove", lambda i, o: ["ansilove", "-q", "-o", o, i]))
        for piece in pieces:
            times = {name: [] for name, _ in tools}
            sizes = {}
            for _ in range(args.runs):
                for name, make in tools:
                    out = os.path.join(work, "out.png")
                    times[name].append(run_once(make(piece, out)))
                    sizes[name] = os.path.getsize(out)
                    os.remove(out)
            peer = statistics.median(times["ansilove"])
            print(f"{os.path.basename(piece)} ({os.path.getsize(piece)} bytes):")
            for name, _ in tools:
                t = statistics.median(times[name])
                print(f"  {name}: {1000 * t:.2f} ms, {sizes[name]} bytes"
                      f" (ansilove / it: {peer / t:.2f}x,"
                      f" bytes {sizes[name] / sizes['ansilove']:.2f})")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
