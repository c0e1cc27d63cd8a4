// sprites.cpp -- the sprite sheet of scenes 2, 4, 5 and 9 (images\mots.*), 256x96.
//
// Row 0: gun sight sweeping (cell 0) and locked (1), two muzzle-flash frames (2, 3), eight 16x16
// bullet holes at x 128..191, eight 8x8 spark frames at x 192..255, y 0..7. Row 1: a smiley with
// eyes open (8) and blinking (9), a laughing (10) and a sad (11) face, an envelope (12) and an
// opened envelope with its letter (13), a demon in two frames (14, 15). Row 2: the two map icons of
// scene 5, a map pin (16) and a compass rose (17). Pixel 0 is the key colour; the pictures use
// entries 160..239 only.
#include "draw.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int INK = 160, GREY = 161, RED = 169, FIRE = 177, YELLOW = 185, BLUE = 193, GREEN = 201,
              DEMON = 209, PAPER = 217, ORANGE = 225, WHITE = 233;

// Cell origin of a 32x32 cell.
int cx0(int n) {
    return (n % 8) * 32;
}
int cy0(int n) {
    return (n / 8) * 32;
}

// Draws a ring (distance from centre within [r0, r1] in Q4) in a ramp, brighter on the upper left.
void ring(Picture& p, int ox, int oy, int cx, int cy, int r0, int r1, int ramp, int lvl,
          int size = 32) {
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int dx = pc(x) - cx, dy = pc(y) - cy;
            int r = vlen(dx, dy);
            if (r >= r0 && r <= r1) put_level(p, ox + x, oy + y, ramp, 8, lvl - (dx + dy) * 4);
        }
}

// A thick segment in cell coordinates (Q4), in one colour.
void stroke(Picture& p, int ox, int oy, int ax, int ay, int bx, int by, int radius, uint8_t c,
            int size = 32) {
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (seg_dist(pc(x), pc(y), ax, ay, bx, by) < radius) p.put(ox + x, oy + y, c);
}

// Adds a one-pixel outline in INK around everything drawn in the cell.
void outline(Picture& p, int ox, int oy, int w, int h) {
    std::vector<uint8_t> m(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) m[y * w + x] = p.get(ox + x, oy + y) != 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (m[y * w + x]) continue;
            bool near = false;
            for (int k = 0; k < 4; k++) {
                int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && m[ny * w + nx]) near = true;
            }
            if (near) p.put(ox + x, oy + y, INK);
        }
}

void sight(Picture& p, bool locked) {
    int ox = cx0(locked ? 1 : 0), oy = 0;
    int c = pc(15) + 8; // centre between pixels 15 and 16
    int ramp = locked ? RED : GREEN;
    int r = locked ? 11 : 13;
    ring(p, ox, oy, c, c, r * Q - 20, r * Q + 12, ramp, 3600);
    // cross hairs with a gap in the middle
    uint8_t hair = static_cast<uint8_t>(ramp + 6);
    int gap = locked ? 3 : 5;
    for (int k = gap; k <= 15; k++) {
        p.put(ox + 15 - k + (k > 0 ? 0 : 0), oy + 15, hair);
        p.put(ox + 16 + k, oy + 15, hair);
        p.put(ox + 15, oy + 15 - k, hair);
        p.put(ox + 15, oy + 16 + k, hair);
        p.put(ox + 15 - k, oy + 16, hair);
        p.put(ox + 16 + k, oy + 16, hair);
        p.put(ox + 16, oy + 15 - k, hair);
        p.put(ox + 16, oy + 16 + k, hair);
    }
    if (locked) {
        // corner brackets and a centre dot
        for (int k = 0; k < 6; k++) {
            for (int s : {0, 1}) {
                p.put(ox + 3 + k, oy + 3 + s, RED + 7);
                p.put(ox + 3 + s, oy + 3 + k, RED + 7);
                p.put(ox + 28 - k, oy + 3 + s, RED + 7);
                p.put(ox + 28 - s, oy + 3 + k, RED + 7);
                p.put(ox + 3 + k, oy + 28 - s, RED + 7);
                p.put(ox + 3 + s, oy + 28 - k, RED + 7);
                p.put(ox + 28 - k, oy + 28 - s, RED + 7);
                p.put(ox + 28 - s, oy + 28 - k, RED + 7);
            }
        }
        for (int y = 15; y <= 16; y++)
            for (int x = 15; x <= 16; x++) p.put(ox + x, oy + y, WHITE);
    } else {
        // range ticks on the ring
        for (int k = 0; k < 8; k++) {
            uint32_t a = k * 8192;
            int tx = c + icos(a) * (r + 2) * Q / 32767, ty = c + isin(a) * (r + 2) * Q / 32767;
            p.put(ox + tx / Q, oy + ty / Q, GREEN + 7);
        }
    }
    outline(p, ox, oy, 32, 32);
}

