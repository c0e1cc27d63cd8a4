#!/usr/bin/env bash
# fonts.sh -- the committed glyph tables must be what the text art in gfx/glyphs/ generates, and
# the font sheet tool must write its four PNGs when given a folder, and only its usage without.
set -euo pipefail
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 gfx/glyphs/make_font_tables.py --out "$tmp"
for f in gfx/font_tables.cpp platform/model/rom_font_8x8.inc; do
    if ! cmp -s "$tmp/$(basename "$f")" "$f"; then
        echo "$f is out of date: run python3 gfx/glyphs/make_font_tables.py" >&2
        exit 1
    fi
done
cmake --build build-test --target fontsheet >/dev/null
# Without arguments it prints its usage and writes nothing.
mkdir "$tmp/none"
if (cd "$tmp/none" && "$root/build-test/fontsheet" 2>usage.txt); then
    echo "fontsheet without arguments did not fail" >&2
    exit 1
fi
grep -q "^usage: fontsheet OUT_DIR" "$tmp/none/usage.txt" || { echo "fontsheet printed no usage" >&2; exit 1; }
if ls "$tmp/none"/*.png >/dev/null 2>&1; then echo "fontsheet wrote PNGs unasked" >&2; exit 1; fi
build-test/fontsheet "$tmp/sheets" 2
for f in font_8x8 font_8x16 font_16x16 font_credits; do
    [ -s "$tmp/sheets/$f.png" ] || { echo "fontsheet wrote no $f.png" >&2; exit 1; }
done
echo "glyph tables up to date, font sheets written"
