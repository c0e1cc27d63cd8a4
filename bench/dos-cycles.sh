#!/usr/bin/env bash
# dos-cycles.sh -- the least DOSBox speed (cycles=fixed N) at which the DOS program keeps up with
# the show: live, no tick missed over the whole show; recording (/REC, paced to real time by the
# card), the recording never falling behind the card's playing.
#
#   bench/dos-cycles.sh DOS_BUILD NATIVE_EXE [live|rec|both] [N...]
#
# Each N is one whole run, the N given run side by side (a few minutes each). A live run is
# tests/dos/live_check.py from scene 1 over the whole show: it keeps up at N when every picture
# DOSBox captured is the recording's at its tick (no tick skipped or shown twice) and the show's
# own count has no late timer interrupt. A recording run keeps up when the ticks that went by are
# no more than the frames recorded plus the start-up (its file is the same at any speed; the
# card's ring running dry, counted, is only what is heard meanwhile). The figures go to standard output, one line per run, then the least N of each kind.
set -euo pipefail
dos_build=$(realpath "$1")
native=$(realpath "$2")
what=${3:-both}
shift 3 || shift $#
cycles=("$@")
[ ${#cycles[@]} -gt 0 ] || cycles=(10000 20000 40000 80000 160000)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/mode13-cycles.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The whole show in ticks, as a recording without a time limit makes it (one pass of the order).
show_seconds=${SHOW_SECONDS:-313} # the whole show: 21894 ticks (show_ticks_from(0)) at 70 a second

live_run() { # N
    local n=$1 out="$work/live-$1.txt"
    /usr/bin/python3 "$root/tests/dos/live_check.py" "$dos_build" "$native" --scene 1 \
        --seconds "$((show_seconds - 8))" --cycles "fixed $n" >"$out" 2>&1 || true
    local pictures stats
    pictures=$(grep '^pictures captured' "$out" || echo "no pictures")
    stats=$(grep "^the show's own count" "$out" || echo "no count")
    local ok=yes
    grep -q 'ticks skipped 0, shown twice 0' <<<"$pictures" || ok=no
    grep -q 'not in the reference 0' <<<"$pictures" || ok=no
    grep -q 'late interrupts 0;' <<<"$stats" || ok=no
    echo "live cycles=fixed $n: keeps up $ok; $pictures; $stats"
}

rec_run() { # N
    local n=$1 dir="$work/rec-$1"
    mkdir -p "$dir/c"
    unzip -q "$dos_build/mode13-dos.zip" -d "$dir/c"
    cat >"$dir/dosbox.conf" <<EOF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=63
[cpu]
core=dynamic
cycles=fixed $n
[sblaster]
sbtype=sb16
[speaker]
pcspeaker=false
[autoexec]
mount c "$dir/c"
c:
SET MODE13_STATS=C:\\STATS.TXT
MODE13 /REC SHOW.AVI > REC.OUT
exit
EOF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3600 dosbox -conf "$dir/dosbox.conf" \
        -noconsole >"$dir/dosbox.log" 2>&1 || true
    local s="$dir/c/STATS.TXT"
    if [ ! -f "$s" ]; then
        echo "rec cycles=fixed $n: no measurements"
        return
    fi
    local ticks frames under
    ticks=$(tr -d "\r" <"$s" | awk '$1 == "ticks" {print $2}')
    frames=$(tr -d "\r" <"$s" | awk '$1 == "recorded_frames" {print $2}')
    under=$(tr -d "\r" <"$s" | awk '$1 == "driver_underruns" {print $2}')
    local behind=$((ticks - frames)) ok=yes
    [ "$behind" -le 140 ] || ok=no # two seconds of start-up and end
    echo "rec cycles=fixed $n: keeps up $ok; $frames frames recorded, $ticks ticks went by" \
        "($behind more), card ring underruns $under; $(tr -d '\r' <"$dir/c/REC.OUT" | tail -n 1)"
    rm -f "$dir/c/SHOW.AVI"
}

pids=()
for n in "${cycles[@]}"; do
    if [ "$what" = live ] || [ "$what" = both ]; then
        live_run "$n" >"$work/result-live-$n" &
        pids+=($!)
        sleep 3 # each live check takes its own display number
    fi
    if [ "$what" = rec ] || [ "$what" = both ]; then
        rec_run "$n" >"$work/result-rec-$n" &
        pids+=($!)
    fi
done
wait "${pids[@]}"
for kind in live rec; do
    least=""
    for n in "${cycles[@]}"; do
        f="$work/result-$kind-$n"
        [ -f "$f" ] || continue
        cat "$f"
        if [ -z "$least" ] && grep -q 'keeps up yes' "$f"; then least=$n; fi
    done
    [ "$what" = both ] || [ "$what" = "$kind" ] || continue
    echo "$kind: least cycles=fixed that keeps up: ${least:-none of ${cycles[*]}}"
done