void flash(Picture& p, int frame) {
    int ox = cx0(2 + frame), oy = 0;
    int c = pc(15) + 8;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int dx = pc(x) - c, dy = pc(y) - c;
            int r = vlen(dx, dy);
            // star: radius depends on the angle, with eight (frame 0) or six (frame 1) spikes
            int angle = 0;
            {
                // cheap angle from the octant and ratio, 0..65535
                int ax = std::abs(dx), ay = std::abs(dy);
                int t =
                    (ax > ay) ? ay * 8192 / std::max(1, ax) : 16384 - ax * 8192 / std::max(1, ay);
                if (dx < 0) t = 32768 - t;
                if (dy < 0) t = 65536 - t;
                angle = t;
            }
            int spikes = frame ? 6 : 8;
            int wave = isin(static_cast<uint32_t>(angle * spikes + frame * 3000));
            int reach = (frame ? 9 : 13) * Q + wave * (frame ? 4 : 6) * Q / 32767;
            if (r < reach) {
                int level = 4095 - r * 4095 / std::max(1, reach) + (frame ? -300 : 200);
                int k = level * 9 / 4096;
                p.put(ox + x, oy + y, static_cast<uint8_t>(k >= 8 ? WHITE : FIRE + k));
            }
        }
}

void hole(Picture& p, int kind) {
    int ox = 128 + 16 * (kind % 4), oy = 16 * (kind / 4);
    Rng rng(0x401E + kind * 7919);
    int c = pc(7) + 8;
    int hr = (2 + kind % 3) * Q + 8;
    // radial cracks in the glass
    int cracks = 3 + kind % 4;
    for (int i = 0; i < cracks; i++) {
        uint32_t a = static_cast<uint32_t>(rng.next() & 0xFFFF);
        int len = (5 + rng.range(0, 3)) * Q;
        int ex = c + icos(a) * len / 32767, ey = c + isin(a) * len / 32767;
        // a kink half-way
        int mx = c + icos(a + 3000) * len / 2 / 32767, my = c + isin(a + 3000) * len / 2 / 32767;
        stroke(p, ox, oy, c, c, mx, my, 9, static_cast<uint8_t>(GREY + 6), 16);
        stroke(p, ox, oy, mx, my, ex, ey, 8, static_cast<uint8_t>(GREY + 5), 16);
    }
    // a ring crack on half of them
    if (kind & 1) {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int r = vlen(pc(x) - c, pc(y) - c);
                if (std::abs(r - hr - 3 * Q) < 7 && ((x + y) % 3)) p.put(ox + x, oy + y, GREY + 4);
            }
    }
    // the hole: a bright torn rim, a dark inside lit from the lower right
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int dx = pc(x) - c, dy = pc(y) - c;
            int wobble = isin(static_cast<uint32_t>((dx * 7 + dy * 13) * 97 + kind * 5000)) / 2200;
            int r = vlen(dx, dy) + wobble;
            if (r < hr) {
                int lvl = 600 + (dx + dy) * 30;
                p.put(ox + x, oy + y, lvl < 700 ? INK : GREY);
            } else if (r < hr + 12) {
                p.put(ox + x, oy + y, static_cast<uint8_t>(GREY + 7 - ((dx + dy) > 0 ? 2 : 0)));
            }
        }
}

