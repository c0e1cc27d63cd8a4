#!/usr/bin/env bash
# test-dos.sh -- the DOS program in DOSBox, headless, against the native program: recordings with
# the same bytes, the same text and exit codes for /?, a bad option and a missing media folder,
# and the runtime's test program (exceptions, files of several MB, the timer through DOS calls).
# Usage: scripts/test-dos.sh DOS_BUILD NATIVE_BUILD [--whole-show]
# Both builds must come from the same tree and SOURCE_DATE_EPOCH (make test-dos sees to it).
set -euo pipefail
dos_build=$(realpath "$1")
native_build=$(realpath "$2")
whole=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A DOSBox configuration whose autoexec mounts $work/c, runs the given lines and ends DOSBox
# (DOSBOX_EMS=false: without DOSBox's expanded memory; DOSBOX_TIMEOUT: seconds before a run that
# hangs is ended and fails).
dosbox_run() {
    local name=$1
    shift
    {
        cat <<EOF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=63
captures=$work/capture
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=false
[speaker]
pcspeaker=false
[dos]
xms=true
ems=${DOSBOX_EMS:-true}
[autoexec]
mount c "$work/c"
c:
EOF
        printf '%s\n' "$@"
        echo "exit"
    } >"$work/$name.conf"
    local start end
    start=$(date +%s.%N)
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "${DOSBOX_TIMEOUT:-1800}" \
        dosbox -conf "$work/$name.conf" -noconsole >"$work/$name.log" 2>&1 ||
        fail "$name: DOSBox did not end by itself (time limit)"
    end=$(date +%s.%N)
    printf '%s: %.1f s in DOSBox\n' "$name" "$(echo "$end - $start" | bc)"
}

# The exit code of the last program, written to file %1 (IF ERRORLEVEL n is "at least n").
{
    echo "@ECHO OFF"
    for n in $(seq 255 -1 0); do echo "IF ERRORLEVEL $n GOTO L$n"; done
    for n in $(seq 255 -1 0); do printf ':L%d\nECHO %d> %%1\nGOTO END\n' "$n" "$n"; done
    echo ":END"
} | sed 's/$/\r/' >"$work/RC.BAT"

mkdir -p "$work/c" "$work/capture" "$work/native"
cp "$dos_build/MODE13.EXE" "$dos_build/RTTEST.EXE" "$work/RC.BAT" "$work/c/"
for d in AUDIOS IMAGES FONT2; do cp -r "$dos_build/$d" "$work/c/"; done

# DOSBox's BIOS 8x8 character table (the show draws some text with it) is not the modelled PC's:
# the native program is given DOSBox's to compare with (MODE13_ROM_FONT).
DOSBOX_TIMEOUT=300 dosbox_run texts "RTTEST ROMFONT" \
    "MODE13 /? > HELP.OUT" "CALL RC HELP.RC" \
    "CLS" "MODE13 /TIME 12s > BAD.OUT" "CALL RC BAD.RC" "RTTEST SCREEN > BAD.SCR" \
    "MD NOMEDIA" "CD NOMEDIA" "..\\MODE13 /REC N.AVI /FAST /TIME 1 > ..\\NOMEDIA.OUT" \
    "CALL ..\\RC ..\\NOMEDIA.RC" "CD .." \
    "SET RTTEST=Value 42" "RTTEST CHECKS > CHECKS.OUT" "CALL RC CHECKS.RC" \
    "RTTEST FILES > FILES.OUT" "CALL RC FILES.RC" \
    "RTTEST DIV0 > DIV0.OUT" "CALL RC DIV0.RC" "ECHO after> AFTER.OUT" \
    "RTTEST DIV0 HOOKED > DIV0H.OUT" "CALL RC DIV0H.RC" "RTTEST SCREEN > DIV0H.SCR" \
    "RTTEST IRQ > IRQ.OUT" "CALL RC IRQ.RC"

# What the native program does with the same command lines (text without DOS's CRs).
native() { # name, arguments...
    local name=$1
    shift
    local rc=0
    (cd "$work/native" && MODE13_HEADLESS=1 MODE13_ROM_FONT="$work/c/ROMFONT.BIN" \
        "$native_build/mode13" "$@" >"$name.OUT" 2>"$name.ERR") ||
        rc=$?
    echo "$rc" >"$work/native/$name.RC"
}
native HELP /?
native BAD /TIME 12s
native SHOW /REC SHOW.AVI /FAST /TIME 30
native S9 /REC S9.AVI /FAST /SCENE 9 /TIME 20
mkdir -p "$work/native/empty"
cp "$native_build/mode13" "$work/native/empty/"
(cd "$work/native/empty" && MODE13_HEADLESS=1 MODE13_ROM_FONT="$work/c/ROMFONT.BIN" ./mode13 /REC N.AVI /FAST /TIME 1 \
    >../NOMEDIA.OUT 2>../NOMEDIA.ERR; echo $? >../NOMEDIA.RC) || true

