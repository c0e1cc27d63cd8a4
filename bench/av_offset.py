#!/usr/bin/env python3
"""av_offset.py -- how long after its picture the live show's sound is heard, measured from one
capture of the window and the sound on one clock. bench/live.sh runs it for its window run.

Usage:
  av_offset.py flash [--count N] [--sink NAME] [--latency-msec MS]
      Turns the whole X screen ($DISPLAY) white for 150 ms and, at the same instant, writes a click
      into the PulseAudio sink NAME ($PULSE_SERVER; default auto_null), N times (default 5) at
      random intervals of 0.35-0.6 s. Prints each flash's wall-clock time (seconds since 1970)
      and when its click is to be heard, as the sound server says (the click's stream asks for
      MS of latency, default 60, so that it does not set the sink's pace for the show), then
      "ready". Each further line on standard input asks for N more; end of input ends it.
      Between flashes the stream plays silence: the sink keeps one configuration throughout.

  av_offset.py analyse --ref REF.avi --capture CAP.nut --flashes FILE
                       [--from T] [--to T] [--events K,K,...] [--max-events N]
      REF.avi: the same stretch of the show recorded frame-exactly (/REC /FAST with
      MODE13_CLOCK=virtual: frame k is tick k's picture, samples 315k.. its sound at 22050 Hz).
      CAP.nut: one ffmpeg capture with the screen as 80x60 gray rawvideo and the sink's monitor as
      22050 Hz mono s16 PCM, stamped on the wall clock and kept so by -copyts (frames when
      ffmpeg got them: -use_wallclock_as_timestamps 1; sound by the pulse input, which takes off
      the sound server's latency). FILE: the flash tool's output. T: the
      show's start and end (seconds since 1970). EVENTS: ticks to measure instead of those found.

How it measures:
  - The sound's timeline: a sample's time is its packet's stamp (the pulse input's: wall clock
    less the latency the sound server reports, so the time the sink played it) plus its place
    in the packet.
  - The picture's: a change is shown between the grab before the first frame that has it and
    that frame's (the middle of the two; the grabs come FPS times a second).
  - The bias: for each flash, the click's time in the capture less the flash's, less the click's
    own latency; its median is taken off every offset. It holds what is the same for both: the
    sink mixing ahead of what it plays, the monitor's delivery, the grab's own time.
  - The events: ticks whose picture changes sharply as a sound starts, found in the reference
    (or given). For each: when the capture first shows the tick's picture (the nearest of the
    reference's frames around it, at 80x60 gray), and when it plays the tick's sound (the
    reference's loudness around the tick laid over the capture's); the offset is sound time
    minus picture time, less the bias. Then the mean, spread (standard deviation) and range.

Only the Python 3 standard library (ctypes for libX11 and libpulse-simple) and ffmpeg/ffprobe.
"""

import argparse
import array
import bisect
import math
import os
import random
import select
import statistics
import subprocess
import sys
import time

RATE = 22050  # the show's sound, the reference's and the capture's
TICK_SAMPLES = 315  # a recording's sound frames per video frame (tick)
TICK_HZ = 70.086  # the live show's tick: the modelled display's refresh
SIZE = (80, 60)  # common picture size: the window's 4:3, gray
SCALE = f"scale={SIZE[0]}:{SIZE[1]}:flags=area,format=gray"


# ----------------------------------------------------------------------------------------------
# flash: a white screen and a click at the same instant


