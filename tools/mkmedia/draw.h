// draw.h -- the small integer rasteriser the pictures and fonts are drawn with.
//
// Coordinates are in 1/16 pixel (Q4); the centre of pixel (x, y) is (16x + 8, 16y + 8).
#pragma once

#include "media.h"

#include <functional>

constexpr int Q = 16;
inline int q4(int px) {
    return px * Q;
}
inline int pc(int px) {
    return px * Q + Q / 2;
} // pixel centre

// Distance in Q4 from point p to segment a-b, and where the nearest point lies (out, Q4).
int seg_dist(int px, int py, int ax, int ay, int bx, int by, int* nx = nullptr, int* ny = nullptr);
// Length of a vector in Q4 units.
inline int vlen(int dx, int dy) {
    return static_cast<int>(isqrt(static_cast<uint64_t>(int64_t(dx) * dx + int64_t(dy) * dy)));
}

// Runs fn(x, y) for every pixel of the box whose centre lies inside the polygon (Q4 points).
void fill_polygon(const int* xs, const int* ys, int n, int w, int h,
                  const std::function<void(int, int)>& fn);

// Shaded put: level 0..4095 spread over count entries from first with ordered dithering.
void put_level(Picture& p, int x, int y, int first, int count, int level4096);
