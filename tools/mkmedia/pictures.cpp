// pictures.cpp -- the router picture of the first scene (images\routeur.*).
//
// A dark three-antenna router on a desk, seen from the front and a little above: a top face with
// vents and a wifi mark, a front panel with a row of eight indicator lights (palette entries
// 192..199, which the scene switches on and off), an uplink port and four network ports with
// blue and yellow cables running down off the picture, and signal arcs around the antennas.
// Only entries 64..199 are used, each shade through an ordered-dithered ramp.
#include "draw.h"

#include <algorithm>
#include <cstdlib>

namespace {

enum : int {
    BG = 64,     // wall, 16
    BODY = 80,   // graphite plastic, 24
    DESK = 104,  // desk, 16
    YEL = 120,   // yellow cables, 16
    BLU = 136,   // blue cable, 16
    CYAN = 152,  // wifi mark and signal arcs, 16
    DARK = 168,  // port holes and light bezels, 16
    GREY = 184,  // port frames and labels, 8
    LIGHTS = 192 // the eight indicator lights
};

constexpr int HORIZON = 146; // where the desk meets the wall

void background(Picture& p) {
    Rng rng(0x5E7A11);
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            int dx = std::abs(x - 160);
            if (y < HORIZON) {
                // wall: brighter behind the router, darker towards the corners
                // dark at the top, where the poem is typed over the picture
                int level = 200 + y * y * 1700 / (HORIZON * HORIZON) - dx * 4 + (rng.next() & 63);
                int r2 = ((x - 160) * (x - 160)) / 4 + (y - 115) * (y - 115);
                if (r2 < 7000) level += (7000 - r2) / 8;
                put_level(p, x, y, BG, 16, level);
            } else {
                // desk: lit near the router, with a fine wood grain running across
                int d = y - HORIZON;
                int level = 900 + d * 1900 / (200 - HORIZON) - dx * 4;
                int grain = isin(static_cast<uint32_t>(x * 300 + d * d * 90 + isin(x * 500) / 2));
                level += grain / 96 + (rng.next() & 63);
                if (d == 0) level = 3000 - dx * 6; // the desk's front edge catches the light
                put_level(p, x, y, DESK, 16, level);
            }
        }
    }
}

// Darkens the desk under the router.
void shadow(Picture& p) {
    for (int y = HORIZON; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            int dx = (x - 160) * 100 / 132, dy = (y - 151) * 100 / 10;
            int r2 = dx * dx + dy * dy;
            if (r2 < 10000) {
                int c = p.get(x, y) - DESK;
                int drop = r2 < 6000 ? 7 : (10000 - r2) * 7 / 4000;
                p.put(x, y, static_cast<uint8_t>(DESK + std::max(0, c - drop)));
            }
        }
    }
}

// Radio waves, "(( ))" around the middle antenna's tip and smaller ones around the others.
void signal_arcs(Picture& p, int cx, int cy, int count, int step, int level0) {
    for (int y = std::max(0, cy - 60); y < std::min(HORIZON, cy + 60); y++) {
        for (int x = std::max(0, cx - 80); x < std::min(320, cx + 80); x++) {
            int dx = pc(x) - pc(cx), dy = pc(y) - pc(cy);
            if (std::abs(dy) * 10 > std::abs(dx) * 9) continue; // only left and right
            int r = vlen(dx, dy);
            for (int k = 1; k <= count; k++) {
                int ring = k * step * Q;
                int d = std::abs(r - ring);
                if (d < 24) {
                    int level = level0 - k * 500 - d * 40;
                    put_level(p, x, y, CYAN, 16, level);
                }
            }
        }
    }
}

// A round antenna from (bx, by) to (tx, ty), lit from the upper left.
void antenna(Picture& p, int bx, int by, int tx, int ty, int radius) {
    int ax = pc(bx), ay = pc(by), ex = pc(tx), ey = pc(ty);
    int R = radius * Q;
    int len = vlen(ex - ax, ey - ay);
    for (int y = std::min(by, ty) - radius - 1; y <= std::max(by, ty) + radius + 1; y++) {
        for (int x = std::min(bx, tx) - radius - 1; x <= std::max(bx, tx) + radius + 1; x++) {
            int px = pc(x), py = pc(y);
            int d = seg_dist(px, py, ax, ay, ex, ey);
            if (d >= R) continue;
            // signed offset across the rod: negative on its left
            int64_t cross = int64_t(px - ax) * (ey - ay) - int64_t(py - ay) * (ex - ax);
            int off = static_cast<int>(cross / std::max(1, len)); // Q4
            int u = off * 1000 / R;                               // -1000..1000 across
            int level = 2600 - (u + 350) * (u + 350) / 600;       // highlight left of centre
            if (d > R - Q) level -= 900;                          // dark rim
            int along = static_cast<int>(
                (int64_t(px - ax) * (ex - ax) + int64_t(py - ay) * (ey - ay)) / std::max(1, len));
            if (along > len - 6 * Q) level += 200;           // rounded tip catches light
            if (std::abs(along - len / 3) < Q) level -= 700; // a joint in the rod
            put_level(p, x, y, BODY, 24, level);
        }
    }
    // hinge at the base
    for (int y = by - 6; y <= by + 6; y++) {
        for (int x = bx - 7; x <= bx + 7; x++) {
            int dx = pc(x) - ax, dy = (pc(y) - ay) * 7 / 6;
            int r = vlen(dx, dy);
            if (r < 7 * Q) {
                int level = 2200 - (dx + dy) * 6 - (r > 6 * Q ? 900 : 0);
                put_level(p, x, y, BODY, 24, level);
            }
        }
    }
}