void spark(Picture& p, int f) {
    int ox = 192 + 8 * f;
    // growing over frames 0..3, then fading over 4..7
    int size = f < 4 ? f + 1 : 4;
    int fade = f < 4 ? 0 : f - 3; // 0..4
    int c = pc(3) + 8;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int dx = std::abs(pc(x) - c), dy = std::abs(pc(y) - c);
            // a four-pointed star: narrow arms along the axes, a round core
            int arm = std::min(dx, dy);
            int reach = std::max(dx, dy);
            bool on = (arm < 10 && reach < size * Q) || vlen(dx, dy) < (size * Q) / 2 + 6;
            if (!on) continue;
            if (fade >= 3 && ((x + y + f) & 1)) continue; // breaking up
            int level = 7 - reach * 4 / std::max(1, size * Q) - fade * 2;
            if (level < 0) level = 0;
            uint8_t col = level >= 7 && fade == 0 ? WHITE : static_cast<uint8_t>(FIRE + level);
            if (fade >= 2) col = static_cast<uint8_t>(RED + std::min(7, level + 3));
            p.put(ox + x, y, col);
        }
}

// A shaded ball filling most of a 32x32 cell, lit from the upper left.
void face_ball(Picture& p, int ox, int oy, int ramp, int r_px) {
    int c = pc(15) + 8;
    int R = r_px * Q;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int dx = pc(x) - c, dy = pc(y) - c;
            int r = vlen(dx, dy);
            if (r >= R) continue;
            int hx = dx + R / 3, hy = dy + R / 3;
            int level = 4095 - vlen(hx, hy) * 2600 / R;
            put_level(p, ox + x, oy + y, ramp, 8, level);
        }
}

void eye(Picture& p, int ox, int oy, int x, int y, bool open) {
    if (open) {
        for (int k = 0; k < 5; k++) {
            p.put(ox + x, oy + y + k, INK);
            p.put(ox + x + 1, oy + y + k, INK);
        }
        p.put(ox + x, oy + y + 1, WHITE);
    } else {
        for (int k = -1; k <= 2; k++) p.put(ox + x + k, oy + y + 3, INK);
        p.put(ox + x - 1, oy + y + 2, INK);
        p.put(ox + x + 2, oy + y + 2, INK);
    }
}

// Arc of a mouth: centre (cx, cy) in pixels, radius r, smile when up = false.
void mouth(Picture& p, int ox, int oy, int cx, int cy, int r, bool frown, uint8_t col) {
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int dx = pc(x) - pc(cx), dy = pc(y) - pc(cy);
            int d = vlen(dx, dy);
            if (std::abs(d - r * Q) > 12) continue;
            if (!frown && dy > std::abs(dx) / 3 && dy > 0) p.put(ox + x, oy + y, col);
            if (frown && -dy > std::abs(dx) / 3 && dy < 0) p.put(ox + x, oy + y, col);
        }
}

