#!/usr/bin/env bash
# live.sh -- measures the live show: CPU per process and per thread, the tick's lock, the sound's
# underruns and gaps, and the time to the first frame on screen.
#
#   bench/live.sh [EXE] [SECONDS] [STARTS]
#
# EXE defaults to build/mode13 (media beside it). Each run plays the show live for SECONDS (20),
# from scene SCENE (default 5: a flight whose cuts, bursts and shakes come with sounds): once
# headless (SDL's dummy audio driver, no display) and once in a window under a private Xvfb with a
# private PulseAudio null sink, whose monitor is recorded and searched for gaps of silence where a
# recording of the same stretch has sound. STARTS (10) further short headless starts count how
# often the tick locks. BUSY=N (default 0) keeps N busy processes running meanwhile;
# RUNS=headless or RUNS=window runs only one of the two. KEEP=1 keeps the work folder (the
# reference, the captures, the statistics) and prints its name.
#
# The window run also measures how long after its picture the sound is heard (AV=0 skips it): one
# ffmpeg process captures the screen (the window fills it) at FPS (100) frames a second and the
# sink's monitor, both stamped on the wall clock; bench/av_offset.py flashes the screen white and
# clicks into the sink at the same instant, five times before the show and five after, for the
# capture's own bias, then finds events of the show (ticks whose picture changes sharply as a
# sound starts) in the reference recording and, in the capture, when each picture was shown and
# when its sound was heard. It needs Python 3 with ctypes, libX11 and libpulse-simple.
#
# SEEK=1: the window run starts at the scene before SCENE and, SEEK_AFTER (3) seconds in, Page Down
# (xdotool) seeks to SCENE's start; the offset is then measured from the seek on, against the
# same reference ("live tick 0 shown at" is then the time from the key to the new scene's first
# picture). The gaps of silence are still counted from the first sound heard, before the seek: the
# seek's own silence is one of them.
set -euo pipefail

exe="${1:-build/mode13}"
seconds="${2:-20}"
starts="${3:-10}"
busy="${BUSY:-0}"
runs="${RUNS:-headless window}"
scene="${SCENE:-5}"
av="${AV:-1}"
fps="${FPS:-100}"
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
work="$(mktemp -d /tmp/mode13-live.XXXXXX)"
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