void top_face(Picture& p) {
    const int xs[] = {q4(80), q4(240), q4(271), q4(49)};
    const int ys[] = {q4(99), q4(99), q4(123), q4(123)};
    fill_polygon(xs, ys, 4, 320, 200, [&](int x, int y) {
        int level = 1300 + (y - 99) * 45 + (160 - std::abs(x - 160)) * 2;
        // vents: slanted slots on both sides, following the perspective
        int rows = (y - 101);
        if (rows >= 0 && rows < 18 && (rows % 4) < 2) {
            int span = 70 + rows * 31 / 24; // distance from centre where vents end
            int dx = std::abs(x - 160);
            if (dx > 40 && dx < span && ((x + 2 * (y / 4)) % 7) < 5) level -= 900;
        }
        if (y >= 121) level = 3300; // front edge highlight
        if (y == 99) level = 2000;  // back edge
        put_level(p, x, y, BODY, 24, level);
    });
    // wifi mark in the middle of the lid: a dot and three arcs, squashed by the perspective
    for (int y = 100; y < 122; y++) {
        for (int x = 140; x < 181; x++) {
            int dx = pc(x) - pc(160), dy = (pc(y) - pc(118)) * 16 / 9;
            if (dy > Q) continue;
            int r = vlen(dx, dy);
            bool mark = r < Q * 2;
            if (std::abs(dx) * 10 < -dy * 11) {
                for (int k = 1; k <= 3; k++)
                    if (std::abs(r - k * 6 * Q) < Q + Q / 2) mark = true;
            }
            if (mark) put_level(p, x, y, CYAN, 16, 3400 - (y - 100) * 20);
        }
    }
}

void front_face(Picture& p) {
    for (int y = 123; y <= 150; y++) {
        for (int x = 49; x <= 271; x++) {
            // rounded lower corners
            int cx = x < 55 ? 55 - x : (x > 265 ? x - 265 : 0);
            int cy = y > 144 ? y - 144 : 0;
            if (cx * cx + cy * cy > 36) continue;
            int level = 1500 - (y - 123) * 30 + (160 - std::abs(x - 160));
            if (y <= 124) level = 2700;
            if (y == 150 || cx * cx + cy * cy > 25) level = 300;
            put_level(p, x, y, BODY, 24, level);
        }
    }
    // feet
    for (int x : {64, 256})
        for (int y = 151; y <= 152; y++)
            for (int k = -5; k <= 5; k++) p.put(x + k, y, DARK + 1);
}

void lights(Picture& p) {
    for (int j = 0; j < 8; j++) {
        int x0 = 60 + 13 * j, y0 = 132;
        // bezel
        for (int y = y0 - 1; y <= y0 + 5; y++)
            for (int x = x0 - 1; x <= x0 + 8; x++) {
                bool corner = (y == y0 - 1 || y == y0 + 5) && (x == x0 - 1 || x == x0 + 8);
                if (!corner) p.put(x, y, DARK + (y == y0 + 5 ? 6 : 2));
            }
        for (int y = y0; y <= y0 + 4; y++)
            for (int x = x0; x <= x0 + 7; x++) {
                bool corner = (y == y0 || y == y0 + 4) && (x == x0 || x == x0 + 7);
                if (!corner) p.put(x, y, static_cast<uint8_t>(LIGHTS + j));
            }
        // printed label under each light: a short line and a dot
        for (int x = x0 + 1; x <= x0 + 6; x++) p.put(x, y0 + 9, GREY + 3);
        if (j & 1) p.put(x0 + 3, y0 + 11, GREY + 4);
    }
}