void emoticons(Picture& p) {
    for (int n = 8; n <= 11; n++) face_ball(p, cx0(n), cy0(n), YELLOW, 14);
    // 8: eyes open, smiling; 9: the same blinking
    for (int n : {8, 9}) {
        eye(p, cx0(n), cy0(n), 10, 9, n == 8);
        eye(p, cx0(n), cy0(n), 20, 9, n == 8);
        mouth(p, cx0(n), cy0(n), 15, 14, 8, false, INK);
        mouth(p, cx0(n), cy0(n), 16, 14, 8, false, INK);
    }
    // 10: laughing, eyes shut tight and a wide open mouth
    {
        int ox = cx0(10), oy = cy0(10);
        for (int k = 0; k < 4; k++) {
            p.put(ox + 8 + k, oy + 9 + (k < 2 ? k : 3 - k), INK);
            p.put(ox + 20 + k, oy + 9 + (k < 2 ? k : 3 - k), INK);
        }
        for (int y = 17; y <= 25; y++)
            for (int x = 8; x <= 23; x++) {
                int dx = pc(x) - pc(15) - 8, dy = pc(y) - pc(17);
                if (vlen(dx, dy * 2) < 8 * Q * 2 / 2 + 40 && dy >= 0) {
                    bool tongue = y >= 22 && x >= 12 && x <= 19;
                    p.put(ox + x, oy + y, tongue ? RED + 5 : (y == 17 ? WHITE : RED + 1));
                }
            }
    }
    // 11: sad, with a tear
    {
        int ox = cx0(11), oy = cy0(11);
        eye(p, ox, oy, 10, 10, true);
        eye(p, ox, oy, 20, 10, true);
        for (int k = 0; k < 3; k++) {
            p.put(ox + 8 + k, oy + 8 - (k == 1), INK);
            p.put(ox + 20 + k, oy + 8 - (k == 1), INK);
        }
        mouth(p, ox, oy, 15, 27, 7, true, INK);
        mouth(p, ox, oy, 16, 27, 7, true, INK);
        for (int y = 15; y <= 20; y++)
            for (int x = 8; x <= 11; x++) {
                int dx = pc(x) - pc(9) - 8, dy = pc(y) - pc(18);
                if (vlen(dx, dy) < 2 * Q || (dy < 0 && std::abs(dx) * 3 < -dy * 1 + 12))
                    p.put(ox + x, oy + y, BLUE + 6 - (y > 18));
            }
    }
    for (int n = 8; n <= 11; n++) outline(p, cx0(n), cy0(n), 32, 32);
}

void envelope(Picture& p, int n) {
    int ox = cx0(n), oy = cy0(n);
    int x0 = 3, x1 = 28, y0 = 8, y1 = 25;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int level = 3900 - (y - y0) * 60 - (x - x0) * 20;
            put_level(p, ox + x, oy + y, PAPER, 8, level);
        }
    // the flap: a V from the top corners to the middle, and the lower folds
    int mx = pc(15) + 8;
    stroke(p, ox, oy, pc(x0), pc(y0), mx, pc(18), 10, BLUE + 3);
    stroke(p, ox, oy, pc(x1), pc(y0), mx, pc(18), 10, BLUE + 3);
    stroke(p, ox, oy, pc(x0), pc(y1), pc(12), pc(16), 8, PAPER + 3);
    stroke(p, ox, oy, pc(x1), pc(y1), pc(19), pc(16), 8, PAPER + 3);
    for (int x = x0; x <= x1; x++) {
        p.put(ox + x, oy + y0, BLUE + 4);
        p.put(ox + x, oy + y1, BLUE + 2);
    }
    for (int y = y0; y <= y1; y++) {
        p.put(ox + x0, oy + y, BLUE + 4);
        p.put(ox + x1, oy + y, BLUE + 2);
    }
    outline(p, ox, oy, 32, 32);
}

// An opened envelope: the flap folded up behind, a letter with lines of text half out of it.
void open_envelope(Picture& p, int n) {
    int ox = cx0(n), oy = cy0(n);
    int x0 = 3, x1 = 28, y0 = 13, y1 = 28;
    // the back of the envelope and its flap, folded up into a triangle
    const int fx[] = {q4(x0), q4(x1 + 1), q4(16)}, fy[] = {q4(y0 + 1), q4(y0 + 1), q4(2)};
    fill_polygon(fx, fy, 3, 32, 32,
                 [&](int x, int y) { put_level(p, ox + x, oy + y, PAPER, 8, 2000 + y * 40); });
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) put_level(p, ox + x, oy + y, PAPER, 8, 2200);
    // the letter
    for (int y = 6; y <= 22; y++)
        for (int x = 8; x <= 23; x++) {
            bool text =
                y >= 9 && y <= 19 && (y - 9) % 3 == 0 && x >= 10 && x <= (y == 18 ? 17 : 21);
            p.put(ox + x, oy + y, text ? static_cast<uint8_t>(BLUE + 2) : WHITE);
        }
    // the front pocket over the letter, with its folds
    const int px[] = {q4(x0), q4(16), q4(x1 + 1), q4(x1 + 1), q4(x0)};
    const int py[] = {q4(y0 + 4), q4(21), q4(y0 + 4), q4(y1 + 1), q4(y1 + 1)};
    fill_polygon(px, py, 5, 32, 32, [&](int x, int y) {
        put_level(p, ox + x, oy + y, PAPER, 8, 3900 - (y - y0) * 50 - (x - x0) * 15);
    });
    int mx = pc(15) + 8;
    stroke(p, ox, oy, pc(x0), pc(y0 + 4), mx, pc(21), 8, BLUE + 3);
    stroke(p, ox, oy, pc(x1), pc(y0 + 4), mx, pc(21), 8, BLUE + 3);
    for (int x = x0; x <= x1; x++) p.put(ox + x, oy + y1, BLUE + 2);
    for (int y = y0 + 1; y <= y1; y++) {
        p.put(ox + x0, oy + y, BLUE + 4);
        p.put(ox + x1, oy + y, BLUE + 2);
    }
    outline(p, ox, oy, 32, 32);
}

