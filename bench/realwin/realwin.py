#!/usr/bin/python3
"""Speed and memory of the program in a real X window.

Starts the program (a program folder: the executable `yunjan` with its
`data/YunjanDB.mdb`, e.g. written by `ui_bench --write-db=DIR` plus a copy of
the executable) on an X server (its own Xvfb unless --display is given),
polls the screen every 5 ms and measures, per run:

  ready      start of the process -> the last change of the screen before it
             stays still (the main window with its title list and first
             article drawn)
  rss_ready  resident memory when ready
  next       one key press (Down, through XTEST) in the title list -> the
             last change of the screen before it stays still, for each of
             --articles presses; split into plain and RTF articles by their
             position (every --rtf-every'th article of the benchmark library
             has an RTF body) and the first RTF article after start
  rss_after  resident memory after those articles

Medians over --runs runs are printed, with the machine's load before and
after (the figures are only worth comparing on a quiet machine).

Needs python3-xlib (`scripts/setup.sh --bench`) and Xvfb. Run by hand, never
by the tests:

  bench/realwin/realwin.py --program /tmp/rw --runs 5 --articles 200
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import zlib

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

POLL = 0.005


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


class Screen:
    def __init__(self, dpy, region=None):
        self.dpy = dpy
        self.root = dpy.screen().root
        geo = self.root.get_geometry()
        self.x, self.y, self.w, self.h = 0, 0, geo.width, geo.height
        if region:
            self.x, self.y, self.w, self.h = (int(v) for v in region.split(","))

    def grab(self):
        # A whole 1280x900 screen takes about 11 ms to fetch; the window's
        # area alone is faster, so changes are seen sooner.
        img = self.root.get_image(self.x, self.y, self.w, self.h, X.ZPixmap, 0xFFFFFFFF)
        return zlib.crc32(img.data)

    def settle(self, start, before, still, timeout):
        """Polls until the screen differs from `before` and then stays the
        same for `still` seconds; returns the time of its last change after
        `start` (None on timeout)."""
        last = before
        last_change = None
        deadline = start + timeout
        while time.monotonic() < deadline:
            # The server copies the screen when the request arrives: the
            # picture is of the moment before the transfer, not after it.
            now = time.monotonic()
            now_hash = self.grab()
            if now_hash != last:
                last = now_hash
                last_change = now
            elif last_change is not None and now - last_change >= still:
                return last_change - start, last
            time.sleep(POLL)
        return None, last

    def key(self, keysym_name):
        from Xlib import XK
        code = self.dpy.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        xtest.fake_input(self.dpy, X.KeyPress, code)
        xtest.fake_input(self.dpy, X.KeyRelease, code)
        self.dpy.sync()

    def click(self, x, y):
        xtest.fake_input(self.dpy, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.dpy, X.ButtonPress, 1)
        xtest.fake_input(self.dpy, X.ButtonRelease, 1)
        self.dpy.sync()


def one_run(args, scr, env):
    before = scr.grab()
    t0 = time.monotonic()
    proc = subprocess.Popen([os.path.join(args.program, "yunjan")], cwd=args.program,
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ready, shown = scr.settle(t0, before, args.still, 30.0)
        if ready is None:
            raise RuntimeError("the window never settled")
        res = {"ready": ready * 1000, "rss_ready": rss_mib(proc.pid)}
        if args.click:
            x, y = (int(v) for v in args.click.split(","))
            scr.click(x, y)
            _, shown = scr.settle(time.monotonic(), shown, args.still, 5.0)
        plain, rtf, first_rtf = [], [], None
        for i in range(1, args.articles + 1):
            t = time.monotonic()
            scr.key("Down")
            took, shown = scr.settle(t, shown, args.key_still, 5.0)
            if took is None:
                continue
            ms = took * 1000
            if (args.first_seqno + i) % args.rtf_every == 0:
                if first_rtf is None:
                    first_rtf = ms
                else:
                    rtf.append(ms)
            else:
                plain.append(ms)
        res["next_plain"] = statistics.median(plain) if plain else float("nan")
        res["next_rtf"] = statistics.median(rtf) if rtf else float("nan")
        res["first_rtf"] = first_rtf if first_rtf is not None else float("nan")
        res["rss_after"] = rss_mib(proc.pid)
        return res
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        # let the screen go back to the empty root before the next run
        time.sleep(0.5)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True, help="program folder (yunjan + data/)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--articles", type=int, default=200, help="key presses per run")
    ap.add_argument("--rtf-every", type=int, default=20)
    ap.add_argument("--first-seqno", type=int, default=1,
                    help="order number of the article the click selects")
    ap.add_argument("--click", default="350,286",
                    help="X,Y of the first title (Xvfb 1280x900 without a window manager), "
                         "clicked before the key presses")
    ap.add_argument("--still", type=float, default=0.5, help="seconds without change = ready")
    ap.add_argument("--key-still", type=float, default=0.15)
    ap.add_argument("--display", help="use this X display instead of a new Xvfb")
    ap.add_argument("--region", default="240,141,800,616",
                    help="X,Y,W,H of the screen area polled (the main window on Xvfb "
                         "1280x900 without a window manager); 'all' for the whole screen")
    args = ap.parse_args()

    xvfb = None
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    if args.display:
        env["DISPLAY"] = args.display
    else:
        env["DISPLAY"] = ":57"
        xvfb = subprocess.Popen(["Xvfb", ":57", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    try:
        dpy = xdisplay.Display(env["DISPLAY"])
        scr = Screen(dpy, None if args.region == "all" else args.region)
        load_before = load()
        runs = [one_run(args, scr, env) for _ in range(args.runs)]
        load_after = load()
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    print(f"load {load_before} -> {load_after}, {args.runs} runs, {args.articles} articles each")
    for key, unit in (("ready", "ms"), ("rss_ready", "MiB"), ("next_plain", "ms"),
                      ("next_rtf", "ms"), ("first_rtf", "ms"), ("rss_after", "MiB")):
        vals = [r[key] for r in runs]
        print(f"{key:11s} median {statistics.median(vals):8.1f} {unit}   runs: "
              + " ".join(f"{v:.1f}" for v in vals))
    return 0


if __name__ == "__main__":
    sys.exit(main())
