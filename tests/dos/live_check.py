#!/usr/bin/python3
"""live_check.py -- the live show on DOSBox's PC, checked against the native recording.

    live_check.py DOS_DIR NATIVE_EXE [--seconds 40] [--scene 2] [--cycles "fixed 800000"] [--keep]

DOS_DIR holds the release (mode13-dos.zip) and RTTEST.EXE (build-dos); NATIVE_EXE is the native
program. The check:

1. unpacks the release as a user would and mounts it as C: in DOSBox, which runs in a window on
   a private Xvfb with a private PulseAudio server and null sink: its autoexec writes DOSBox's
   8x8 character table (RTTEST ROMFONT), runs "MODE13 /SCENE n" with MODE13_STATS set (the
   show's own count: tick, late interrupts, DOS's clock, card blocks, idle method), then lists
   the keys left in DOS's buffer (RTTEST KEYS) and writes a marker file;
2. once the show plays, starts DOSBox's own captures with its keys (xdotool): Ctrl+Alt+F5 video,
   Ctrl+F6 sound; types a few keys halfway; after SECONDS stops the captures, presses Esc, waits
   for the marker and takes a screenshot (Ctrl+F5) of the screen DOSBox shows then;
3. records the same stretch natively and frame-exactly (/REC /FAST /SCENE n) on DOSBox's
   character table and the release's media: the reference;
4. compares: every captured picture must be a frame of the reference, in order, one tick a
   retrace (no tick of the show skipped, none shown twice); the captured sound, taken to
   22050 Hz mono, followed through the reference (see judge_sound), must correlate with it (the
   figure is printed) with no gap of silence over 3 ms where the reference has sound; the tick
   must be locked to the retrace and keep time with DOS's clock, the show must have idled with
   HLT; Esc must end the show within a second, with text mode back and no typed key left for
   DOS; DOSBox's log must hold no unhandled DSP, mixer or DMA command.

Prints one line per figure and "dos live: passed" or the faults, exit 0 or 1. Needs Xvfb,
pulseaudio, xdotool, xdpyinfo, ffmpeg, unzip, dosbox and Debian's python3 with numpy.
"""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

FRAME = 320 * 200 * 3
RATE = 22050
# The correlation that the capture must reach with the recording followed in half seconds: a
# wrong rate, width or sign, or a stuttering ring, stays far below it (see judge_sound).
SOUND_MATCH = 0.6
# DOSBox may drop a picture as its video capture starts or stops: a skip within this many
# captured pictures of either end is told but not a fault.
EDGE = 5


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def frame_hashes(avi):
    """The MD5 of every picture of a video file, as 320x200 RGB."""
    proc = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-map", "0:v",
                             "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            stdout=subprocess.PIPE)
    hashes = []
    while True:
        data = proc.stdout.read(FRAME)
        if len(data) < FRAME:
            break
        hashes.append(hashlib.md5(data).digest())
    proc.wait()
    return hashes