for _ in $(seq 1 "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

# The reference: the same stretch recorded frame-exactly, its sound as raw 16-bit mono.
(cd "$work" && MODE13_HEADLESS=1 MODE13_CLOCK=virtual MODE13_STATS= "$exe" /REC ref.avi \
    /TIME "$((seconds + 5))" /FAST /SCENE "$scene" >/dev/null)
ffmpeg -v error -i "$work/ref.avi" -f s16le -ac 1 -ar 22050 "$work/ref.raw"

# One live run: $1 = label; the environment is set by the caller. Prints the figures.
measure() {
    local label="$1" capture="${2:-}"
    python3 - "$exe" "$seconds" "$work" "$label" "$capture" /SCENE "$scene" <<'EOF'
import os, signal, subprocess, sys, time, array

exe, seconds, work, label, capture = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
args = sys.argv[6:]
stats = os.path.join(work, label + ".stats")
env = dict(os.environ, MODE13_STATS=stats)
hz = os.sysconf("SC_CLK_TCK")

def cpu_of(stat_path):
    with open(stat_path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, (int(fields[11]) + int(fields[12])) / hz  # utime + stime

seek = os.environ.get("SEEK") == "1" and label == "window"
if seek:
    args = ["/SCENE", str(int(args[1]) - 1)]
launch = time.time_ns()
proc = subprocess.Popen([exe] + args, env=env, cwd=work, stdout=subprocess.DEVNULL)
if seek:
    time.sleep(float(os.environ.get("SEEK_AFTER", "3")))
    window = subprocess.run(["xdotool", "search", "--sync", "--name", "^mode13"],
                            capture_output=True, text=True).stdout.split()[0]
    launch = time.time_ns()  # the span measured starts at the key
    subprocess.run(["xdotool", "key", "--window", window, "Next"])
time.sleep(seconds / 2)
if capture:
    # What the sound server holds of each stream, half-way: the show's and the click's.
    inputs = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
time.sleep(seconds / 2)
elapsed = (time.time_ns() - launch) / 1e9
with open(os.path.join(work, label + ".span"), "w") as f:
    f.write(f"{launch / 1e9:.6f} {time.time():.6f}\n")
threads = {}
try:
    _, total = cpu_of(f"/proc/{proc.pid}/stat")
    for tid in os.listdir(f"/proc/{proc.pid}/task"):
        try:
            name, t = cpu_of(f"/proc/{proc.pid}/task/{tid}/stat")
        except OSError:
            continue
        threads[name] = threads.get(name, 0.0) + t
except OSError:
    total = float("nan")
proc.send_signal(signal.SIGTERM)
try:
    proc.wait(timeout=10)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()

print(f"== {label}: {elapsed:.1f} s live")
print(f"CPU, whole process: {100 * total / elapsed:.1f}% of one core ({total:.2f} s)")
for name, t in sorted(threads.items(), key=lambda kv: -kv[1]):
    print(f"    {name:<16} {100 * t / elapsed:5.1f}%")
s = {}
if os.path.exists(stats):
    for line in open(stats):
        k, v = line.split()
        s[k] = int(v)
if not s:
    print("no statistics written (MODE13_STATS not supported by this build?)")
    sys.exit(0)
print(f"tick: {'locked' if s['tick_locked'] else 'NOT locked (fallback rate)'}, "
      f"timer_rate_mhz {s['timer_rate_mhz']}, timer_late_count {s['timer_late_count']}")
print(f"sound: driver underruns {s['driver_underruns']}, "
      f"audio callbacks that ran dry {s.get('device_dry_callbacks', 0)}")
if capture:
    for block in inputs.split("Sink Input #")[1:]:
        fields = dict(line.strip().split(": ", 1) for line in block.splitlines()
                      if ": " in line and " = " not in line)
        name = next((line.split(" = ", 1)[1].strip('"') for line in block.splitlines()
                     if "application.name = " in line), "?")
        print(f"sound server, half-way: stream of {name}: "
              f"buffer {fields.get('Buffer Latency', '?')}, sink {fields.get('Sink Latency', '?')}")
if s.get("audio_queued"):
    print(f"audio queue at the end: {s['audio_queued']} frames (target {s.get('audio_target', '?')}), "
          f"device rate trimmed by {s.get('audio_trim_ppm', 0)} ppm")
if s.get("tick_to_ear_us"):
    print(f"from a tick to the ear (the driver's lead, the queue, the device): "
          f"{s['tick_to_ear_us'] / 1000:.1f} ms on average")
def ms(k):
    return (s[k] - launch) / 1e6 if s.get(k) else float("nan")
if s.get("shown_ns"):
    print(f"first frame on screen: {ms('shown_ns'):.0f} ms after start")
    marks = [("boot_ns", "process start, libraries, main"),
             ("frontend_ns", "SDL: window and audio device"),
             ("mode13_ns", "machine up, mode 0x13 set"),
             ("sound_ns", "tick calibrated, card started"),
             ("present_ns", "first scene set up, first present"),
             ("shown_ns", "window drew it")]
    # In time order: the window may come up beside the machine rather than before it.
    prev = 0.0
    for k, what in sorted(marks, key=lambda m: ms(m[0])):
        t = ms(k)
        print(f"    {t:7.0f} ms  (+{t - prev:5.0f})  {what}")
        prev = t

if capture:
    live = array.array("h", open(capture, "rb").read())
    ref = array.array("h", open(os.path.join(work, "ref.raw"), "rb").read())
    rate = 22050
    def first_sound(a):
        for i, v in enumerate(a):
            if abs(v) > 64:
                return i
        return None
    l0, r0 = first_sound(live), first_sound(ref)
    if l0 is None or r0 is None:
        print("sound: nothing heard through the null sink's monitor")
        sys.exit(0)
    # Runs of digital silence (|s| <= 2) of 1 ms or more, after the sound began.
    gaps, run = [], 0
    for i in range(l0, len(live)):
        if abs(live[i]) <= 2:
            run += 1
        else:
            if run >= rate // 1000:
                gaps.append((i - run, run))
            run = 0
    def ref_has_sound(pos, n):
        # The recording at the same place (aligned on the first sound, +-30 ms) is never quiet.
        lo = max(0, pos - l0 + r0 - rate * 30 // 1000)
        hi = min(len(ref), pos - l0 + r0 + n + rate * 30 // 1000)
        if hi - lo < n:
            return False
        piece = rate // 200  # 5 ms windows
        for w in range(lo, hi - piece + 1, piece):
            if max(abs(v) for v in ref[w:w + piece]) <= 64:
                return False
        return True
    real = [(p, n) for p, n in gaps if ref_has_sound(p, n)]
    heard = (len(live) - l0) / rate
    print(f"sound heard through the monitor: {heard:.1f} s; gaps of silence >= 1 ms: {len(gaps)}, "
          f"of which where the recording has sound: {len(real)}")
    for p, n in real[:20]:
        print(f"    gap of {1000 * n / rate:.1f} ms at {(p - l0) / rate:.2f} s")
EOF
}

# The capture for the offset of sound after picture: one ffmpeg process, the screen (80x60 gray,
# enough to tell the show's pictures apart, cheap to keep at FPS) and the sink's monitor (22050 Hz
# mono, as the show), both on the wall clock: each frame stamped when ffmpeg got it, the sound by
# the pulse input (the wall clock less the latency the sound server reports); -copyts keeps those
# stamps in the file. Then five flashes with their clicks, before the show starts.
av_capture_start() {
    DISPLAY="$disp" ffmpeg -nostdin -hide_banner -loglevel error -y \
        -thread_queue_size 4096 -use_wallclock_as_timestamps 1 \
        -f x11grab -draw_mouse 0 -framerate "$fps" -video_size 960x720 -i "$disp+0,0" \
        -thread_queue_size 4096 \
        -f pulse -sample_rate 22050 -channels 1 -fragment_size 4410 -i auto_null.monitor \
        -copyts -map 0:v -vf "scale=80:60:flags=area,format=gray" -c:v rawvideo \
        -fps_mode passthrough -map 1:a -c:a pcm_s16le -f nut "$work/capture.nut" &
    capture=$!
    pids+=($capture)
    rm -f "$work/flash.ctl"
    mkfifo "$work/flash.ctl"
    DISPLAY="$disp" python3 "$here/av_offset.py" flash <"$work/flash.ctl" >"$work/flashes.txt" &
    pids+=($!)
    exec 7>"$work/flash.ctl"
    sleep 3 # ffmpeg's inputs open, its grabs at their pace
    av_wait_ready 1
}

# Waits until the flash tool has done its $1-th set.
av_wait_ready() {
    for _ in $(seq 300); do
        [ "$(grep -c ready "$work/flashes.txt" 2>/dev/null || true)" -ge "$1" ] && return 0
        sleep 0.1
    done
    echo "the flash tool did not answer" >&2
    return 1
}

# Five more flashes after the show, the capture's end, and the analysis.
av_capture_finish() {
    echo again >&7
    av_wait_ready 2
    exec 7>&-
    # The capture's own cost, beside the show's.
    python3 -c 'import os, sys
f = open(f"/proc/{sys.argv[1]}/stat").read().rsplit(")", 1)[1].split()
hz = os.sysconf("SC_CLK_TCK")
cpu, up = (int(f[11]) + int(f[12])) / hz, float(open("/proc/uptime").read().split()[0])
print(f"capture (ffmpeg): {100 * cpu / (up - int(f[19]) / hz):.1f}% of one core")' "$capture" ||
        true
    kill -INT "$capture"
    wait "$capture" || true
    echo "== sound after picture (window)"
    read -r from to <"$work/window.span"
    python3 "$here/av_offset.py" analyse --ref "$work/ref.avi" --capture "$work/capture.nut" \
        --flashes "$work/flashes.txt" --from "$from" --to "$to" ${EVENTS:+--events "$EVENTS"} ||
        true
}

for run in $runs; do
    case "$run" in
    headless)
        (
            unset DISPLAY WAYLAND_DISPLAY
            export SDL_AUDIODRIVER=dummy MODE13_HEADLESS=1
            measure headless
        )
        ;;
    window)
        disp=":$((90 + RANDOM % 400))"
        # The screen is the window's size (SDL centres its 960x720 window), so that capturing the
        # screen captures the window; black (-br) behind the window and between the flashes.
        Xvfb "$disp" -screen 0 960x720x24 -br -nolisten tcp >/dev/null 2>&1 &
        pids+=($!)
        mkdir -p "$work/pulse"
        # The null sink plays on the wall clock: at 50000 Hz (20 us a frame) its clock, kept in
        # whole microseconds per piece played, is exact whatever the pieces (at 44100 Hz each
        # piece loses up to 1 us, and small pieces make the sink run fast); without rewinds
        # (norewinds) its monitor gets each sample once, when the sink plays it.
        XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no \
            --exit-idle-time=-1 --use-pid-file=no \
            -L "module-native-protocol-unix socket=$work/pulse/native" \
            -L "module-null-sink sink_name=auto_null rate=50000 norewinds=1" \
            >"$work/pulse.log" 2>&1 &
        pids+=($!)
        export PULSE_SERVER="unix:$work/pulse/native"
        for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
        for _ in $(seq 50); do DISPLAY="$disp" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
        if [ "$av" = 1 ]; then
            av_capture_start
        fi
        parec -d auto_null.monitor --format=s16le --rate=22050 --channels=1 --raw \
            >"$work/monitor.raw" 2>/dev/null &
        rec=$!
        pids+=($rec)
        sleep 0.5
        (
            unset MODE13_HEADLESS WAYLAND_DISPLAY
            export DISPLAY="$disp" SDL_AUDIODRIVER=pulseaudio
            measure window "$work/monitor.raw"
        )
        kill "$rec" 2>/dev/null || true
        if [ "$av" = 1 ]; then
            av_capture_finish
        fi
        ;;
    esac
done

if [ "$starts" -gt 0 ]; then
    locked=0 early=0
    for i in $(seq 1 "$starts"); do
        # --foreground: the show gets one SIGTERM (a second one kills it before it writes its
        # statistics), not a second one through timeout's process group.
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy MODE13_HEADLESS=1 \
            MODE13_STATS="$work/start.stats" \
            timeout --foreground -s TERM -k 5 5 "$exe" >/dev/null 2>&1 || true
        if grep -q '^tick_locked 1' "$work/start.stats" 2>/dev/null; then
            locked=$((locked + 1))
        elif ! grep -q '^present_ns [1-9]' "$work/start.stats" 2>/dev/null; then
            early=$((early + 1)) # stopped before the show even started: a busy host
        fi
        rm -f "$work/start.stats"
    done
    echo "== starts: the tick locked in $locked of $starts" \
        "($early stopped after 5 s before presenting a picture)"
fi