// A cable from (x, y) down off the bottom of the picture, drawn as a lit tube.
void cable(Picture& p, int x, int y, int drift, int first) {
    // quadratic Bezier from the plug down past the desk edge
    int ax = pc(x), ay = pc(y), cx = pc(x + drift / 3), cy = pc(y + 38), bx = pc(x + drift),
        by = pc(206);
    const int R = 3 * Q;
    int prevx = ax, prevy = ay;
    for (int i = 1; i <= 64; i++) {
        int t = i * 1024 / 64, s = 1024 - t;
        int qx = (s * s / 1024 * ax + 2 * s * t / 1024 * cx + t * t / 1024 * bx) / 1024;
        int qy = (s * s / 1024 * ay + 2 * s * t / 1024 * cy + t * t / 1024 * by) / 1024;
        for (int yy = std::min(prevy, qy) / Q - 4; yy <= std::max(prevy, qy) / Q + 4; yy++) {
            for (int xx = std::min(prevx, qx) / Q - 4; xx <= std::max(prevx, qx) / Q + 4; xx++) {
                int d = seg_dist(pc(xx), pc(yy), prevx, prevy, qx, qy);
                if (d >= R) continue;
                int off = pc(xx) - qx; // light from the left
                int level = 3000 - (off + Q) * (off + Q) * 2000 / (R * R) - (d > R - Q ? 800 : 0);
                put_level(p, xx, yy, first, 16, level);
            }
        }
        prevx = qx;
        prevy = qy;
    }
}

void ports(Picture& p) {
    struct Port {
        int x;
        int cable; // ramp of the plugged cable, 0 = empty
        int drift;
    };
    const Port list[] = {{172, BLU, -22}, {194, YEL, -6}, {212, YEL, 10}, {230, 0, 0}, {248, 0, 0}};
    for (const Port& port : list) {
        int x0 = port.x, y0 = 129;
        for (int y = y0; y <= y0 + 11; y++)
            for (int x = x0; x <= x0 + 14; x++) {
                bool frame = y == y0 || y == y0 + 11 || x == x0 || x == x0 + 14;
                if (frame) {
                    p.put(x, y, GREY + (y == y0 ? 6 : 3));
                } else if (port.cable) {
                    // the plug fills the socket
                    int level = 3200 - (y - y0) * 150 - (x - x0) * 60;
                    put_level(p, x, y, port.cable, 16, level);
                } else {
                    bool notch = y >= y0 + 8 && x >= x0 + 5 && x <= x0 + 9;
                    bool pins = y == y0 + 2 && ((x - x0) % 2 == 0);
                    p.put(x, y, pins ? GREY + 5 : (notch ? DARK + 4 : DARK + 1));
                }
            }
        if (port.cable) {
            // latch of the plug
            for (int x = x0 + 5; x <= x0 + 9; x++) p.put(x, y0 + 9, port.cable + 4);
        }
    }
    // the maker's name under the ports
    draw_label(p, "ROUTEUR", 225, 143, 4, 6, GREY + 4);
    for (const Port& port : list)
        if (port.cable) cable(p, port.x + 7, 140, port.drift, port.cable);
}

} // namespace

Picture make_routeur() {
    Picture p(320, 200, BG);
    pal_ramp(p, BG, 16, {1, 2, 7}, {14, 18, 32});
    pal_ramp(p, BODY, 24, {1, 1, 3}, {44, 47, 54});
    pal_ramp(p, DESK, 16, {4, 2, 1}, {38, 25, 14});
    pal_ramp(p, YEL, 16, {12, 8, 0}, {63, 56, 18});
    pal_ramp(p, BLU, 16, {0, 3, 12}, {24, 44, 63});
    pal_ramp(p, CYAN, 16, {3, 9, 16}, {44, 62, 63});
    pal_ramp(p, DARK, 16, {0, 0, 1}, {22, 22, 26});
    pal_ramp(p, GREY, 8, {14, 15, 18}, {58, 60, 63});
    const Rgb leds[8] = {{18, 63, 18}, {10, 63, 40}, {63, 46, 4},  {20, 63, 20},
                         {20, 63, 20}, {20, 63, 20}, {20, 63, 20}, {20, 44, 63}};
    for (int j = 0; j < 8; j++) p.pal[LIGHTS + j] = leds[j];

    background(p);
    shadow(p);
    signal_arcs(p, 160, 20, 3, 9, 3100);
    signal_arcs(p, 92, 36, 2, 7, 2500);
    signal_arcs(p, 228, 36, 2, 7, 2500);
    antenna(p, 92, 102, 92, 36, 5);
    antenna(p, 228, 102, 228, 36, 5);
    antenna(p, 160, 100, 160, 20, 5);
    top_face(p);
    front_face(p);
    lights(p);
    ports(p);
    return p;
}
