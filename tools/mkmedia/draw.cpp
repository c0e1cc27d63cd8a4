// draw.cpp -- integer rasteriser helpers shared by the pictures and the fonts.
#include "draw.h"

#include <algorithm>

// Projects p onto the line through a and b, holds the result within the segment and measures from
// there. With a = (0,0), b = (160,0), p = (40,30), t is 16384 (a quarter), the nearest point
// (40,0) and the distance 30.
int seg_dist(int px, int py, int ax, int ay, int bx, int by, int* nx, int* ny) {
    int64_t dx = bx - ax, dy = by - ay;
    int64_t len2 = dx * dx + dy * dy;
    int64_t t = 0; // Q16 along the segment
    // A segment of length zero skips the division and keeps t = 0, so the distance is taken to
    // point a.
    if (len2 > 0) {
        t = ((int64_t(px - ax) * dx + int64_t(py - ay) * dy) << 16) / len2;
        t = std::clamp<int64_t>(t, 0, 65536);
    }
    int cx = ax + static_cast<int>((dx * t) >> 16);
    int cy = ay + static_cast<int>((dy * t) >> 16);
    if (nx) *nx = cx;
    if (ny) *ny = cy;
    return vlen(px - cx, py - cy);
}

// Even-odd scanline fill: each row's centre line is cut with the edges, and pixels between paired
// crossings are drawn. Needs n of at least 1, as ys[0] is read at once.
void fill_polygon(const int* xs, const int* ys, int n, int w, int h,
                  const std::function<void(int, int)>& fn) {
    int ymin = ys[0], ymax = ys[0];
    for (int i = 1; i < n; i++) {
        ymin = std::min(ymin, ys[i]);
        ymax = std::max(ymax, ys[i]);
    }
    int y0 = std::max(0, ymin / Q - 1), y1 = std::min(h - 1, ymax / Q + 1);
    std::vector<int> cross;
    for (int y = y0; y <= y1; y++) {
        int yc = pc(y);
        cross.clear();
        for (int i = 0; i < n; i++) {
            int j = (i + 1) % n;
            int ya = ys[i], yb = ys[j];
            // Counting only one end of an edge makes a vertex lying exactly on yc count once for
            // an edge passing through it, and it leaves out horizontal edges, so yb - ya is never
            // 0 below.
            if ((ya <= yc && yb > yc) || (yb <= yc && ya > yc)) {
                int64_t x = xs[i] + int64_t(yc - ya) * (xs[j] - xs[i]) / (yb - ya);
                cross.push_back(static_cast<int>(x));
            }
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2) {
            for (int x = std::max(0, cross[k] / Q - 1); x <= std::min(w - 1, cross[k + 1] / Q + 1);
                 x++) {
                int xc = pc(x);
                if (xc >= cross[k] && xc < cross[k + 1]) fn(x, y);
            }
        }
    }
}

void put_level(Picture& p, int x, int y, int first, int count, int level4096) {
    level4096 = clampi(level4096, 0, 4095);
    // Level in sixteenths of an entry. With count 16, level 2048 gives 120: entry 7 plus 8/16, so
    // dithering lifts half the pixels to entry 8.
    int l16 = level4096 * (count - 1) * 16 / 4095;
    int l = std::min(dither_level(l16, x, y), count - 1);
    p.put(x, y, static_cast<uint8_t>(first + l));
}