void demon(Picture& p, int frame) {
    int n = 14 + frame;
    int ox = cx0(n), oy = cy0(n);
    // horns first, then the head over their roots
    for (int s : {-1, 1}) {
        int bx = pc(15) + 8 + s * 8 * Q, by = pc(9);
        int tx = pc(15) + 8 + s * 14 * Q, ty = pc(0) + (frame ? 0 : Q);
        for (int y = 0; y < 14; y++)
            for (int x = 0; x < 32; x++) {
                int d = seg_dist(pc(x), pc(y), bx, by, tx, ty);
                int t = vlen(pc(x) - tx, pc(y) - ty);
                int w = 8 + t / 5; // tapering to the tip
                if (d < w) p.put(ox + x, oy + y, static_cast<uint8_t>(GREY + 6 - (d > w / 2)));
            }
    }
    {
        int c = pc(15) + 8, cy = pc(17);
        for (int y = 3; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                int dx = pc(x) - c, dy = pc(y) - cy;
                int r = vlen(dx * 13 / 12, dy);
                if (r >= 13 * Q) continue;
                int level = 3900 - vlen(dx + 4 * Q, dy + 5 * Q) * 2600 / (13 * Q);
                put_level(p, ox + x, oy + y, DEMON, 8, level);
            }
    }
    // slanted angry brows and glowing eyes
    for (int k = 0; k < 5; k++) {
        p.put(ox + 8 + k, oy + 11 + k / 2, INK);
        p.put(ox + 8 + k, oy + 12 + k / 2, INK);
        p.put(ox + 23 - k, oy + 11 + k / 2, INK);
        p.put(ox + 23 - k, oy + 12 + k / 2, INK);
    }
    uint8_t glow = frame ? WHITE : static_cast<uint8_t>(FIRE + 6);
    for (int k = 0; k < 3; k++) {
        p.put(ox + 10 + k, oy + 15, glow);
        p.put(ox + 19 + k, oy + 15, glow);
        p.put(ox + 10 + k, oy + 16, FIRE + 3);
        p.put(ox + 19 + k, oy + 16, FIRE + 3);
    }
    // grin with fangs; the second frame opens it wider
    int open = frame ? 4 : 2;
    for (int x = 9; x <= 22; x++) {
        int curve = (x - 15) * (x - 15) / 16;
        int top = 24 - curve - (frame ? 1 : 0);
        for (int y = top; y <= top + open - (x < 11 || x > 20 ? 1 : 0); y++)
            p.put(ox + x, oy + y, INK);
        bool fang = x == 11 || x == 12 || x == 19 || x == 20;
        if (fang) p.put(ox + x, oy + top, WHITE);
        if (fang && (x == 12 || x == 19)) p.put(ox + x, oy + top + 1, WHITE);
    }
    outline(p, ox, oy, 32, 32);
}

