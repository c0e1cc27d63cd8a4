#!/usr/bin/env bash
# media.sh -- the build makes the show's media, and the preview tool writes a PNG of every
# picture and picture font it made.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --build build-test --target media mediapreview >/dev/null
build-test/mediapreview build-test "$tmp" 2
for f in routeur mots font 16X16_F2 words; do
    [ -s "$tmp/$f.png" ] || { echo "mediapreview wrote no $f.png" >&2; exit 1; }
done
echo "media made, previews written"
