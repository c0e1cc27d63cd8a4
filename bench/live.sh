#!/usr/bin/env bash
# live.sh -- measures the live show: CPU per process and per thread, the tick's lock, the sound's
# underruns and gaps, and the time to the first frame on screen.
#
#   bench/live.sh [EXE] [SECONDS] [STARTS]
#
# EXE defaults to build/mode13 (media beside it). Each run plays the show live for SECONDS (20):
# once headless (SDL's dummy audio driver, no display) and once in a window under a private Xvfb
# with a private PulseAudio null sink, whose monitor is recorded and searched for gaps of silence
# where a recording of the same stretch has sound. STARTS (10) further short headless starts count
# how often the tick locks. BUSY=N (default 0) keeps N busy processes running meanwhile;
# RUNS=headless or RUNS=window runs only one of the two.
set -euo pipefail

exe="${1:-build/mode13}"
seconds="${2:-20}"
starts="${3:-10}"
busy="${BUSY:-0}"
runs="${RUNS:-headless window}"
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
work="$(mktemp -d /tmp/mode13-live.XXXXXX)"
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

# The reference: the same stretch recorded frame-exactly, its sound as raw 16-bit mono.
(cd "$work" && MODE13_HEADLESS=1 MODE13_CLOCK=virtual MODE13_STATS= "$exe" /REC ref.avi \
    /TIME "$((seconds + 5))" /FAST >/dev/null)
ffmpeg -v error -i "$work/ref.avi" -f s16le -ac 1 -ar 22050 "$work/ref.raw"

# One live run: $1 = label; the environment is set by the caller. Prints the figures.
measure() {
    local label="$1" capture="${2:-}"
    python3 - "$exe" "$seconds" "$work" "$label" "$capture" <<'EOF'
import os, signal, subprocess, sys, time, array

exe, seconds, work, label, capture = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
stats = os.path.join(work, label + ".stats")
env = dict(os.environ, MODE13_STATS=stats)
hz = os.sysconf("SC_CLK_TCK")

def cpu_of(stat_path):
    with open(stat_path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, (int(fields[11]) + int(fields[12])) / hz  # utime + stime

launch = time.time_ns()
proc = subprocess.Popen([exe], env=env, cwd=work, stdout=subprocess.DEVNULL)
time.sleep(seconds)
elapsed = (time.time_ns() - launch) / 1e9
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
if s.get("audio_queued"):
    print(f"audio queue at the end: {s['audio_queued']} frames, device rate "
          f"trimmed by {s.get('audio_trim_ppm', 0)} ppm")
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

for run in $runs; do
    case "$run" in
    headless)
        (
            unset DISPLAY WAYLAND_DISPLAY MODE13_HEADLESS
            export SDL_AUDIODRIVER=dummy
            measure headless
        )
        ;;
    window)
        disp=":$((90 + RANDOM % 400))"
        Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
        pids+=($!)
        mkdir -p "$work/pulse"
        XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no \
            --exit-idle-time=-1 --use-pid-file=no \
            -L "module-native-protocol-unix socket=$work/pulse/native" \
            -L "module-null-sink sink_name=auto_null" >/dev/null 2>&1 &
        pids+=($!)
        export PULSE_SERVER="unix:$work/pulse/native"
        for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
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
        ;;
    esac
done

if [ "$starts" -gt 0 ]; then
    locked=0 early=0
    for i in $(seq 1 "$starts"); do
        # --foreground: the show gets one SIGTERM (a second one kills it before it writes its
        # statistics), not a second one through timeout's process group.
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy MODE13_STATS="$work/start.stats" \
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
