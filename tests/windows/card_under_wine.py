#!/usr/bin/python3
"""The Windows card under Wine beside the Linux card.

Both cards run at once, each full screen on a virtual display of its own
and each playing into OpenAL Soft's wave writer. The song's time is read
from the recording itself: the song starts where the recording's first
sound is (less the song's own lead of silence), and a card is photographed
when its recording has grown to the wanted song time, so the two cards are
photographed at the same song times whatever their start-up took. The
pictures are compared region by region; the Windows card's recording is
checked against the song as libvorbisfile decodes it (through sox); Escape
must end the Windows card with status 0.

Usage: card_under_wine.py --card-exe DIR/card.exe --linux-card PATH
                          --source-dir DIR --wine-display :N --linux-display :M
                          --out DIR
Prints one line per check; exit status 1 on any failure.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

try:
    import numpy as np
except ImportError:
    print("FAIL: python3-numpy is missing (scripts/test-windows.sh installs it)")
    sys.exit(1)

RATE = 44100
TITLE = "Press 2 to write Rocket tracks"
SHOT_TIMES = (5.0, 20.0, 35.0)
# The Linux card is photographed at steps around each time. Each card shows
# at a moment the frame it last drew, up to a frame earlier, so the two
# pictures of one moment are never quite the same; but the Windows picture
# must be most like the Linux card's of that moment, not of a moment
# before or after, and like it region by region.
BURST = (-0.2, -0.15, -0.1, -0.05, 0.0, 0.05, 0.1, 0.15, 0.2)
NEAREST_WITHIN = 0.1
SCREEN_W, SCREEN_H = 1920, 1080
BACKGROUND = (247, 255, 174)
# The card's own 640 x 480 coordinates, cut into 8 x 6 regions of 80 x 80.
CARD_W, CARD_H, REGION = 640, 480, 80

failures = []


def check(ok, message):
    print(("ok   " if ok else "FAIL ") + message, flush=True)
    if not ok:
        failures.append(message)
    return ok


def fatal(message):
    print("FAIL " + message, flush=True)
    sys.exit(1)


def need_tools():
    for tool, package in (("wine", "wine"), ("xdotool", "xdotool"), ("xwd", "x11-apps"),
                          ("convert", "imagemagick"), ("sox", "sox"), ("xdpyinfo", "x11-utils")):
        if shutil.which(tool) is None:
            fatal(f"{tool} is missing (Debian package {package})")


def need_display(display):
    if not display:
        fatal("no virtual display given (scripts/test-windows.sh starts them with scripts/xvfb.sh)")
    r = subprocess.run(["xdpyinfo", "-display", display], capture_output=True, text=True)
    if r.returncode != 0:
        fatal(f"display {display} is not reachable")
    if f"dimensions:    {SCREEN_W}x{SCREEN_H}" not in r.stdout:
        fatal(f"display {display} is not {SCREEN_W}x{SCREEN_H}")


def wave_config(path, wav):
    with open(path, "w") as f:
        f.write("[general]\ndrivers=wave\nfrequency=%d\nchannels=stereo\nsample-type=int16\n"
                "output-limiter=false\ndither=false\nhrtf=false\n[wave]\nfile=%s\n" % (RATE, wav))


class Recording:
    """A WAV file the wave writer is still writing: where its samples start
    and how many frames are in so far."""

    def __init__(self, path):
        self.path = path
        self.data_at = None

    def frames(self):
        try:
            size = os.path.getsize(self.path)
        except OSError:
            return 0
        if self.data_at is None:
            with open(self.path, "rb") as f:
                head = f.read(4096)
            at = head.find(b"data")
            if at < 0 or len(head) < at + 8:
                return 0
            self.data_at = at + 8
        return max(0, size - self.data_at) // 4

    def samples(self, first=0, count=None):
        """Stereo int16 frames from `first` on, as an (n, 2) array."""
        self.frames()
        if self.data_at is None:
            return np.zeros((0, 2), np.int16)
        with open(self.path, "rb") as f:
            f.seek(self.data_at + first * 4)
            raw = f.read(-1 if count is None else count * 4)
        raw = raw[: len(raw) // 4 * 4]
        return np.frombuffer(raw, np.int16).reshape(-1, 2)

    def first_sound(self):
        """Index of the first frame that is not silent, or None so far."""
        s = self.samples()
        loud = np.nonzero(np.any(s != 0, axis=1))[0]
        return int(loud[0]) if len(loud) else None


class Card:
    def __init__(self, name, argv, cwd, env, display, wav, log, click_for_focus=False):
        self.name, self.display = name, display
        self.click_for_focus = click_for_focus
        self.recording = Recording(wav)
        self.log = open(log, "w")
        full_env = dict(os.environ)
        full_env.update(env)
        full_env["DISPLAY"] = display
        self.process = subprocess.Popen(argv, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.song_start = None   # frame of the recording where the song starts
        self.shots = []          # (wanted song time, frames before, frames after, picture)

    def running(self):
        return self.process.poll() is None

    def find_song_start(self, song_lead):
        if self.song_start is None:
            first = self.recording.first_sound()
            if first is not None:
                self.song_start = first - song_lead
        return self.song_start

    def song_time(self):
        return None if self.song_start is None else (self.recording.frames() - self.song_start) / RATE

    def shoot(self, wanted, path):
        """Starts a screenshot and goes on: the next one may be due before
        this one is written."""
        before = self.recording.frames()
        grab = subprocess.Popen(["xwd", "-root", "-silent", "-display", self.display, "-out", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shots.append([wanted, before, grab, path])

    def shots_written(self):
        """Waits for the screenshots; a failed one's path becomes None."""
        for shot in self.shots:
            if isinstance(shot[2], subprocess.Popen):
                shot[2] = shot[2].wait(30)
                if shot[2] != 0:
                    shot[3] = None

    def window(self):
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=self.display))
        ids = r.stdout.split()
        return ids[0] if ids else None

    def geometry(self):
        w = self.window()
        if w is None:
            return None
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=self.display))
        values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return tuple(int(values.get(k, -1)) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def escape(self):
        env = dict(os.environ, DISPLAY=self.display)
        w = self.window()
        if w is not None:
            subprocess.run(["xdotool", "windowfocus", "--sync", w], env=env, capture_output=True, timeout=10)
        if self.click_for_focus:
            # With no window manager, Wine takes the focus only from a click.
            subprocess.run(["xdotool", "mousemove", str(SCREEN_W // 2), str(SCREEN_H // 2), "click", "1"],
                           env=env, capture_output=True, timeout=10)
            time.sleep(0.3)
        subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True, timeout=10)
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def stop(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()


def picture(path):
    """An xwd screenshot as a (1080, 1920, 3) array."""
    raw = subprocess.run(["convert", "xwd:" + path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    if len(raw) != SCREEN_W * SCREEN_H * 3:
        return None
    return np.frombuffer(raw, np.uint8).reshape(SCREEN_H, SCREEN_W, 3)


def decoded_song(source_dir, out):
    raw = os.path.join(out, "song.raw")
    r = subprocess.run(["sox", os.path.join(source_dir, "assets", "BDAY.ogg"), "-t", "raw", "-e", "signed",
                        "-b", "16", "-c", "2", "-r", str(RATE), raw], capture_output=True, text=True)
    if r.returncode != 0:
        fatal("sox could not decode assets/BDAY.ogg: " + r.stderr.strip())
    return np.fromfile(raw, np.int16).reshape(-1, 2)


def mono(stereo):
    return stereo.astype(np.float64).sum(axis=1)


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    d = np.sqrt(np.dot(a, a) * np.dot(b, b))
    return float(np.dot(a, b) / d) if d > 0 else 0.0


def exact_song_start(recording, song, guess, search=RATE // 10):
    """The lag (in frames) around `guess` where the recording matches the
    song best, by correlating two loud seconds of it."""
    rec, ref = mono(recording), mono(song)
    at, length = 12 * RATE, 2 * RATE
    best, best_lag = -2.0, None
    window = ref[at:at + length]
    for lag in range(max(0, guess - search), guess + search + 1):
        if lag + at + length > len(rec):
            break
        c = correlation(rec[lag + at: lag + at + length], window)
        if c > best:
            best, best_lag = c, lag
    return best_lag, best


def viewport(geometry):
    """Where the card's 4:3 picture lies on the screen: the window's
    largest centred 4:3 rectangle."""
    x, y, w, h = geometry
    vw, vh = (w, w * 3 // 4) if w * 3 <= h * 4 else (h * 4 // 3, h)
    return x + (w - vw) // 2, y + (h - vh) // 2, vw, vh


def card_pixels(shot, view):
    """The viewport resampled to the card's own 640 x 480 (nearest)."""
    x, y, w, h = view
    xs = x + (np.arange(CARD_W) * w) // CARD_W
    ys = y + (np.arange(CARD_H) * h) // CARD_H
    return shot[ys][:, xs]


def region_stats(card):
    """Per 80 x 80 region: the share of pixels not the background, and the
    mean colour."""
    is_bg = np.all(card == np.array(BACKGROUND, np.uint8), axis=2)
    rows, cols = CARD_H // REGION, CARD_W // REGION
    share = is_bg.reshape(rows, REGION, cols, REGION).mean(axis=(1, 3))
    mean = card.astype(np.float64).reshape(rows, REGION, cols, REGION, 3).mean(axis=(1, 3))
    return 1.0 - share, mean


def likeness(linux_card, wine_card):
    """How alike two pictures in card coordinates are: the share of pixels
    that are the very same, and per region the largest difference in the
    share of drawn pixels and in mean colour."""
    lfill, lmean = region_stats(linux_card)
    wfill, wmean = region_stats(wine_card)
    same = float(np.mean(np.all(linux_card == wine_card, axis=2)))
    return same, float(np.abs(lfill - wfill).max()), float(np.abs(lmean - wmean).max()), float(lfill.mean())


def compare_shots(when, linux_shots, wine_time, wine, linux_view, wine_view):
    """linux_shots: (song time, picture) of the Linux card's pictures around
    `when`; wine_time: the song time of the Windows picture."""
    wp = card_pixels(wine, wine_view)
    scores = [(t - wine_time,) + likeness(card_pixels(l, linux_view), wp) for t, l in linux_shots]
    best = max(scores, key=lambda s: s[1])
    print(f"     at {when:.0f} s (Windows picture at {wine_time:.3f} s), against the Linux pictures: "
          + ", ".join(f"{o:+.3f} s: {s * 100:.0f}% identical, worst region {f:.2f}/{c:.0f}"
                      for o, s, f, c, _ in scores), flush=True)
    check(best[4] > 0.02, f"the Linux card drew something at {when:.0f} s")
    check(abs(best[0]) <= NEAREST_WITHIN,
          f"the Windows card's picture at {when:.0f} s is most like the Linux card's at the same song time "
          f"(most alike {best[0]:+.3f} s from it)")
    # Region by region, like a Linux picture of about the same moment (the
    # drawn share of each region within 0.25, its mean colour within 60).
    near = [sc for sc in scores if abs(sc[0]) <= NEAREST_WITHIN]
    check(any(f < 0.25 and c < 60 for _, _, f, c, _ in near),
          f"the Windows card's picture at {when:.0f} s matches the Linux card's region by region")
    # The bars beside the picture are the background on both.
    x, y, w, h = wine_view
    left, right = wine[:, :x], wine[:, x + w:]
    bars = np.concatenate([left.reshape(-1, 3), right.reshape(-1, 3)])
    check(len(bars) == 0 or np.all(bars == np.array(BACKGROUND, np.uint8)),
          f"the Windows card's side bars are the background at {when:.0f} s")


# What freeglut says under Wine when DISPLAY is set; harmless.
WINE_ONLY_LINES = ("freeglut fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect",
                   "This is quite likely caused by a bad '-display' parameter")


def compare_logs(windows, linux):
    """The Windows card prints what the Linux card prints: the same assets
    loaded alike, to the end."""
    windows.log.flush()
    linux.log.flush()
    lines = {}
    for c in (windows, linux):
        with open(c.log.name, "rb") as f:
            text = f.read().decode("utf-8", "replace").replace("\r\n", "\n")
        lines[c.name] = [line for line in text.split("\n") if line not in WINE_ONLY_LINES]
    check("DoProgramExit" in lines["windows"] and not any("did not load" in l or "No material found" in l
                                                          for l in lines["windows"]),
          "the Windows card loaded every asset and left through DoProgramExit")
    if not check(lines["windows"] == lines["linux"], "the Windows card printed what the Linux card printed"):
        for w, l in zip(lines["windows"], lines["linux"]):
            if w != l:
                print(f"     first difference: windows {w!r}, linux {l!r}")
                break


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--card-exe", required=True)
    p.add_argument("--linux-card", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--wine-display", required=True)
    p.add_argument("--linux-display", required=True)
    p.add_argument("--out", required=True)
    a = p.parse_args()
    need_tools()
    need_display(a.wine_display)
    need_display(a.linux_display)
    for path, what in ((a.card_exe, "the Windows card (build-windows/card-windows.zip, unpacked)"),
                       (a.linux_card, "the Linux card (build/card)")):
        if not os.path.isfile(path):
            fatal(f"{what} is missing: {path}")
    exe_dir = os.path.dirname(os.path.abspath(a.card_exe))
    if not os.path.isdir(os.path.join(exe_dir, "assets")):
        fatal(f"no assets/ beside {a.card_exe}")
    os.makedirs(a.out, exist_ok=True)

    song = decoded_song(a.source_dir, a.out)
    song_lead = int(np.nonzero(np.any(song != 0, axis=1))[0][0])

    # OpenAL Soft on Windows reads alsoft.ini beside the program.
    wine_wav = os.path.join(a.out, "wine.wav")
    linux_wav = os.path.join(a.out, "linux.wav")
    wave_config(os.path.join(exe_dir, "alsoft.ini"), "Z:" + wine_wav)
    wave_config(os.path.join(a.out, "linux-alsoft.conf"), linux_wav)
    for wav in (wine_wav, linux_wav):
        if os.path.exists(wav):
            os.remove(wav)
    wine_env = {"WINEPREFIX": os.environ.get("ZARN_WINEPREFIX", os.path.expanduser("~/.cache/zarn/wine")),
                "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "ALSOFT_LOGLEVEL": "0"}
    for name in ("ALSOFT_DRIVERS", "ALSOFT_CONF"):
        os.environ.pop(name, None)
    cards = [
        Card("windows", ["wine", os.path.abspath(a.card_exe)], exe_dir, wine_env, a.wine_display, wine_wav,
             os.path.join(a.out, "wine-card.log"), click_for_focus=True),
        Card("linux", [os.path.abspath(a.linux_card)], a.source_dir,
             {"ALSOFT_CONF": os.path.join(a.out, "linux-alsoft.conf"), "ALSOFT_DRIVERS": "wave"},
             a.linux_display, linux_wav, os.path.join(a.out, "linux-card.log")),
    ]
    try:
        run(cards, song, song_lead, a)
    finally:
        for c in cards:
            c.stop()
    if failures:
        print(f"card under Wine: {len(failures)} check(s) failed; pictures and recordings in {a.out}")
        sys.exit(1)
    print("card under Wine: all checks passed")


def run(cards, song, song_lead, a):
    # Photograph each card when its song reaches each time.
    deadline = time.monotonic() + 90
    windows, linux = cards
    pending = {"windows": [(t, 0.0) for t in SHOT_TIMES],
               "linux": [(t, d) for t in SHOT_TIMES for d in BURST]}
    while any(pending.values()) and time.monotonic() < deadline:
        for c in cards:
            if not pending[c.name]:
                continue
            if not c.running():
                pending[c.name] = []
                continue
            c.find_song_start(song_lead)
            t = c.song_time()
            if t is not None and t >= sum(pending[c.name][0]):
                wanted, offset = pending[c.name].pop(0)
                c.shoot(wanted + offset, os.path.join(a.out, f"{c.name}-{wanted + offset:.2f}.xwd"))
        time.sleep(0.005)

    for c in cards:
        c.shots_written()
        check(c.running(), f"the {c.name} card is still running after its last picture")
        check(len(c.shots) == len(SHOT_TIMES) * (len(BURST) if c is linux else 1) and all(s[3] for s in c.shots),
              f"the {c.name} card's song reached {SHOT_TIMES[-1]:.0f} s and each picture was taken"
              + ("" if c.song_start is not None else " (its recording stayed silent)"))
    wine_geometry = windows.geometry()
    linux_geometry = linux.geometry()
    print(f"     windows: window {wine_geometry}; linux: window {linux_geometry}", flush=True)
    status = windows.escape()
    check(status == 0, f"Escape ends the Windows card with status 0 (status {status})")
    linux.escape()
    compare_logs(windows, linux)
    if failures:
        return

    # The song times each picture was really taken at, from the exact start.
    for c in cards:
        rec = c.recording.samples()
        exact, score = exact_song_start(rec, song, c.song_start)
        check(exact is not None and abs(exact - c.song_start) <= RATE // 100,
              f"the {c.name} recording's first sound is where the song starts "
              f"(first sound {c.song_start}, best match {exact}, correlation {score:.4f})")
        if exact is not None:
            c.song_start = exact
        late = max(abs((before - c.song_start) / RATE - wanted) for wanted, before, _, _ in c.shots)
        print(f"     {c.name}: pictures taken at song times "
              + " ".join(f"{(before - c.song_start) / RATE:.3f}" for _, before, _, _ in c.shots))
        check(late < 0.1, f"each {c.name} picture was taken within 100 ms of its song time ({late * 1000:.0f} ms)")

    # The pictures, compared in the card's own coordinates.
    if wine_geometry is None or linux_geometry is None:
        check(False, "both cards' windows were found")
        return
    check(wine_geometry[2:] == (SCREEN_W, SCREEN_H),
          f"the Windows card is full screen like the Linux card ({wine_geometry})")
    # A full-screen window's reported corner may be off by its border.
    full = (0, 0, SCREEN_W, SCREEN_H)
    wine_view = viewport(full if wine_geometry[2:] == full[2:] else wine_geometry)
    linux_view = viewport(full if linux_geometry[2:] == full[2:] else linux_geometry)
    def song_time(card, frames):
        return (frames - card.song_start) / RATE

    for i, (wanted, wbefore, _, wpath) in enumerate(windows.shots):
        w = picture(wpath)
        burst = [(song_time(linux, lbefore), picture(lp))
                 for _, lbefore, _, lp in linux.shots[i * len(BURST):(i + 1) * len(BURST)]]
        if not check(w is not None and all(l is not None for _, l in burst),
                     f"the pictures for {wanted:.0f} s read back"):
            continue
        compare_shots(wanted, burst, song_time(windows, wbefore), w, linux_view, wine_view)

    # What the Windows card played is the song, to its end or the Escape:
    # sample for sample, but for the last bit of the decoder's rounding
    # (its floats are computed by another compiler's code), without a gap.
    stereo = windows.recording.samples(windows.song_start)
    played = min(len(stereo), len(song))
    check(played >= int(SHOT_TIMES[-1] * RATE), f"the Windows recording holds {played / RATE:.1f} s of the song")
    diff = np.abs(stereo[:played].astype(np.int32) - song[:played].astype(np.int32))
    exact = float(np.mean(diff == 0)) if played else 0.0
    check(played > 0 and diff.max() <= 1 and exact > 0.999,
          f"the Windows recording is the decoded song sample for sample ({exact * 100:.3f}% exact, "
          f"largest difference {diff.max() if played else '-'})")
    rec = mono(stereo)
    ref = mono(song)
    worst = 1.0
    for second in range(1, int(played / RATE) - 1, 2):
        at = second * RATE
        worst = min(worst, correlation(rec[at: at + 2 * RATE], ref[at: at + 2 * RATE]))
    check(worst > 0.99, f"every two seconds of the Windows recording match the decoded song "
                        f"(lowest correlation {worst:.4f})")
    lrec = mono(linux.recording.samples(linux.song_start))
    n = min(len(lrec), len(rec), played)
    same = correlation(rec[:n], lrec[:n])
    check(same > 0.99, f"the Windows and Linux recordings agree (correlation {same:.4f})")


if __name__ == "__main__":
    main()
