#!/usr/bin/env bash
# user.sh -- what a new user does, on a Release build that also serves the benchmarks:
#  1. `make run` without a display and without the test and benchmark libraries: it configures,
#     builds only the show and its media, and records the show to <build>/DEMO.AVI;
#  2. the window that cannot open, the missing media, -h and --version say so, and make run
#     records under a display that does not answer;
#  3. `cmake --install` into a temporary prefix, and a 5 s recording made from there;
#  4. the same build with the libraries back, warnings as errors: the benchmarks and the tests'
#     support code build at -O3 (the show's objects are reused), and a benchmark prints its units.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build-release
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "user: $*" >&2; exit 1; }
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"

# 1. The run path, with the test and benchmark libraries out of sight.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=AUTO -DMODE13_WERROR=ON \
    $hidden >"$tmp/configure.txt"
grep -q "GoogleTest not found: the tests are not built" "$tmp/configure.txt" ||
    fail "configure did not leave the tests out"
# Programs of an earlier run of this step go, so that what make run builds can be seen.
rm -f "$build/DEMO.AVI"
find "$build" -maxdepth 1 -type f \( -name '*_test' -o -name '*_bench' \) -delete
env -u DISPLAY -u WAYLAND_DISPLAY MODE13_CLOCK=virtual \
    make --no-print-directory run BUILD="$build" ARGS="/TIME 5" | tee "$tmp/run.txt"
grep -q "^No display: recording the show to $build/DEMO.AVI" "$tmp/run.txt" || fail "no recording line"
grep -q "^Enregistrement $build/DEMO.AVI : termine$" "$tmp/run.txt" || fail "make run did not record"
grep -q "^350 images, 5,00 s$" "$tmp/run.txt" || fail "make run recorded the wrong length"
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$build/DEMO.AVI")
[ "$frames" = 350 ] || fail "ffprobe counts $frames frames in $build/DEMO.AVI"
built=$(find "$build" -maxdepth 1 -type f \( -name '*_test' -o -name '*_bench' \) | head -n 3)
[ -z "$built" ] || fail "make run built more than the show: $built"

# 2. A word where one is due.
set +e
DISPLAY=:987 "$build/mode13" 2>"$tmp/window.txt" </dev/null
rc=$?
set -e
[ $rc = 1 ] || fail "a live run without a window exits with $rc, not 1"
grep -q "cannot open a window" "$tmp/window.txt" || fail "no word on the window"
grep -q "/REC" "$tmp/window.txt" || fail "no /REC suggested"
grep -q "record the show instead with: $build/mode13 /REC DEMO.AVI /FAST$" "$tmp/window.txt" ||
    fail "the suggested command is not the program as it was started"
if grep -q "^ALSA lib\|XDG_RUNTIME_DIR" "$tmp/window.txt"; then
    fail "the host's libraries speak: $(cat "$tmp/window.txt")"
fi
(cd "$tmp" && MODE13_HEADLESS=1 MODE13_CLOCK=virtual MODE13_MEDIA="$tmp/nothing" \
    "$root/$build/mode13" /REC none.avi /FAST /TIME 1 >/dev/null 2>"$tmp/media.txt")
grep -q "media folders (audios, images, font2) not found in $tmp/nothing" "$tmp/media.txt" ||
    fail "no word on the missing media"
"$build/mode13" -h | grep -q MODE13_MEDIA || fail "-h prints no usage"
"$build/mode13" --version | grep -Eq '^mode13 [0-9.]+ \(build [0-9/]+ - [0-9:]+\)$' ||
    fail "--version prints no version"

# 3. Installed, the show finds its media under share/ and records from any folder.
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/mode13 share/mode13/audios share/mode13/images share/mode13/font2; do
    [ -e "$tmp/prefix/$f" ] || fail "the install has no $f"
done
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && MODE13_HEADLESS=1 MODE13_CLOCK=virtual \
    "$tmp/prefix/bin/mode13" /REC FIVE.AVI /FAST /TIME 5 >report.txt 2>stderr.txt)
grep -q "^Enregistrement FIVE.AVI : termine$" "$tmp/elsewhere/report.txt" ||
    fail "the installed show did not record"
if grep -q "not found" "$tmp/elsewhere/stderr.txt"; then
    fail "the installed show did not find its media: $(cat "$tmp/elsewhere/stderr.txt")"
fi
# The same frames and sound as the build tree's recording (the virtual clock makes both exact),
# which a show without its media would not give.
frames_of() { ffmpeg -nostdin -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#' | md5sum; }
[ "$(frames_of "$tmp/elsewhere/FIVE.AVI")" = "$(frames_of "$build/DEMO.AVI")" ] ||
    fail "the installed show recorded other frames than the build tree's"

# 2b. make run under a display that does not answer records, as without one.
rm -f "$build/DEMO.AVI"
env -u WAYLAND_DISPLAY -u MODE13_HEADLESS DISPLAY=:987 MODE13_CLOCK=virtual \
    make --no-print-directory run BUILD="$build" ARGS="/TIME 1" >"$tmp/dead.txt" 2>&1
grep -q "^No display answers at DISPLAY=:987 .*: recording the show to $build/DEMO.AVI instead" \
    "$tmp/dead.txt" || fail "make run under a dead display: $(cat "$tmp/dead.txt")"
grep -q "^70 images, 1,00 s$" "$tmp/dead.txt" || fail "make run under a dead display did not record"

# 4. The libraries back, for the benchmarks and the tests' support code at -O3.
cmake -S . -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=OFF -DMODE13_TESTS=ON >/dev/null
cmake --build "$build" --target benchmarks mode13_testsupport
"$build/recorder_bench" --benchmark_filter=KeyFrame --benchmark_min_time=0.05 | tee "$tmp/bench.txt"
grep -Eq 'fps=[0-9.]+k?( |$)' "$tmp/bench.txt" || fail "recorder_bench prints no plain fps"
if grep '^BM_' "$tmp/bench.txt" | grep -q '/s'; then fail "a figure is still printed as a rate"; fi
echo "make run recorded without the test libraries; installed show recorded from its prefix"
