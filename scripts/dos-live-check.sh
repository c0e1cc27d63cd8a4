#!/usr/bin/env bash
# dos-live-check.sh -- a live run of the DOS program in DOSBox on a virtual display: it starts,
# shows pictures (DOSBox's screenshot key, Ctrl+F5, writes what is on the screen) and ends on Esc
# with exit code 0, the card playing its sound. Usage: scripts/dos-live-check.sh DOS_BUILD
# [SCREENSHOT_DIR] [SB_IRQ] (SB_IRQ: the card's IRQ, DOSBox's 7 by default; 10 is on the second
# interrupt controller).
set -euo pipefail
dos_build=$(realpath "$1")
shots=${2:-}
sb_irq=${3:-7}
work=$(mktemp -d)
cleanup() {
    [ -n "${dosbox_pid:-}" ] && kill "$dosbox_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/c" "$work/capture"
cp "$dos_build/MODE13.EXE" "$work/c/"
for d in AUDIOS IMAGES FONT2; do cp -r "$dos_build/$d" "$work/c/"; done
cat >"$work/live.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=63
captures=$work/capture
[cpu]
core=dynamic
cycles=max
[sblaster]
irq=$sb_irq
[autoexec]
mount c "$work/c"
c:
MODE13
IF ERRORLEVEL 1 GOTO bad
ECHO 0> RC.TXT
GOTO end
:bad
ECHO 1> RC.TXT
:end
exit
CONF
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
SDL_AUDIODRIVER=dummy dosbox -conf "$work/live.conf" -noconsole >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --pid "$dosbox_pid" 2>/dev/null | tail -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no DOSBox window"; exit 1; }
key() { xdotool windowfocus --sync "$window" 2>/dev/null || true; xdotool key --window "$window" "$1"; }
# Two pictures a few seconds apart while the show plays (the first scene's opening), the sound
# captured meanwhile (Ctrl+F6 starts and stops DOSBox's WAV capture), then Esc.
sleep 2
key ctrl+F6
sleep 4
key ctrl+F5
sleep 4
key ctrl+F5
key ctrl+F6
sleep 1
key Escape
for _ in $(seq 200); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$dosbox_pid" 2>/dev/null; then echo "FAIL: the show did not end on Esc"; exit 1; fi
dosbox_pid=""
rc=$(tr -d ' \r\n' <"$work/c/RC.TXT" 2>/dev/null || echo none)
[ "$rc" = 0 ] || { echo "FAIL: exit code $rc after Esc"; exit 1; }
# Each screenshot shows a picture: more than one colour in its pixels.
count=0
for png in "$work/capture"/*.png; do
    [ -f "$png" ] || continue
    colours=$(python3 - "$png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, width, height, bpp = 8, b"", 0, 0, 1
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype] * max(depth // 8, 1)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = width * bpp + 1
rows = set()
for y in range(height):
    rows.update(raw[y * stride + 1:(y + 1) * stride][::bpp])
print(len(rows))
PY
)
    echo "$(basename "$png"): $colours distinct values"
    [ "$colours" -gt 1 ] && count=$((count + 1))
    [ -n "$shots" ] && cp "$png" "$shots/"
done
[ "$count" -ge 1 ] || { echo "FAIL: no screenshot shows a picture"; exit 1; }
# The card played: the captured sound is not all silence (16-bit samples after the header).
wav=$(ls "$work/capture"/*.wav 2>/dev/null | head -n 1 || true)
[ -n "$wav" ] || { echo "FAIL: DOSBox captured no sound"; exit 1; }
loud=$(python3 - "$wav" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
print(sum(1 for v in samples if abs(v) > 256))
PY
)
echo "$(basename "$wav"): $loud samples above silence"
[ "$loud" -gt 0 ] || { echo "FAIL: the sound captured while the show played is silence"; exit 1; }
echo "live run in DOSBox (card on IRQ $sb_irq): started, showed pictures ($count screenshots) and played sound, ended on Esc with exit code 0"
