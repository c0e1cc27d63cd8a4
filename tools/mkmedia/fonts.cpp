// fonts.cpp -- the two picture fonts (font2\font.raw, 32x32 cells; font2\16X16_F2.raw, 16x16).
//
// Each glyph is a few polylines on a grid 8 units wide and 12 high, drawn with a round pen. The
// pixels hold shading levels, darkest to brightest, which the scenes spread over a colour ramp of
// their own: a dark rim, a bevel lit from the upper left, and a body brighter at the top. Codes 32
// ('space') to 91 ('['), ten cells a row in the large font and twenty in the small one; empty
// pixels hold the key colour (127 in the large font, 0 in the small one).
#include "draw.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Polylines of codes 32..91, separated by '|'; points "x,y" in grid units (decimals allowed).
const char* const GLYPHS[60] = {
    "",                                                                           // space
    "4,0 4,8 | 4,12 4,12",                                                        // !
    "2,0 2,3 | 6,0 6,3",                                                          // "
    "2.5,1 1.5,11 | 6.5,1 5.5,11 | 0,4 8,4 | 0,8 8,8",                            // #
    "8,2 6.5,1 2,1 0,3 0,4.5 2,6 6,6 8,7.5 8,9 6,11 1.5,11 0,10 | 4,-0.5 4,12.5", // $
    "8,0 0,12 | 1,1 1,1 | 7,11 7,11",                                             // %
    "8,12 2,5 2,2 3.5,0.5 5,2 5,4 0,8 0,10.5 1.5,12 5,12 8,8",                    // &
    "4,0 4,3",                                                                    // '
    "5.5,0 3.5,2 3.5,10 5.5,12",                                                  // (
    "2.5,0 4.5,2 4.5,10 2.5,12",                                                  // )
    "4,2 4,10 | 0.5,4 7.5,8 | 7.5,4 0.5,8",                                       // *
    "4,3 4,11 | 0,7 8,7",                                                         // +
    "4.5,10.5 4.5,12 3,13.5",                                                     // ,
    "1,7 7,7",                                                                    // -
    "4,12 4,12",                                                                  // .
    "8,0 0,12",                                                                   // /
    "3,0 5,0 7,2 7,10 5,12 3,12 1,10 1,2 3,0 | 5,3.5 3,8.5",                      // 0
    "1.5,2 4,0 4,12 | 1.5,12 6.5,12",                                             // 1
    "0,2 2,0 6,0 8,2 8,4.5 0,12 8,12",                                            // 2
    "0,1 2,0 6,0 8,2 8,4 6,6 3,6 | 6,6 8,8 8,10 6,12 2,12 0,11",                  // 3
    "6,12 6,0 0,8 8,8",                                                           // 4
    "8,0 1,0 0,5 6,5 8,7 8,10 6,12 2,12 0,11",                                    // 5
    "7,0 3,0 0,3 0,10 2,12 6,12 8,10 8,7 6,5 0,5",                                // 6
    "0,0 8,0 8,2 3,12",                                                           // 7
    "2,0 6,0 7.5,1.5 7.5,4 6,6 2,6 0.5,4 0.5,1.5 2,0 | 2,6 0,8 0,10 2,12 6,12 8,10 8,8 6,6", // 8
    "8,7 2,7 0,5 0,2 2,0 6,0 8,2 8,9 5,12 1,12",                                             // 9
    "4,4 4,4 | 4,11 4,11",                                                                   // :
    "4,4 4,4 | 4,10.5 4,12 3,13.5",                                                          // ;
    "7,2 1,7 7,12",                                                                          // <
    "1,5 7,5 | 1,9 7,9",                                                                     // =
    "1,2 7,7 1,12",                                                                          // >
    "0,2 2,0 6,0 8,2 8,4 4,7 4,8.5 | 4,12 4,12",                                             // ?
    "6,8 6,4 3,4 2,5 2,7 3,8 6,8 8,7 8,2 6,0 2,0 0,2 0,10 2,12 7,12",                        // @
    "0,12 0,3 3,0 5,0 8,3 8,12 | 0,7 8,7",                                                   // A
    "0,6 5,6 7,4 7,2 5,0 0,0 0,12 6,12 8,10 8,8 6,6 5,6",                                    // B
    "8,1.5 6.5,0 2,0 0,2 0,10 2,12 6.5,12 8,10.5",                                           // C
    "0,0 0,12 5,12 8,9 8,3 5,0 0,0",                                                         // D
    "8,0 0,0 0,12 8,12 | 0,6 6,6",                                                           // E
    "8,0 0,0 0,12 | 0,6 6,6",                                                                // F
    "7.5,1 6,0 2,0 0,2 0,10 2,12 6,12 8,10 8,7 4.5,7",                                       // G
    "0,0 0,12 | 8,0 8,12 | 0,6 8,6",                                                         // H
    "4,0 4,12 | 1.5,0 6.5,0 | 1.5,12 6.5,12",                                                // I
    "8,0 8,10 6,12 2,12 0,10 0,8",                                                           // J
    "0,0 0,12 | 8,0 1.5,6.5 | 3,5 8,12",                                                     // K
    "0,0 0,12 8,12",                                                                         // L
    "0,12 0,0 4,6 8,0 8,12",                                                                 // M
    "0,12 0,0 8,12 8,0",                                                                     // N
    "2,0 6,0 8,2 8,10 6,12 2,12 0,10 0,2 2,0",                                               // O
    "0,12 0,0 6,0 8,2 8,5 6,7 0,7",                                                          // P
    "2,0 6,0 8,2 8,10 6,12 2,12 0,10 0,2 2,0 | 4,7 8,12.5",                                  // Q
    "0,12 0,0 6,0 8,2 8,4.5 6,6.5 0,6.5 | 4,6.5 8,12",                                       // R
    "8,1.5 6.5,0 2,0 0,2 0,4 2,6 6,6 8,8 8,10 6,12 1.5,12 0,10.5",                           // S
    "0,0 8,0 | 4,0 4,12",                                                                    // T
    "0,0 0,10 2,12 6,12 8,10 8,0",                                                           // U
    "0,0 4,12 8,0",                                                                          // V
    "0,0 1.5,12 4,6 6.5,12 8,0",                                                             // W
    "0,0 8,12 | 8,0 0,12",                                                                   // X
    "0,0 4,6 8,0 | 4,6 4,12",                                                                // Y
    "0,0 8,0 0,12 8,12",                                                                     // Z
    "6,0 2.5,0 2.5,12 6,12",                                                                 // [
};