# The 30 s recording without EMS, the others with it: raw switching under both.
DOSBOX_EMS=false dosbox_run record30 "MODE13 /REC SHOW.AVI /FAST /TIME 30 > SHOW.OUT" "CALL RC SHOW.RC"
# A partial file of an earlier run lies where scene 9's recording goes: it is left alone (DOS's
# create-new call refuses it) and the next partial name is taken.
printf 'earlier run\r\n' >"$work/c/S9.P01"
dosbox_run scene9 "MODE13 /REC S9.AVI /FAST /SCENE 9 /TIME 20 > S9.OUT" "CALL RC S9.RC"

dos_text() { tr -d '\r' <"$work/c/$1" 2>/dev/null || echo "(no $1)"; }
same_text() { # name: stdout and exit code as the native program's
    if [ "$(dos_text "$1.OUT")" != "$(cat "$work/native/$1.OUT")" ]; then
        fail "$1: the DOS program's output differs from the native one's"
        diff <(dos_text "$1.OUT") "$work/native/$1.OUT" | head -n 20 || true
    fi
    [ "$(dos_text "$1.RC" | tr -d ' ')" = "$(cat "$work/native/$1.RC")" ] ||
        fail "$1: exit code $(dos_text "$1.RC") in DOS, $(cat "$work/native/$1.RC") natively"
}
same_text HELP
same_text BAD
same_text NOMEDIA
same_text SHOW
same_text S9
# What a bad option prints on the standard error, as the console shows it (wrapped at 80 columns:
# compared without line ends and blanks).
squeeze() { tr -d ' \n'; }
grep -qF "$(head -n 1 "$work/native/BAD.ERR" | squeeze)" <(dos_text BAD.SCR | squeeze) ||
    fail "BAD: the console does not show: $(head -n 1 "$work/native/BAD.ERR")"
for f in SHOW S9; do
    if cmp -s "$work/c/$f.AVI" "$work/native/$f.AVI"; then
        echo "$f.AVI: the same $(stat -c %s "$work/c/$f.AVI") bytes as the native recording"
    else
        fail "$f.AVI differs from the native recording ($(cmp "$work/c/$f.AVI" "$work/native/$f.AVI" 2>&1 | head -n 1))"
    fi
done
[ "$(cat "$work/c/S9.P01")" = "$(printf 'earlier run\r')" ] || fail "S9.P01 of an earlier run was touched"
rm -f "$work/c/S9.P01"
[ -z "$(ls "$work/c" | grep -i '\.P[0-9][0-9]$' || true)" ] || fail "partial files left behind"

# The runtime's test program: the same checks as its native build, files and IRQs in DOS.
g++ -std=c++20 -O2 -DRTTEST_NATIVE -o "$work/rttest" "$root/tests/dos/rttest.cpp"
(cd "$work/native" && RTTEST="Value 42" "$work/rttest" CHECKS >CHECKS.OUT; echo $? >CHECKS.RC)
same_text CHECKS
for t in FILES IRQ; do
    [ "$(dos_text $t.RC | tr -d ' ')" = 0 ] || { fail "RTTEST $t"; dos_text $t.OUT; }
done
grep -q "^MODE13: exception 00 (divide error) at EIP=" <(dos_text DIV0.OUT) ||
    fail "DIV0: no exception report"
[ "$(dos_text DIV0.RC | tr -d ' ')" = 128 ] || fail "DIV0: exit code $(dos_text DIV0.RC), not 128"
grep -q "still running" <(dos_text DIV0.OUT) && fail "DIV0: the program went on after the fault"
[ "$(dos_text AFTER.OUT | tr -d ' ')" = after ] || fail "DIV0: DOS did not go on to the next command"
# A fault in graphics mode with the timer hooked: the report is on a text screen, and the timer's
# IRQ works for the next program (RTTEST IRQ ran after it), the vectors and controllers restored.
[ "$(dos_text DIV0H.RC | tr -d ' ')" = 128 ] || fail "DIV0 HOOKED: exit code $(dos_text DIV0H.RC)"
grep -q "MODE13: exception 00 (divide error)" <(dos_text DIV0H.SCR) ||
    fail "DIV0 HOOKED: the report is not on the text screen"

if [ "$whole" = --whole-show ]; then
    # The whole show: the same bytes as the native program's on DOSBox's table; on the modelled
    # PC's own table the native program gives the reference file.
    dosbox_run whole "MODE13 /REC WHOLE.AVI /FAST > WHOLE.OUT" "CALL RC WHOLE.RC"
    native WHOLE /REC WHOLE.AVI /FAST
    same_text WHOLE
    cmp -s "$work/c/WHOLE.AVI" "$work/native/WHOLE.AVI" ||
        fail "WHOLE.AVI differs from the native recording on DOSBox's character table"
    (cd "$work/native" && MODE13_HEADLESS=1 "$native_build/mode13" /REC REF.AVI /FAST >/dev/null)
    echo "WHOLE.AVI: md5 $(md5sum <"$work/c/WHOLE.AVI" | cut -d' ' -f1) in DOSBox," \
        "$(md5sum <"$work/native/REF.AVI" | cut -d' ' -f1) natively on the modelled PC's table"
fi

if [ $failed = 0 ]; then echo "DOS program in DOSBox: all checks passed"; fi
exit $failed