def sound_of(path):
    """The sound of a file as 22050 Hz mono samples (float)."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a",
                          "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw[:len(raw) // 2 * 2], dtype="<i2").astype(np.float64)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def align_pictures(captured, reference):
    """Follows the captured pictures through the reference: returns (start tick, matched, not
    found, skipped ticks, repeated pictures), where a picture that the reference holds for
    several ticks may stand for any of them."""
    where = {}
    for tick, h in enumerate(reference):
        where.setdefault(h, []).append(tick)
    # The reference's runs of equal pictures: a tick's run start and end.
    run_end = [0] * len(reference)
    for tick in range(len(reference) - 1, -1, -1):
        same_next = tick + 1 < len(reference) and reference[tick + 1] == reference[tick]
        run_end[tick] = run_end[tick + 1] if same_next else tick
    tick = None
    start = None
    matched = missing = skipped = repeated = 0
    skips = []  # the reference's ticks where a skip began
    for i, h in enumerate(captured):
        ticks = where.get(h)
        if not ticks:
            if not missing:
                skips.append(f"(first picture not in it near {tick})")
            missing += 1
            if tick is not None:
                tick += 1
            continue
        if tick is None:
            # The first picture that only one run of the reference holds fixes the start; those
            # before it (a still picture) need only be in the reference.
            if run_end[ticks[0]] - ticks[0] + 1 == len(ticks):
                start = tick = ticks[0]
            matched += 1
            continue
        want = tick + 1
        if want < len(reference) and reference[want] == h:
            tick = want
        elif reference[tick] == h and run_end[tick] == tick:
            repeated += 1  # the same tick shown at two retraces
        elif reference[tick] == h:
            tick = want  # inside a run of equal pictures
        else:
            later = [t for t in ticks if t > tick]
            if not later:
                missing += 1
                tick += 1
                continue
            if EDGE <= i < len(captured) - EDGE:
                skipped += later[0] - want
                skips.append(want)
            else:
                skips.append(f"({want}, at the capture's edge)")
            tick = later[0]
        matched += 1
    return start, matched, missing, skipped, repeated, skips


def xcorr_lag(a, b, lo, hi):
    """The lag d in [lo, hi] at which b[i + d] best matches a[i] (cross-correlation by FFT)."""
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    c = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lags = np.arange(lo, hi + 1)
    return int(lags[np.argmax(c[lags % n])])


def pearson(x, y):
    x = x - x.mean()
    y = y - y.mean()
    d = np.sqrt((x * x).sum() * (y * y).sum())
    return float((x * y).sum() / d) if d > 0 else -2.0


def window_match(seg, c):
    """The offset k (0 .. len(seg) - len(c)) at which seg[k:k + len(c)] best matches c, by
    normalised cross-correlation."""
    w = len(c)
    n = 1 << int(np.ceil(np.log2(len(seg) + w)))
    score = np.fft.irfft(np.fft.rfft(seg, n) * np.conj(np.fft.rfft(c, n)), n)[:len(seg) - w + 1]
    energy = np.concatenate(([0.0], np.cumsum(seg * seg)))
    norm = np.sqrt(np.maximum(energy[w:] - energy[:-w], 1e-9))
    return int(np.argmax(score / norm))


def judge_sound(ref, cap, seconds, guess, window=RATE // 2, reach=int(0.3 * RATE)):
    """The captured sound against the recording's, from about sample `guess` of the recording.

    A live run cannot give the recording's samples in the recording's places: its sounds start
    at their ticks, mixed TARGET_LEAD ahead of a card playing 22050 frames a second while the
    ticks come at the display's 70.09 Hz (the recording puts 315 frames in each tick), and the
    music starts with the first frame after a scene's setup, which takes the setup's real time in
    a live run and one tick in a recording. So the capture is followed through the recording in
    windows (half a second), each placed where it matches best within `reach` (0.3 s) of where
    the last one was; the figure is the correlation of the capture with the recording so placed.
    Also the correlation at the one best overall alignment, and the gaps: 3 ms or more of
    silence in the capture where the recording, so placed, has sound (RMS over 256)."""
    n = min(int(seconds * RATE), len(cap))
    lo = max(0, guess - 3 * RATE)
    seg = ref[lo:guess + n + 3 * RATE]
    start = lo - xcorr_lag(seg, cap[:n], -len(seg) + 1, 0)  # cap[j] ~ ref[start + j]
    n = min(n, len(ref) - start)
    c = cap[:n]
    plain = pearson(ref[start:start + n], c)
    placed = np.zeros(n)
    at = start
    offsets = []
    for i in range(0, n - window + 1, window):
        base = max(0, at + i - reach)
        part = ref[base:at + i + window + reach]
        if len(part) < window:
            break
        k = window_match(part, c[i:i + window])
        placed[i:i + window] = part[k:k + window]
        at = base + k - i
        offsets.append(at - start)
    m = len(offsets) * window
    r = pearson(placed[:m], c[:m])
    quiet = np.abs(c[:m]) <= 2
    edges = np.flatnonzero(np.diff(np.concatenate(([0], quiet.astype(np.int8), [0]))))
    gaps = [(int(i), int(j - i)) for i, j in zip(edges[0::2], edges[1::2])
            if j - i >= int(0.003 * RATE) and np.sqrt(np.mean(placed[i:j] ** 2)) > 256]
    return {"start": start, "plain": plain, "r": r, "gaps": gaps, "seconds": m / RATE,
            "offsets_ms": [o * 1000 / RATE for o in offsets]}


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("no free X display number")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dos_dir")
    ap.add_argument("native_exe")
    ap.add_argument("--seconds", type=float, default=40)
    ap.add_argument("--scene", type=int, default=2)
    # The least fixed speed at which the whole show missed no tick (bench/dos-cycles.sh).
    ap.add_argument("--cycles", default="fixed 800000")
    ap.add_argument("--settle", type=float, default=5.0,
                    help="seconds from DOSBox's start to the captures' start")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    dos_dir = os.path.abspath(args.dos_dir)
    native = os.path.abspath(args.native_exe)
    work = tempfile.mkdtemp(prefix="mode13-doslive.")
    procs = []
    faults = []
    try:
        # 1. The release as a user unpacks it, and the runtime's test program beside the marks
        # (it writes DOSBox's 8x8 character table, which the reference is drawn with).
        cdrive = os.path.join(work, "c")
        os.makedirs(cdrive)
        run(["unzip", "-q", os.path.join(dos_dir, "mode13-dos.zip"), "-d", cdrive])
        marks = os.path.join(work, "marks")
        os.makedirs(marks)
        shutil.copy(os.path.join(dos_dir, "RTTEST.EXE"), marks)

        # 2. A private display and sound server.
        disp = f":{free_display()}"
        procs.append(subprocess.Popen(["Xvfb", disp, "-screen", "0", "1024x768x24", "-nolisten",
                                       "tcp"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        pulse_dir = os.path.join(work, "pulse")
        os.makedirs(pulse_dir)
        penv = dict(os.environ, XDG_RUNTIME_DIR=pulse_dir, HOME=work)
        procs.append(subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
             "-L", "module-null-sink sink_name=null rate=44100",
             "-L", f"module-native-protocol-unix socket={pulse_dir}/native"],
            env=penv, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulse.log"),
                                                             "w")))
        for _ in range(100):
            if subprocess.run(["xdpyinfo", "-display", disp], capture_output=True).returncode == 0 \
                    and os.path.exists(f"{pulse_dir}/native"):
                break
            time.sleep(0.1)

        # 3. DOSBox, the show and its captures.
        cap = os.path.join(work, "cap")
        os.makedirs(cap)
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(f"""[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=63
captures={cap}
[render]
frameskip=0
[cpu]
core=dynamic
cycles={args.cycles}
[sblaster]
sbtype=sb16
[autoexec]
mount c "{cdrive}"
mount d "{marks}"
d:
RTTEST ROMFONT
c:
SET MODE13_STATS=D:\\STATS.TXT
MODE13 /SCENE {args.scene}
D:\\RTTEST KEYS > D:\\KEYS.TXT
echo ended > D:\\ENDED.TXT
""")
        # DOSBox's SDL 1.2 names PulseAudio "pulse" (SDL 2's "pulseaudio" finds no device).
        denv = dict(os.environ, DISPLAY=disp, SDL_AUDIODRIVER="pulse",
                    PULSE_SERVER=f"unix:{pulse_dir}/native")
        denv.pop("SDL_VIDEODRIVER", None)
        log = open(os.path.join(work, "dosbox.log"), "w")
        dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=denv, stdout=log,
                                  stderr=subprocess.STDOUT, cwd=work)
        procs.append(dosbox)
        window = None
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=denv,
                                   capture_output=True, text=True).stdout.split()
            if found:
                window = found[0]
                break
            time.sleep(0.1)
        if window is None:
            raise SystemExit("DOSBox opened no window")

        def key(*keys):
            subprocess.run(["xdotool", "key", "--window", window, *keys], env=denv, check=True,
                           stderr=subprocess.DEVNULL)

        time.sleep(args.settle)
        key("ctrl+alt+F5")
        key("ctrl+F6")
        time.sleep(args.seconds / 2)
        # Keys other than Esc: the show's keyboard handler takes them, none reaches DOS.
        subprocess.run(["xdotool", "type", "--window", window, "--delay", "50", "dir"],
                       env=denv, check=True, stderr=subprocess.DEVNULL)
        key("Return")
        time.sleep(args.seconds / 2)
        key("ctrl+F6")
        key("ctrl+alt+F5")
        time.sleep(0.5)
        pressed = time.monotonic()
        key("Escape")
        ended = None
        while time.monotonic() - pressed < 5:
            if os.path.exists(os.path.join(marks, "ENDED.TXT")):
                ended = time.monotonic() - pressed
                break
            time.sleep(0.01)
        time.sleep(0.5)
        key("ctrl+F5")
        time.sleep(1.0)
        dosbox.terminate()
        dosbox.wait(timeout=10)
        log.close()

        # 4. The reference: the same stretch recorded frame-exactly by the native program, on
        # DOSBox's character table and the release's media.
        font = os.path.join(marks, "ROMFONT.BIN")
        if not os.path.exists(font):
            raise SystemExit("RTTEST wrote no ROMFONT.BIN in DOSBox")
        env = dict(os.environ, MODE13_HEADLESS="1", MODE13_CLOCK="virtual", MODE13_MEDIA=cdrive,
                   MODE13_ROM_FONT=font)
        env.pop("MODE13_STATS", None)
        run([native, "/REC", "ref.avi", "/FAST", "/SCENE", str(args.scene), "/TIME",
             str(int(args.seconds + args.settle + 20))], cwd=work, env=env,
            stdout=subprocess.DEVNULL)
        reference = frame_hashes(os.path.join(work, "ref.avi"))
        ref_sound = sound_of(os.path.join(work, "ref.avi"))

        # 5. The figures.
        videos = sorted(n for n in os.listdir(cap) if n.endswith(".avi"))
        sounds = sorted(n for n in os.listdir(cap) if n.endswith(".wav"))
        shots = sorted(n for n in os.listdir(cap) if n.endswith(".png"))
        if not videos or not sounds:
            raise SystemExit(f"DOSBox captured no video or no sound: {os.listdir(cap)}")
        captured = frame_hashes(os.path.join(cap, videos[0]))
        start, matched, missing, skipped, repeated, skips = align_pictures(captured, reference)
        print(f"pictures captured: {len(captured)} ({len(captured) / 70.086:.1f} s at the "
              f"retrace rate), from the reference's tick {start}: matched {matched}, not in "
              f"the reference {missing}, ticks skipped {skipped}, shown twice {repeated}")
        if skips:
            print("    skips at the reference's ticks " + " ".join(map(str, skips[:20])))
        if missing or skipped or repeated or matched < len(captured):
            faults.append("the captured pictures are not the reference's, one tick a retrace")
        if len(captured) < 0.95 * args.seconds * 70.086:
            faults.append(f"DOSBox captured {len(captured)} pictures in {args.seconds} s")
        if start is not None:
            ticks = matched + skipped - repeated
            print(f"tick rate: {ticks} ticks over {len(captured)} retraces "
                  f"({70.086 * ticks / max(1, len(captured)):.3f} Hz)")

        cap_sound = sound_of(os.path.join(cap, sounds[0]))
        guess = int((start or 0) * RATE / 70.086)  # the capture began near the tick `start`
        f = judge_sound(ref_sound, cap_sound, args.seconds, guess)
        r, gaps, offs = f["r"], f["gaps"], f["offsets_ms"]
        figure = f"{r:.4f}" if r >= -1 else "none (a silent stretch)"
        print(f"sound: {len(cap_sound) / RATE:.1f} s captured, from the recording's "
              f"{f['start'] / RATE:.3f} s ({(f['start'] - guess) / RATE * 1000:+.0f} ms from the "
              f"pictures' start); correlation with the recording over {f['seconds']:.1f} s, "
              f"followed in half seconds: {figure} (at one alignment: {f['plain']:.4f}; the "
              f"halves placed {min(offs, default=0):+.0f} .. {max(offs, default=0):+.0f} ms from "
              f"it); gaps of silence over 3 ms where the recording has sound: {len(gaps)}")
        for p, n in gaps[:10]:
            print(f"    gap of {n / RATE * 1000:.1f} ms at {p / RATE:.2f} s")
        if r < SOUND_MATCH:
            faults.append(f"the sound correlates {figure} with the recording's")
        if gaps:
            faults.append(f"{len(gaps)} gaps in the sound")

        stats = {}
        if os.path.exists(os.path.join(marks, "STATS.TXT")):
            with open(os.path.join(marks, "STATS.TXT")) as f:
                stats = {k: int(v) for k, v in (l.split() for l in f if l.strip())}
        if not stats:
            faults.append("the show wrote no measurements (MODE13_STATS)")
        else:
            dos_seconds = stats["bios_ticks"] * 65536 / 1193182
            print(f"the show's own count: tick locked {stats['tick_locked']} at "
                  f"{stats['timer_rate_mhz'] / 1000:.3f} Hz, {stats['ticks']} ticks in "
                  f"{dos_seconds:.2f} s of DOS's clock ({stats['ticks'] / max(dos_seconds, 1e-9):.3f}"
                  f" Hz), late interrupts {stats['timer_late_count']}; card blocks "
                  f"{stats['sb_blocks']} ({stats['sb_blocks'] * 2048 / 22050 / max(dos_seconds, 1e-9):.3f} of"
                  f" DOS's seconds), spurious IRQs {stats['sb_spurious_irqs']}, underruns "
                  f"{stats['driver_underruns']}; idle method {stats['idle_method']} (1: HLT)")
            # The card interrupts once a block (2048 frames): its count keeps DOS's time, less
            # the start and the end of the run, when the card does not play.
            card_share = stats["sb_blocks"] * 2048 / 22050 / max(dos_seconds, 1e-9)
            if not 0.97 <= card_share <= 1.01:
                faults.append(f"the card's interrupts counted {card_share:.3f} of the run's time")
            if stats["idle_method"] != 1:
                faults.append(f"the show waited with idle method {stats['idle_method']}, not HLT")
            if not stats["tick_locked"] or abs(stats["timer_rate_mhz"] - 70086) > 100:
                faults.append("the tick is not locked to DOSBox's retrace")
            # DOS's clock also ran before the tick was installed and after it was removed (a
            # few hundred milliseconds), and goes in steps of 55 ms.
            show_seconds = stats["ticks"] * 1000 / max(stats["timer_rate_mhz"], 1)
            if not -0.2 <= dos_seconds - show_seconds <= 0.5:
                faults.append(f"DOS's clock went {dos_seconds:.2f} s while the show counted "
                              f"{show_seconds:.2f} s")
            # An underrun while the show loads a scene, before anything plays, is not heard; one
            # that is heard leaves a gap in the captured sound, which is a fault above.
        if ended is None:
            faults.append("Esc did not end the show within 5 s")
        else:
            print(f"Esc ended the show and DOSBox went on after {ended * 1000:.0f} ms")
            if ended > 1.0:
                faults.append(f"Esc took {ended:.2f} s")
        keys_file = os.path.join(marks, "KEYS.TXT")
        keys_left = open(keys_file, errors="replace").read().splitlines() if os.path.exists(
            keys_file) else []
        if not any(line.startswith("keys: ") for line in keys_left):
            faults.append("RTTEST KEYS left no list of the keys in DOS's buffer")
        elif "keys: 0" not in keys_left:
            faults.append("keys typed during the show reached DOS's buffer: " +
                          " ".join(keys_left))
        else:
            print("keys typed during the show: none reached DOS's buffer")
        if shots:
            w, h = png_size(os.path.join(cap, shots[-1]))
            print(f"screen after the show: {w}x{h}")
            if (w, h) == (320, 200):
                faults.append("the screen after the show is still in mode 0x13")
        else:
            faults.append("no screenshot after the show")
        with open(os.path.join(work, "dosbox.log"), errors="replace") as f:
            if "running in nosound mode" in f.read():
                faults.append("DOSBox found no sound device (the PulseAudio null sink)")
        with open(os.path.join(work, "dosbox.log"), errors="replace") as f:
            bad = [l.strip() for l in f if any(w in l for w in ("Unhandled", "unhandled",
                                                                 "Illegal", "not supported",
                                                                 "Unimplemented"))]
        if bad:
            faults.append("DOSBox's log: " + "; ".join(sorted(set(bad))[:5]))
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if args.keep:
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    for f in faults:
        print(f"FAULT: {f}")
    print("dos live: " + ("passed" if not faults else "failed"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