void map_pin(Picture& p) {
    int ox = cx0(16), oy = cy0(16);
    int c = pc(15) + 8, hy = pc(11);
    // the pin's shadow on the map
    for (int y = 27; y <= 30; y++)
        for (int x = 9; x <= 24; x++) {
            int dx = pc(x) - c - 2 * Q, dy = (pc(y) - pc(28)) * 3;
            if (vlen(dx, dy) < 7 * Q) p.put(ox + x, oy + y, GREY + 1);
        }
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 32; x++) {
            int dx = pc(x) - c, dy = pc(y) - hy;
            int r = vlen(dx, dy);
            bool head = r < 9 * Q;
            // the point: a triangle from the head down to y = 28
            bool point = dy > 0 && pc(y) < pc(28) && std::abs(dx) * 17 < (pc(28) - pc(y)) * 9;
            if (!head && !point) continue;
            int level = 3800 - vlen(dx + 3 * Q, dy + 3 * Q) * 2400 / (9 * Q);
            if (std::abs(r - 0) < 3 * Q + 8) level = -1; // white centre
            if (level < 0)
                p.put(ox + x, oy + y, WHITE);
            else
                put_level(p, ox + x, oy + y, RED, 8, level);
        }
    outline(p, ox, oy, 32, 32);
}

void compass(Picture& p) {
    int ox = cx0(17), oy = cy0(17);
    int c = pc(15) + 8;
    ring(p, ox, oy, c, c, 12 * Q, 13 * Q + 8, GREY, 3000);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int dx = pc(x) - c, dy = pc(y) - c;
            int ax = std::abs(dx), ay = std::abs(dy);
            // four long points on the axes and four short ones on the diagonals
            bool main_pt =
                (ax * 4 + ay <= 15 * Q && ax < 4 * Q) || (ay * 4 + ax <= 15 * Q && ay < 4 * Q);
            int u = std::abs(dx + dy), v = std::abs(dx - dy);
            bool diag = (u * 3 + v <= 14 * Q && v < 4 * Q) || (v * 3 + u <= 14 * Q && u < 4 * Q);
            if (main_pt) {
                bool north = dy < 0 && ay > ax;
                // each point has a lit half and a shaded half
                bool lit = (dx * 1 + dy * 1) < 0 ? (dx < 0) != (dy < 0) || true : false;
                int level = lit ? 3600 : 1800;
                if ((dy < 0 && dx < 0) || (dy > 0 && dx > 0)) level -= 800;
                put_level(p, ox + x, oy + y, north ? RED : ORANGE, 8, level);
            } else if (diag) {
                put_level(p, ox + x, oy + y, PAPER, 8, 2400 - ((dx > 0) != (dy > 0) ? 800 : 0));
            }
        }
    p.put(ox + 15, oy + 15, INK);
    p.put(ox + 16, oy + 16, INK);
    p.put(ox + 15, oy + 16, WHITE);
    p.put(ox + 16, oy + 15, WHITE);
    outline(p, ox, oy, 32, 32);
}

} // namespace

Picture make_mots() {
    Picture p(256, 96, 0);
    p.pal[INK] = {2, 2, 4};
    pal_ramp(p, GREY, 8, {8, 8, 10}, {60, 61, 63});
    pal_ramp(p, RED, 8, {18, 0, 0}, {63, 28, 22});
    pal_ramp(p, FIRE, 8, {42, 8, 0}, {63, 62, 36});
    pal_ramp(p, YELLOW, 8, {44, 28, 0}, {63, 61, 24});
    pal_ramp(p, BLUE, 8, {4, 10, 30}, {36, 54, 63});
    pal_ramp(p, GREEN, 8, {0, 18, 4}, {34, 63, 40});
    pal_ramp(p, DEMON, 8, {20, 0, 6}, {63, 18, 30});
    pal_ramp(p, PAPER, 8, {30, 27, 22}, {63, 62, 58});
    pal_ramp(p, ORANGE, 8, {40, 16, 0}, {63, 50, 22});
    p.pal[WHITE] = {63, 63, 63};
    for (int i = WHITE + 1; i < 240; i++) p.pal[i] = {32, 32, 36};

    sight(p, false);
    sight(p, true);
    flash(p, 0);
    flash(p, 1);
    for (int k = 0; k < 8; k++) hole(p, k);
    for (int f = 0; f < 8; f++) spark(p, f);
    emoticons(p);
    envelope(p, 12);
    open_envelope(p, 13);
    demon(p, 0);
    demon(p, 1);
    map_pin(p);
    compass(p);
    return p;
}
