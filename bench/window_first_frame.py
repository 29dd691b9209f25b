#!/usr/bin/env python3
"""Time from start to the window's first frame under a virtual X server.

Each run spawns `packview --backend=window` on the demo pack and takes the
moment its first picture reaches the screen: the X server's Damage
extension reports each drawing on the root window, and the first damaged
area that is not all black (the presenter clears the window first; frame 1,
the shell's prompt, has text) is the frame. Then it ends the process. Runs of
the user's locale alternate with runs under LC_ALL=C, whose Compose table
is a few lines. Median of 21 runs each; aim <= 30 ms. Needs Xvfb and
libXdamage. The figure differs for root, for whom libX11 keeps no parsed
Compose table: the first line says who ran it.
Usage: bench/window_first_frame.py [PACKVIEW_BINARY]
"""
import ctypes
import os
import pwd
import select
import signal
import statistics
import subprocess
import sys
import time

RUNS = 21
AIM_MS = 30.0
DAMAGE_REPORT_RAW_RECTANGLES = 0
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF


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


class DamageWatch:
    """The root window's damage, through libX11 and libXdamage."""

    def __init__(self, display):
        p, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
        self.x = x = ctypes.CDLL("libX11.so.6")
        self.xd = xd = ctypes.CDLL("libXdamage.so.1")
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = p, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ul, [p]
        x.XConnectionNumber.argtypes = [p]
        x.XPending.argtypes = [p]
        x.XNextEvent.argtypes = [p, p]
        x.XSync.argtypes = [p, i]
        x.XFree.argtypes = [p]
        x.XGetImage.restype = p
        x.XGetImage.argtypes = [p, ul, i, i, ctypes.c_uint, ctypes.c_uint, ul,
                                i]
        xd.XDamageQueryExtension.argtypes = [p, p, p]
        xd.XDamageCreate.restype, xd.XDamageCreate.argtypes = ul, [p, ul, i]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot connect to " + display)
        event, error = i(), i()
        if not xd.XDamageQueryExtension(self.dpy, ctypes.byref(event),
                                        ctypes.byref(error)):
            raise RuntimeError("the X server has no Damage extension")
        self.notify = event.value  # XDamageNotify is the first event
        self.root = x.XDefaultRootWindow(self.dpy)
        xd.XDamageCreate(self.dpy, self.root, DAMAGE_REPORT_RAW_RECTANGLES)
        self.fd = x.XConnectionNumber(self.dpy)
        self.event = ctypes.create_string_buffer(192)

    def drain(self):
        self.x.XSync(self.dpy, 0)
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)

    def damaged_areas(self):
        """The rectangles damaged since the last call: (x, y, w, h)."""
        areas = []
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)
            raw = self.event.raw
            if int.from_bytes(raw[0:4], "little") != self.notify:
                continue
            # XDamageNotifyEvent's area, an XRectangle after the timestamp.
            x, y, w, h = (int.from_bytes(raw[64 + 2 * k:66 + 2 * k], "little",
                                         signed=k < 2) for k in range(4))
            areas.append((x, y, w, h))
        return areas

    def shows_anything(self, area):
        """Whether any pixel of `area` of the screen is not black."""
        x, y, w, h = area
        if w <= 0 or h <= 0:
            return False
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, ALL_PLANES,
                                 Z_PIXMAP)
        if not image:
            return False
        data = ctypes.c_void_p.from_address(image + 16).value
        per_line = ctypes.c_int.from_address(image + 44).value
        bits = ctypes.c_int.from_address(image + 48).value
        pixels = ctypes.string_at(data, per_line * h)
        self.x.XFree(data)
        self.x.XFree(image)
        if bits != 32:
            return pixels.count(0) != len(pixels)
        # Three colour bytes a pixel and one of padding.
        return any(pixels[k::4].count(0) != len(pixels[k::4]) for k in range(3))


def first_frame_ms(binary, env, art, watch):
    watch.drain()
    start = time.monotonic()
    run = subprocess.Popen([binary, "--backend=window", art], env=env,
                           stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    shown = None
    while shown is None and select.select([watch.fd], [], [], 10)[0]:
        now = time.monotonic()
        if any(watch.shows_anything(a) for a in watch.damaged_areas()):
            shown = now
    run.send_signal(signal.SIGTERM)
    run.wait()
    return None if shown is None else (shown - start) * 1e3


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "build", "release", "packview")
    art = os.path.join(here, "..", "examples", "demo")
    uid = os.getuid()
    print("as " + ("root" if uid == 0 else pwd.getpwuid(uid).pw_name) +
          ", load average " + " ".join(f"{a:.1f}" for a in os.getloadavg()))
    xvfb, display = start_xvfb()
    try:
        watch = DamageWatch(display)
        base = dict(os.environ, DISPLAY=display)
        kinds = {"the user's locale (" + (os.environ.get("LC_ALL") or
                                           os.environ.get("LANG") or
                                           "unset") + ")": base,
                 "LC_ALL=C": dict(base, LC_ALL="C")}
        times = {name: [] for name in kinds}
        for _ in range(RUNS):
            for name, env in kinds.items():
                ms = first_frame_ms(binary, env, art, watch)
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
    except (OSError, RuntimeError) as error:
        print(f"window_first_frame: {error}", file=sys.stderr)
        return 1
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
