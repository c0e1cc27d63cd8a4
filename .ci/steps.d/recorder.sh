#!/usr/bin/env bash
# Records the whole show headless on the virtual clock, then checks that ffprobe and ffmpeg read
# the file through without a warning and count the frames the report gave.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
MODE13_HEADLESS=1 MODE13_CLOCK=virtual timeout 1800 "$root/build/mode13" /REC SHOW.AVI /FAST | tee report.txt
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
echo "recording of the show: $frames frames, read back without warnings"