struct Seg {
    int ax, ay, bx, by; // tenths of a grid unit
};

// Reads a number with an optional one-digit decimal part as tenths.
int read_tenths(const char*& s) {
    bool neg = false;
    if (*s == '-') {
        neg = true;
        s++;
    }
    int v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    v *= 10;
    if (*s == '.') {
        s++;
        if (*s >= '0' && *s <= '9') v += *s++ - '0';
    }
    return neg ? -v : v;
}

std::vector<Seg> parse(const char* s) {
    std::vector<Seg> segs;
    bool have = false;
    int px = 0, py = 0;
    while (*s) {
        if (*s == ' ') {
            s++;
        } else if (*s == '|') {
            have = false;
            s++;
        } else {
            int x = read_tenths(s);
            if (*s == ',') s++;
            int y = read_tenths(s);
            if (have) segs.push_back({px, py, x, y});
            // a lone point (a dot) is a segment of length zero
            if (!have && (*s == 0 || *s == '|' || (s[0] == ' ' && s[1] == '|')))
                segs.push_back({x, y, x, y});
            px = x;
            py = y;
            have = true;
        }
    }
    return segs;
}

struct Style {
    int cell;        // cell size in pixels
    int per_row;     // cells a row
    int ink0, ink1;  // ink box inside the cell, pixels (both axes)
    int pen;         // pen radius, Q4
    int rim;         // width of the dark rim, Q4
    uint8_t key;     // empty pixels
    uint8_t rim_lvl; // level of the rim
};

