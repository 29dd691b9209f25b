#!/usr/bin/env python3
"""Time from start to the window's first frame under a virtual X server.

Each run spawns `packview --backend=window --snap 1:FILE` on the demo pack
and takes the moment the snapshot of frame 1 lands in its folder (inotify),
which the window back-end writes as it shows that frame, then ends the
process. Runs of the user's locale alternate with runs under LC_ALL=C, whose
Compose table is a few lines: their difference is what loading the locale's
table costs. Median of 21 runs each; aim <= 30 ms. Needs Xvfb.
Usage: bench/window_first_frame.py [PACKVIEW_BINARY]
"""
import ctypes
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RUNS = 21
AIM_MS = 30.0
IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80
libc = ctypes.CDLL("libc.so.6", use_errno=True)


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while select.select([read_end], [], [], 10)[0]:
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    return xvfb, ":" + number.decode()


def first_frame_ms(binary, env, folder, art):
    snap = os.path.join(folder, "frame1.png")
    if os.path.exists(snap):
        os.remove(snap)
    watch = libc.inotify_init()
    libc.inotify_add_watch(watch, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO)
    start = time.monotonic()
    run = subprocess.Popen([binary, "--backend=window", "--snap", "1:" + snap,
                            art], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    shown = None
    while shown is None and select.select([watch], [], [], 10)[0]:
        data = os.read(watch, 4096)
        at = 0
        while at < len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0")
            at += 16 + length
            if name == b"frame1.png":
                shown = time.monotonic()
    os.close(watch)
    run.send_signal(signal.SIGTERM)
    run.wait()
    return None if shown is None else (shown - start) * 1e3


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "build", "release", "packview")
    art = os.path.join(here, "..", "examples", "demo")
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as folder:
            base = dict(os.environ, DISPLAY=display)
            kinds = {"the user's locale (" + (os.environ.get("LC_ALL") or
                                               os.environ.get("LANG") or
                                               "unset") + ")": base,
                     "LC_ALL=C (no Compose table)": dict(base, LC_ALL="C")}
            times = {name: [] for name in kinds}
            for _ in range(RUNS):
                for name, env in kinds.items():
                    ms = first_frame_ms(binary, env, folder, art)
                    if ms is not None:
                        times[name].append(ms)
            for name, values in times.items():
                if not values:
                    print(f"{name}: no first frame")
                    continue
                median = statistics.median(values)
                mark = "met" if median <= AIM_MS else "NOT MET"
                print(f"figure  start to first frame, {name}: {median:.1f} ms "
                      f"(min {min(values):.1f}, {len(values)} runs)"
                      f"   aim <= {AIM_MS:.0f} ms: {mark}")
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
