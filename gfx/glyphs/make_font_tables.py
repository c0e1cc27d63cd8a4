#!/usr/bin/env python3
"""make_font_tables.py -- turns the glyph text art of gfx/glyphs/ into gfx/font_tables.cpp and
platform/model/rom_font_8x8.inc (the modelled BIOS ROM's character table).

Run after editing a .txt file:  python3 gfx/glyphs/make_font_tables.py [--out FOLDER]
(the output goes to gfx/ and platform/model/ unless --out names one folder for both, as the CI check
does).

Text art format (one file per glyph set):
  // comment
  glyph HH [name]         followed by the glyph's rows ('#' set, '.' clear), 8 or 16 rows
  mark NAME ROW           followed by the rows of an accent, placed from row ROW down
  compose HH BASE MARK [drop=R] [shift=N]
                          glyph HH = glyph BASE with row R removed (rows above move down one)
                          or moved down N rows, then the mark ORed in
  copy HH SRC             glyph HH = glyph SRC
  from8 HH-HH MAP         (8x16 files) glyphs taken from the 8x8 set, rows spread by MAP:
                          'box' keeps the line rows in the middle, 'tall' stretches a shape,
                          'tile' repeats the 8 rows twice
Codes are two hex digits. A code not defined stays blank.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GLYPHS = os.path.join(ROOT, "gfx", "glyphs")

# Row maps from the 8x8 set to 16 rows: index = 16-row, value = 8x8 row (-1 blank).
ROW_MAPS = {
    # box drawing: horizontal lines of rows 2, 3, 4 land on rows 6, 7, 8; the rest repeats
    "box": [0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 6, 6, 7, 7],
    # symbols: a 7-row shape stretched over rows 1..13
    "tall": [-1, 0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 6, 7, -1, -1],
    "tile": [i % 8 for i in range(16)],
    "half": [i // 2 for i in range(16)],
}


def parse(path, width, height):
    glyphs = {}
    marks = {}
    from8 = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0

    def rows_after(start, count=None):
        rows = []
        j = start
        while j < len(lines):
            t = lines[j].strip()
            if not t or any(ch not in ".#" for ch in t):
                break
            if len(t) != width:
                sys.exit(f"{path}:{j + 1}: row of {len(t)} pixels, expected {width}")
            rows.append(int(t.replace("#", "1").replace(".", "0"), 2))
            j += 1
            if count is not None and len(rows) == count:
                break
        return rows, j

    while i < len(lines):
        t = lines[i].strip()
        if not t or t.startswith("//"):
            i += 1
            continue
        words = t.split()
        if words[0] == "glyph":
            code = int(words[1], 16)
            rows, i = rows_after(i + 1, height)
            if len(rows) != height:
                sys.exit(f"{path}:{i + 1}: glyph {words[1]} has {len(rows)} rows")
            if code in glyphs:
                sys.exit(f"{path}:{i + 1}: glyph {words[1]} defined twice")
            glyphs[code] = rows
        elif words[0] == "mark":
            rows, i = rows_after(i + 1)
            marks[words[1]] = (int(words[2]), rows)
        elif words[0] == "compose":
            code, base, mark = int(words[1], 16), int(words[2], 16), words[3]
            opts = dict(w.split("=") for w in words[4:])
            if base not in glyphs:
                sys.exit(f"{path}:{i + 1}: base {words[2]} not defined yet")
            rows = list(glyphs[base])
            if "drop" in opts:
                r = int(opts["drop"])
                rows = [0] + rows[:r] + rows[r + 1:]
            if "shift" in opts:
                n = int(opts["shift"])
                rows = [0] * n + rows[: height - n]
            at, mrows = marks[mark]
            for k, m in enumerate(mrows):
                rows[at + k] |= m
            if code in glyphs:
                sys.exit(f"{path}:{i + 1}: glyph {words[1]} defined twice")
            glyphs[code] = rows
            i += 1
        elif words[0] == "copy":
            glyphs[int(words[1], 16)] = list(glyphs[int(words[2], 16)])
            i += 1
        elif words[0] == "from8":
            lo, hi = (int(x, 16) for x in words[1].split("-"))
            from8.append((lo, hi, words[2]))
            i += 1
        else:
            sys.exit(f"{path}:{i + 1}: cannot read '{t}'")
    return glyphs, from8


def full_set(glyphs, height):
    return [glyphs.get(c, [0] * height) for c in range(256)]


def spread(rows8, name):
    return [rows8[s] if s >= 0 else 0 for s in ROW_MAPS[name]]


def widen(row8):
    """Doubles each pixel of an 8-pixel row into a 16-pixel row (box drawing and blocks)."""
    out = 0
    for j in range(8):
        if row8 & (0x80 >> j):
            out |= 0xC000 >> (2 * j)
    return out


# Bold columns: an 8-pixel column becomes 2 or 1 pixels, so that the two-pixel stems of the
# 8x16 shapes (columns 0-1 and 5-6) become four pixels wide with four between them, starting
# at column 2 as the bold 'A' does.
BOLD_WIDTHS = [2, 2, 1, 2, 1, 2, 2, 2]


def embolden(row8):
    out = 0
    x = 2
    for j in range(8):
        for _ in range(BOLD_WIDTHS[j]):
            if row8 & (0x80 >> j) and x < 16:
                out |= 0x8000 >> x
            x += 1
    return out


def heighten(rows):
    """Bodies of rows 2..11 become rows 2..12: one row of a vertical run is repeated, as near
    the middle of the glyph as possible."""
    for r in (6, 7, 5, 8, 4, 9, 3, 10):
        if rows[r] and rows[r] == rows[r - 1]:
            break
    else:
        r = 6
    return rows[:r] + [rows[r]] + rows[r:15]


def credits_row(row8, code, r):
    """Hand-lettered look: each glyph gets its own width (pixel j of the 8x16 row starts at
    j * 4/3, 3/2 or 5/3) and lean; two-pixel stems stay two pixels thin."""
    h = (code * 2654435761) & 0xFFFFFFFF
    num, den = [(4, 3), (3, 2), (5, 3)][(h >> 9) % 3]
    pos = [(num * j) // den for j in range(9)]
    out = 0
    j = 0
    while j < 8:
        if not row8 & (0x80 >> j):
            j += 1
            continue
        k = j
        while k + 1 < 8 and row8 & (0x80 >> (k + 1)):
            k += 1
        start = pos[j]
        end = start + 1 if k - j == 1 else max(start, pos[k + 1] - 1)
        for x in range(start, end + 1):
            out |= 0x8000 >> x
        j = k + 1
    lean = (h >> 7) & 1  # one pixel further right above the middle
    shift = 2 + (lean if r < 7 else 0)
    return (out >> shift) & 0xFFFF


def main():
    out_dir = os.path.join(ROOT, "gfx")
    rom_dir = os.path.join(ROOT, "platform", "model")
    if len(sys.argv) == 3 and sys.argv[1] == "--out":
        out_dir = rom_dir = sys.argv[2]
    elif len(sys.argv) != 1:
        sys.exit("usage: make_font_tables.py [--out FOLDER]")
    g8, _ = parse(os.path.join(GLYPHS, "cp850_8x8.txt"), 8, 8)
    set8 = full_set(g8, 8)

    g16, from8 = parse(os.path.join(GLYPHS, "cp850_8x16.txt"), 8, 16)
    for lo, hi, name in from8:
        for c in range(lo, hi + 1):
            if c not in g16:
                g16[c] = spread(set8[c], name)
    set16 = full_set(g16, 16)

    # Bold 16x16: code page 437 shapes. Codes that page 437 shares with page 850 come from the
    # 8x16 set, the others from cp437_8x8.txt (spread to 16 rows), made bold by embolden() and
    # one row taller by heighten(); box drawing and blocks are simply doubled in width. Glyphs
    # drawn directly at 16x16 in bold_16x16.txt take precedence.
    g437, _ = parse(os.path.join(GLYPHS, "cp437_8x8.txt"), 8, 8)
    gbold, _ = parse(os.path.join(GLYPHS, "bold_16x16.txt"), 16, 16)
    set16x16 = []
    for c in range(256):
        if c in gbold:
            set16x16.append(gbold[c])
            continue
        if 0xB0 <= c <= 0xDF:  # box drawing and blocks reach the cell edges
            rows = spread(g437[c], "box") if c in g437 else set16[c]
            set16x16.append([widen(r) for r in rows])
            continue
        rows = spread(g437[c], "tall") if c in g437 else set16[c]
        if rows[0] or rows[15] or any(r & 1 for r in rows):  # fills the whole cell
            set16x16.append([widen(r) for r in rows])
        else:
            set16x16.append([embolden(r) for r in heighten(rows)])

    # Credits: Latin-1. Each printable code takes the 8x16 glyph of the same character in page
    # 850 through the hand-lettered transform; credits_16x16.txt overrides; the codes without a
    # Latin-1 character show a hollow box.
    gcred, _ = parse(os.path.join(GLYPHS, "credits_16x16.txt"), 16, 16)
    box = [0x0000, 0x03E0] + [0x0220] * 9 + [0x03E0] + [0x0000] * 4
    setcred = []
    for c in range(256):
        if c < 0x20 or 0x7F <= c <= 0x9F or c == 0xAD:
            setcred.append(box)
        elif c in gcred:
            setcred.append(gcred[c])
        elif c in (0x20, 0xA0):
            setcred.append([0] * 16)
        else:
            cp = bytes([c]).decode("latin-1").encode("cp850")[0]
            setcred.append([credits_row(r, c, i) for i, r in enumerate(set16[cp])])

    out = []
    out.append("// font_tables.cpp -- the built-in glyph bitmaps.")
    out.append("// Generated by gfx/glyphs/make_font_tables.py from the text art in gfx/glyphs/;")
    out.append("// edit the .txt files and run the script rather than editing this file.")
    out.append('#include "gfx/font_tables.h"')
    out.append("")
    out.append("// clang-format off")

    def table(decl, glyph_rows, fmt):
        out.append(decl + " = {")
        for c, rows in enumerate(glyph_rows):
            out.append("    {" + ", ".join(fmt % r for r in rows) + "}, // %02X" % c)
        out.append("};")
        out.append("")

    table("const uint8_t FONT_8X8_GLYPHS[256][8]", set8, "0x%02X")
    table("const uint8_t FONT_8X16_GLYPHS[256][16]", set16, "0x%02X")
    table("const uint16_t FONT_16X16_GLYPHS[256][16]", set16x16, "0x%04X")
    table("const uint16_t FONT_CREDITS_GLYPHS[256][16]", setcred, "0x%04X")
    out.append("// clang-format on")
    open(os.path.join(out_dir, "font_tables.cpp"), "w").write("\n".join(out) + "\n")

    inc = ["// rom_font_8x8.inc -- codes 0..127 of the 8x8 set as the BIOS ROM holds them at",
           "// 0xFFA6E: 1024 bytes, 8 per code, top row first. Generated by",
           "// gfx/glyphs/make_font_tables.py; include it inside an array initializer."]
    for c in range(128):
        inc.append(", ".join("0x%02X" % r for r in set8[c]) + ",")
    open(os.path.join(rom_dir, "rom_font_8x8.inc"), "w").write("\n".join(inc) + "\n")


if __name__ == "__main__":
    main()
