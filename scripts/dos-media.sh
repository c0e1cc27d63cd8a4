#!/usr/bin/env bash
# dos-media.sh -- the show's media in DOS layout: AUDIOS\, IMAGES\ and FONT2\ with 8.3 names in
# upper case, made by the native mkmedia. Usage: scripts/dos-media.sh MKMEDIA OUT_DIR
set -euo pipefail
mkmedia=$(realpath "$1")
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$mkmedia" "$tmp" >/dev/null
for d in audios images font2; do
    up=${d^^}
    rm -rf "${out:?}/$up"
    mkdir -p "$out/$up"
    for f in "$tmp/$d"/*; do
        name=$(basename "$f")
        base=${name%.*}
        ext=${name##*.}
        if [ ${#base} -gt 8 ] || [ ${#ext} -gt 3 ] || [ "$base" = "$name" ]; then
            echo "dos-media.sh: $d/$name is not an 8.3 name" >&2
            exit 1
        fi
        cp "$f" "$out/$up/${name^^}"
    done
done