def flash_main(args):
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    c_ulong, c_int, c_void_p = ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p

    class SetWindowAttributes(ctypes.Structure):  # XSetWindowAttributes
        _fields_ = [("background_pixmap", c_ulong), ("background_pixel", c_ulong),
                    ("border_pixmap", c_ulong), ("border_pixel", c_ulong),
                    ("bit_gravity", c_int), ("win_gravity", c_int), ("backing_store", c_int),
                    ("backing_planes", c_ulong), ("backing_pixel", c_ulong),
                    ("save_under", c_int), ("event_mask", ctypes.c_long),
                    ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", c_int),
                    ("colormap", c_ulong), ("cursor", c_ulong)]

    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XDefaultScreen", "XDisplayWidth", "XDisplayHeight"):
        getattr(x11, name).restype = c_int
    x11.XDefaultScreen.argtypes = [c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [c_void_p, c_int]
    x11.XRootWindow.restype = x11.XWhitePixel.restype = c_ulong
    x11.XRootWindow.argtypes = x11.XWhitePixel.argtypes = [c_void_p, c_int]
    x11.XCreateWindow.restype = c_ulong
    x11.XCreateWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint,
                                  ctypes.c_uint, c_int, ctypes.c_uint, c_void_p, c_ulong,
                                  ctypes.POINTER(SetWindowAttributes)]
    for name in ("XMapRaised", "XUnmapWindow"):
        getattr(x11, name).argtypes = [c_void_p, c_ulong]
    x11.XSync.argtypes = [c_void_p, c_int]

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("av_offset flash: cannot open the display (DISPLAY)")
    screen = x11.XDefaultScreen(dpy)
    attrs = SetWindowAttributes()
    attrs.background_pixel = x11.XWhitePixel(dpy, screen)
    attrs.override_redirect = 1  # over everything, placed by no window manager
    cw_back_pixel, cw_override_redirect = 1 << 1, 1 << 9
    win = x11.XCreateWindow(dpy, x11.XRootWindow(dpy, screen), 0, 0,
                            x11.XDisplayWidth(dpy, screen), x11.XDisplayHeight(dpy, screen), 0,
                            0, 1, None, cw_back_pixel | cw_override_redirect, ctypes.byref(attrs))

    # The click's stream, through libpulse's simple API: a small buffer kept full of silence by
    # blocking writes. At each flash the stream's latency (the time until a sample written now is
    # heard: what is buffered plus the sink's own) is asked of the server and printed beside the
    # flash's time, so that the analysis counts the click from when it is heard.
    pulse = ctypes.CDLL(ctypes.util.find_library("pulse-simple") or "libpulse-simple.so.0")

    class SampleSpec(ctypes.Structure):  # pa_sample_spec
        _fields_ = [("format", c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttr(ctypes.Structure):  # pa_buffer_attr
        _fields_ = [(name, ctypes.c_uint32)
                    for name in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    pulse.pa_simple_new.restype = c_void_p
    pulse.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, c_int, ctypes.c_char_p,
                                    ctypes.c_char_p, ctypes.POINTER(SampleSpec), c_void_p,
                                    ctypes.POINTER(BufferAttr), ctypes.POINTER(c_int)]
    pulse.pa_simple_write.argtypes = [c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                      ctypes.POINTER(c_int)]
    pulse.pa_simple_get_latency.restype = ctypes.c_uint64
    pulse.pa_simple_get_latency.argtypes = [c_void_p, ctypes.POINTER(c_int)]
    pulse.pa_simple_free.argtypes = [c_void_p]
    error = c_int(0)
    spec = SampleSpec(3, RATE, 1)  # PA_SAMPLE_S16LE, mono
    target = 2 * RATE * args.latency_msec // 1000
    attr = BufferAttr(0xFFFFFFFF, target, 0xFFFFFFFF, 2 * RATE // 1000, 0xFFFFFFFF)
    stream = pulse.pa_simple_new(None, b"av_offset", 1, args.sink.encode(), b"click",
                                 ctypes.byref(spec), None, ctypes.byref(attr), ctypes.byref(error))
    if not stream:
        sys.exit(f"av_offset flash: cannot open a stream on {args.sink} (error {error.value})")
    silence = bytes(2 * (RATE // 100))  # 10 ms a write: few pieces for the sink to mix
    # 20 ms of a 2756 Hz square wave: an onset no music in the sink could be taken for.
    click = array.array("h", [16000 if (i // 4) % 2 == 0 else -16000 for i in range(RATE // 50)])

    def write(data):
        if pulse.pa_simple_write(stream, data, len(data), ctypes.byref(error)) < 0:
            sys.exit(f"av_offset flash: the click's stream failed (error {error.value})")

    def wait(seconds):
        """Plays silence for seconds (each write returns once there is room for it, so this
        runs at the sink's pace); with seconds infinite, until a line of input, returned, or
        the end of input ("")."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            write(silence)
            if seconds == math.inf and select.select([sys.stdin], [], [], 0)[0]:
                return sys.stdin.readline()
        return None

    def flashes():
        for _ in range(args.count):
            wait(random.uniform(0.35, 0.6))
            x11.XMapRaised(dpy, win)
            x11.XSync(dpy, 0)  # the server has painted it white when this returns
            when = time.time()
            latency = pulse.pa_simple_get_latency(stream, ctypes.byref(error)) / 1e6
            write(click.tobytes())
            print(f"{when:.6f} {latency:.6f}", flush=True)
            wait(0.15)
            x11.XUnmapWindow(dpy, win)
            x11.XSync(dpy, 0)
        wait(1.0)  # the capture goes on a while after the last click
        print("ready", flush=True)

    wait(0.5)  # the stream started and settled
    flashes()
    while wait(math.inf):
        flashes()
    pulse.pa_simple_free(stream)


# ----------------------------------------------------------------------------------------------
# reading the capture and the reference


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout


def frames_of(raw):
    n = SIZE[0] * SIZE[1]
    return [raw[i:i + n] for i in range(0, len(raw) - n + 1, n)]


def packets(path, stream):
    """(pts seconds, size bytes) of each packet of a stream, in order."""
    out = run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
               "packet=pts_time,size", "-of", "csv=p=0", path]).decode()
    result = []
    for line in out.split():
        pts, size = line.split(",")[:2]
        result.append((float(pts), int(size)))
    return result


class Capture:
    """The capture's frames with their times, its sound and the time of each sound sample."""

    def __init__(self, path):
        self.frames = frames_of(run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0",
                                     "-c", "copy", "-f", "rawvideo", "-"]))
        self.frame_times = [pts for pts, _ in packets(path, "v:0")][:len(self.frames)]
        self.frames = self.frames[:len(self.frame_times)]
        if len(self.frames) < 2:
            raise SystemExit("av_offset: the capture holds no pictures")
        self.grab_interval = (self.frame_times[-1] - self.frame_times[0]) / (len(self.frames) - 1)
        self.sound = array.array("h", run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0",
                                           "-c", "copy", "-f", "s16le", "-"]))
        # The sound's timeline: ffmpeg's pulse input stamps each packet with the wall clock
        # less the latency the sound server gives for its first sample (for a monitor, less
        # what the sink mixed ahead of what it plays), smoothed: the time that sample was
        # played. A sample's time is its packet's plus its place in the packet.
        self.starts, self.times, n = [], [], 0
        for pts, size in packets(path, "a:0"):
            self.starts.append(n)
            self.times.append(pts)
            n += size // 2
        if not self.starts:
            raise SystemExit("av_offset: the capture holds no sound")

    def sample_time(self, j):
        p = max(bisect.bisect_right(self.starts, j) - 1, 0)
        return self.times[p] + (j - self.starts[p]) / RATE

    def sample_at(self, t):
        p = max(bisect.bisect_right(self.times, t) - 1, 0)
        return self.starts[p] + round((t - self.times[p]) * RATE)

    def shown_at(self, i):
        """When frame i's picture came: between the grab before it and its own (their middle;
        each frame is stamped when ffmpeg got it, just after its grab)."""
        return (self.frame_times[max(i - 1, 0)] + self.frame_times[i]) / 2


def mean(frame):
    return sum(frame) / len(frame)


def distance(a, b):
    return sum(map(abs, map(int.__sub__, a, b))) / len(a)


# ----------------------------------------------------------------------------------------------
# the capture path's bias: a flash and its click


def click_onset(cap, t):
    """The first sample of a click to be heard at about t: the first loud one after quiet."""
    lo, hi = cap.sample_at(t - 0.1), cap.sample_at(t + 0.2)
    s = cap.sound
    for i in range(max(lo, RATE // 40), min(hi, len(s))):
        # Loud after 20 ms of quiet (but for the resampler's ringing just before the onset).
        if abs(s[i]) > 8000:
            if max(map(abs, s[i - RATE // 40:i - RATE // 1000])) < 500:
                return cap.sample_time(i)
            return None
    return None


def flash_onset(cap, t):
    """When the capture first shows the white screen of a flash made at about t."""
    times = cap.frame_times
    for i in range(1, len(times)):
        if t - 0.05 <= times[i] <= t + 0.4 and mean(cap.frames[i]) > 192:
            # Only where the grabs kept their pace: the flash came between two of them.
            steady = times[i] - times[i - 1] < 1.5 * cap.grab_interval
            return cap.shown_at(i) if steady and mean(cap.frames[i - 1]) < 128 else None
    return None


def bias_of(cap, flashes):
    """For each flash made at t whose click was to be heard latency later: (t, latency, when the
    capture shows the flash, when it plays the click, both from t, and the bias: the click's
    time after the flash's in the capture, less the latency)."""
    rows = []
    for t, latency in flashes:
        v, a = flash_onset(cap, t), click_onset(cap, t + latency)
        if v is not None and a is not None:
            rows.append((t, latency, v - t, a - t, a - v - latency))
    return rows


# ----------------------------------------------------------------------------------------------
# events: ticks whose picture changes sharply and whose sound starts at once


def tick_energy(sound, k):
    piece = sound[TICK_SAMPLES * k:TICK_SAMPLES * (k + 1)]
    return sum(v * v for v in piece) / max(len(piece), 1)


def find_events(ref_frames, ref_sound, first, last, count):
    """Ticks in [first, last] ranked by picture change times sound onset, 0.25 s apart at least:
    the picture's mean change over the last drawn frame at least 8 gray levels, the sound's
    energy in the tick and the next at least twice that of the five ticks before."""
    energy = [tick_energy(ref_sound, k) for k in range(len(ref_frames))]
    ranked = []
    for k in range(max(first, 6), min(last, len(ref_frames) - 2) + 1):
        change = distance(ref_frames[k], ref_frames[k - 1])
        onset = max(energy[k], energy[k + 1]) / (sum(energy[k - 6:k - 1]) / 5 + 1e4)
        if change >= 8 and onset >= 2:
            ranked.append((change * math.log2(onset), k, change, onset))
    ranked.sort(reverse=True)
    chosen = []
    for _, k, change, onset in ranked:
        if all(abs(k - c[0]) >= 18 for c in chosen):
            chosen.append((k, change, onset))
        if len(chosen) == count:
            break
    return sorted(chosen)


# ----------------------------------------------------------------------------------------------
# the picture: when the capture first shows a tick's frame


def coarse_start(cap, ref_means, lo, hi):
    """The wall-clock time of the live show's tick 0, from the frames' mean brightness: the
    start in [lo, hi] that best lays the reference's brightness over the capture's."""
    shown = [(t, mean(f)) for t, f in zip(cap.frame_times, cap.frames) if t >= lo]

    def cost(start):
        total, n = 0.0, 0
        for t, m in shown[::2]:
            k = round((t - start) * TICK_HZ)
            if 0 <= k < len(ref_means):
                total += abs(m - ref_means[k])
                n += 1
        return total / n if n > 50 else math.inf

    best = min((cost(lo + i * 0.01), lo + i * 0.01) for i in range(int((hi - lo) / 0.01) + 1))
    return min((cost(best[1] + i * 0.001), best[1] + i * 0.001) for i in range(-10, 11))[1]


def picture_time(cap, ref_frames, k, expected):
    """When the capture first shows tick k's picture, searched 0.4 s either side of expected:
    among the captured frames that match one of the recording's frames k-8..k+8 closely, the
    first to match frame k or a later one, right after one that matched an earlier frame.
    Returns (time, distance to the frame matched relative to the change at k, half the time
    between the grabs it came between: how far the time may be off)."""
    refs = list(range(max(k - 8, 1), min(k + 9, len(ref_frames))))
    change = distance(ref_frames[k], ref_frames[k - 1])
    before = False
    for i, t in enumerate(cap.frame_times):
        if abs(t - expected) > 0.4:
            continue
        d, j = min((distance(cap.frames[i], ref_frames[j]), j) for j in refs)
        if d > 0.25 * change:
            continue  # none of these: another moment of the show
        if j < k:
            before = True
        elif before:
            # A frame shown too briefly to be grabbed: go back by the ticks missed.
            late = (j - k) / TICK_HZ if j > k + 1 else 0.0
            return cap.shown_at(i) - late, d / change, (t - cap.frame_times[i - 1]) / 2
        else:
            break  # already past tick k at the window's start
    return None, None, None


# ----------------------------------------------------------------------------------------------
# the sound: when the capture plays a tick's sound


HOP = RATE // 1000  # the sound's loudness, every 22 samples (1 ms)
SMOOTH = RATE // 50  # over the 20 ms that follow


def envelope(sound, lo, hi):
    """Mean absolute value over SMOOTH samples, every HOP samples from lo up to hi."""
    sums = [0]
    for v in sound[lo:hi + SMOOTH]:
        sums.append(sums[-1] + abs(v))
    return [(sums[i + SMOOTH] - sums[i]) / SMOOTH
            for i in range(0, min(hi - lo, len(sums) - 1 - SMOOTH), HOP)]


def correlate(x, y):
    """Pearson correlation of x with each len(x) stretch of y: a list over the lags."""
    n = len(x)
    mx = sum(x) / n
    x = [v - mx for v in x]
    ex = sum(v * v for v in x)
    s1, s2 = [0.0], [0.0]
    for v in y:
        s1.append(s1[-1] + v)
        s2.append(s2[-1] + v * v)
    out = []
    for lag in range(len(y) - n + 1):
        # x sums to 0, so y's mean over the stretch drops out of the numerator.
        num = sum(map(float.__mul__, x, y[lag:lag + n]))
        var = s2[lag + n] - s2[lag] - (s1[lag + n] - s1[lag]) ** 2 / n
        out.append(num / math.sqrt(ex * var) if ex > 0 and var > 0 else 0.0)
    return out


def sound_time(cap, ref_sound, k, picture):
    """When the capture plays tick k's sound: the reference's loudness from 0.1 s before the
    tick to 0.4 s after it, laid over the capture's from 0.3 s before the picture to 1 s after
    it. Loudness, not the wave itself: the show's static is noise that a live run draws anew,
    and the live sound went through resamplers whose ratio moves, so the wave differs while the
    loudness does not. Returns (time, correlation, the next best peak's, 30 ms away or more)."""
    pre, post = RATE // 10, RATE // 4
    r = TICK_SAMPLES * k
    if r - pre < 0 or r + post + SMOOTH > len(ref_sound):
        return None, 0.0, 0.0
    x = envelope(ref_sound, r - pre, r + post)
    lo = max(cap.sample_at(picture - 0.3), 0)
    hi = min(cap.sample_at(picture + 1.0) + pre + post, len(cap.sound) - SMOOTH)
    y = envelope(cap.sound, lo, hi)
    if len(y) <= len(x):
        return None, 0.0, 0.0
    c = correlate(x, y)
    peaks = [lag for lag in range(1, len(c) - 1) if c[lag - 1] < c[lag] >= c[lag + 1]]
    if not peaks:
        return None, 0.0, 0.0
    top = max(peaks, key=c.__getitem__)
    second = max((c[lag] for lag in peaks if abs(lag - top) * HOP >= RATE * 3 // 100), default=0.0)
    # The peak between steps: a parabola through it and its neighbours.
    den = c[top - 1] - 2 * c[top] + c[top + 1]
    frac = 0.5 * (c[top - 1] - c[top + 1]) / den if den < 0 else 0.0
    return cap.sample_time(lo + (top + frac) * HOP + pre), c[top], second


# ----------------------------------------------------------------------------------------------


def analyse_main(args):
    cap = Capture(args.capture)
    ref_frames = frames_of(run(["ffmpeg", "-v", "error", "-i", args.ref, "-vf", SCALE,
                                "-f", "rawvideo", "-"]))
    ref_sound = array.array("h", run(["ffmpeg", "-v", "error", "-i", args.ref, "-map", "0:a:0",
                                      "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"]))
    if not cap.frames or not cap.sound:
        sys.exit("av_offset: the capture holds no picture or no sound")
    print(f"capture: {len(cap.frames)} frames in {cap.frame_times[-1] - cap.frame_times[0]:.1f} s "
          f"({(len(cap.frames) - 1) / (cap.frame_times[-1] - cap.frame_times[0]):.0f} fps), "
          f"{len(cap.sound) / RATE:.1f} s of sound")

    lo = args.from_ if args.from_ else cap.frame_times[0]
    hi = args.to if args.to else cap.frame_times[-1]
    flashes = []  # (time of the flash, latency of its click)
    for line in open(args.flashes):
        fields = line.split()
        if len(fields) == 2:
            flashes.append((float(fields[0]), float(fields[1])))
    rows = bias_of(cap, flashes)
    if not rows:
        sys.exit("av_offset: no flash and its click found in the capture")
    for t, latency, v, a, d in rows:
        print(f"    flash at {t:.3f}: in the capture at {1000 * v:+6.1f} ms, its click (heard "
              f"{1000 * latency:4.1f} ms after it was written) at {1000 * a:+6.1f} ms: bias "
              f"{1000 * d:+6.1f} ms")
    bias = statistics.median(d for *_, d in rows)
    print(f"capture bias (a click's time after its flash's, less the click's own latency): "
          f"median {1000 * bias:+.1f} ms over {len(rows)} of {len(flashes)} flashes, range "
          f"{1000 * min(d for *_, d in rows):+.1f} to {1000 * max(d for *_, d in rows):+.1f} ms")
    # The sound's stamps against its sample count: a sink that keeps time plays RATE a second.
    played = (cap.sample_at(hi) - cap.sample_at(lo)) / RATE
    print(f"sound played during the show: {played:.2f} s of samples in {hi - lo:.2f} s")

    ref_means = [mean(f) for f in ref_frames]
    start = coarse_start(cap, ref_means, lo, min(lo + 3.0, hi))
    # Events the live run shows whole: from 1 s after its first tick to 1 s before its end.
    last = int(min((hi - start - 1.0) * TICK_HZ, len(ref_frames) - TICK_HZ))
    if args.events:
        events = [(k, distance(ref_frames[k], ref_frames[k - 1]), 0.0)
                  for k in map(int, args.events.split(",")) if 0 < k < len(ref_frames)]
    else:
        events = find_events(ref_frames, ref_sound, int(TICK_HZ), last, args.max_events)
    print(f"live tick 0 shown at about {start - lo:+.3f} s from the start; "
          f"{len(events)} events")

    offsets = []
    for k, change, onset in events:
        expected = start + k / TICK_HZ
        pic, fit, within = picture_time(cap, ref_frames, k, expected)
        what = f"    tick {k:5d} ({k / TICK_HZ:5.2f} s, change {change:4.1f}" + \
            (f", onset x{onset:.1f})" if onset else ")")
        if pic is None:
            print(f"{what}: the capture shows no change to this picture near "
                  f"{expected - lo:.2f} s")
            continue
        start = pic - k / TICK_HZ  # follows a live run that fell behind
        snd, corr, second = sound_time(cap, ref_sound, k, pic)
        if snd is None or corr < 0.8 or second > corr - 0.02:
            print(f"{what}: picture at {pic - lo:6.3f} s, sound not found "
                  f"(correlation {corr:.2f}, next best {second:.2f})")
            continue
        offset = snd - pic - bias
        offsets.append(offset)
        print(f"{what}: picture at {pic - lo:6.3f} s (+-{1000 * within:.0f} ms, fit {fit:.2f}), "
              f"sound {1000 * (snd - pic):5.1f} ms later (correlation {corr:.2f}, next best "
              f"{second:.2f}): offset {1000 * offset:+6.1f} ms")
    if not offsets:
        sys.exit("av_offset: no event measured")
    spread = statistics.pstdev(offsets) if len(offsets) > 1 else 0.0
    print(f"sound after picture, less the bias: mean {1000 * statistics.mean(offsets):+.1f} ms, "
          f"spread (sd) {1000 * spread:.1f} ms, median "
          f"{1000 * statistics.median(offsets):+.1f} ms, "
          f"range {1000 * min(offsets):+.1f} to {1000 * max(offsets):+.1f} ms, "
          f"{len(offsets)} of {len(events)} events")


def main():
    sys.stdout.reconfigure(line_buffering=True)
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    f = sub.add_parser("flash")
    f.add_argument("--count", type=int, default=5)
    f.add_argument("--sink", default="auto_null")
    f.add_argument("--latency-msec", type=int, default=60)
    a = sub.add_parser("analyse")
    a.add_argument("--ref", required=True)
    a.add_argument("--capture", required=True)
    a.add_argument("--flashes", required=True)
    a.add_argument("--from", dest="from_", type=float, metavar="T")
    a.add_argument("--to", type=float, metavar="T")
    a.add_argument("--events")
    a.add_argument("--max-events", type=int, default=10)
    args = parser.parse_args()
    if args.command == "flash":
        flash_main(args)
    else:
        analyse_main(args)


if __name__ == "__main__":
    main()
