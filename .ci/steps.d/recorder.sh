#!/usr/bin/env bash
# recorder.sh -- the show is a fixed point: built with SOURCE_DATE_EPOCH=1765800000 (the closing
# credits' stamp "15/12/2025 - 12:00"), the whole show recorded with /REC /FAST, and the same from
# scene 10, give exactly these bytes. Then ffprobe and ffmpeg read the whole show's file through
# without a warning and count the frames the report gave.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build="${BUILD:-build-test}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The stamp is compiled into one file: rebuild it with the reference date (and again with the
# real one by the next build that follows).
touch core/build_stamp.cpp
SOURCE_DATE_EPOCH=1765800000 cmake --build "$build" --target mode13 media >/dev/null
touch core/build_stamp.cpp
cd "$out"
MODE13_HEADLESS=1 timeout 1800 "$root/$build/mode13" /REC SHOW.AVI /FAST | tee report.txt
MODE13_HEADLESS=1 timeout 1800 "$root/$build/mode13" /REC SCENE10.AVI /FAST /SCENE 10 >/dev/null
cd "$root"
(cd "$out" && md5sum SHOW.AVI SCENE10.AVI) | tee "$out/sums.txt"
grep -q '^26352eb24c077741a708d5a9d1ca934d  SHOW.AVI$' "$out/sums.txt" ||
    { echo "the whole show's recording is not the reference file"; exit 1; }
grep -q '^4767a0c484c714ab4befebe414f6aae5  SCENE10.AVI$' "$out/sums.txt" ||
    { echo "the recording from scene 10 is not the reference file"; exit 1; }
cd "$out"
grep -q '^Enregistrement SHOW.AVI : termine$' report.txt
frames=$(sed -n 's/^\([0-9]*\) images, .*/\1/p' report.txt)
# ffmpeg says "Guessed Channel Layout" of every mono PCM stream without a channel mask.
warnings=$( { ffprobe -v warning -show_streams -count_frames SHOW.AVI >/dev/null; \
              ffmpeg -nostdin -v warning -i SHOW.AVI -f null -; } 2>&1 | grep -v 'Guessed Channel Layout' || true)
if [ -n "$warnings" ]; then
    echo "ffprobe/ffmpeg warnings on the recording:"
    echo "$warnings"
    exit 1
fi
counted=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 SHOW.AVI)
if [ "$counted" != "$frames" ]; then
    echo "ffprobe counts $counted video frames, the report $frames"
    exit 1
fi
echo "recording of the show: the reference bytes, $frames frames, read back without warnings"