void draw_glyph(Picture& p, const Style& st, int n) {
    std::vector<Seg> segs = parse(GLYPHS[n]);
    if (segs.empty()) return;
    int ox = (n % st.per_row) * st.cell, oy = (n / st.per_row) * st.cell;
    // grid to Q4 pixels: the pen's outer edge just touches the ink box
    int lo = q4(st.ink0) + st.pen, hi = q4(st.ink1) - st.pen;
    auto gx = [&](int t) { return lo + t * (hi - lo) / 80; };
    auto gy = [&](int t) { return lo + t * (hi - lo) / 120; };
    for (int y = 0; y < st.cell; y++)
        for (int x = 0; x < st.cell; x++) {
            int px = pc(x), py = pc(y);
            int best = 1 << 30, nx = 0, ny = 0;
            for (const Seg& s : segs) {
                int cx, cy;
                int d = seg_dist(px, py, gx(s.ax), gy(s.ay), gx(s.bx), gy(s.by), &cx, &cy);
                if (d < best) {
                    best = d;
                    nx = cx;
                    ny = cy;
                }
            }
            if (best >= st.pen) continue;
            int level;
            if (best >= st.pen - st.rim) {
                level = st.rim_lvl;
            } else {
                // body: brighter towards the top of the glyph box
                int top = (py - q4(st.ink0)) * 1000 / (q4(st.ink1 - st.ink0));
                int l = 12000 - top * 5; // thousandths of a level
                // bevel: the outer part of the stroke faces the light on its upper left
                int inner = st.pen - st.rim;
                int edge = best * 1000 / std::max(1, inner); // 0 at the centre line
                if (best > 0 && edge > 450) {
                    int dx = px - nx, dy = py - ny;
                    int lit = -(dx + dy) * 707 / std::max(1, best); // -1000..1000
                    l += lit * 4;
                } else if (edge <= 200) {
                    l += 1500; // a bright core line
                }
                level = clampi((l + 500) / 1000, st.rim_lvl + 1, 15);
            }
            p.put(ox + x, oy + y, static_cast<uint8_t>(level));
        }
}

Picture make_font(const Style& st, int rows) {
    Picture p(st.cell * st.per_row, st.cell * rows, st.key);
    for (int n = 0; n < 60; n++) draw_glyph(p, st, n);
    // grey ramp for anyone viewing the file on its own
    pal_ramp(p, 0, 16, {0, 0, 0}, {63, 63, 63});
    return p;
}

} // namespace

void draw_label(Picture& p, const char* text, int x, int y, int w, int h, uint8_t colour) {
    for (int i = 0; text[i]; i++) {
        int n = static_cast<unsigned char>(text[i]) - 32;
        if (n < 1 || n >= 60) continue;
        std::vector<Seg> segs = parse(GLYPHS[n]);
        int ox = x + i * (w + 2);
        auto gx = [&](int t) { return pc(ox) + t * (w - 1) * Q / 80; };
        auto gy = [&](int t) { return pc(y) + t * (h - 1) * Q / 120; };
        for (int yy = y - 1; yy <= y + h; yy++)
            for (int xx = ox - 1; xx <= ox + w; xx++)
                for (const Seg& sg : segs)
                    if (seg_dist(pc(xx), pc(yy), gx(sg.ax), gy(sg.ay), gx(sg.bx), gy(sg.by)) < 10) {
                        p.put(xx, yy, colour);
                        break;
                    }
    }
}

Picture make_font32() {
    Style st{32, 10, 2, 30, 4 * Q + 2, Q + 4, 127, 0};
    return make_font(st, 6);
}

Picture make_font16() {
    Style st{16, 20, 1, 15, 2 * Q, Q - 4, 0, 1};
    return make_font(st, 3);
}
