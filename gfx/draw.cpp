// draw.cpp -- clipped drawing primitives on back_buffer.
#include "gfx/draw.h"

#include "video/video.h"

#include <cstring>

namespace {

// a * b / c truncated towards zero, exact for |a|, |b|, |c| below 2^32: the product is formed on
// the magnitudes in 64 unsigned bits, so coordinates anywhere in the 32-bit range cannot overflow.
int64_t mul_div(int64_t a, int64_t b, int64_t c) {
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    uint64_t ua = uint64_t(a < 0 ? -a : a);
    uint64_t ub = uint64_t(b < 0 ? -b : b);
    uint64_t uc = uint64_t(c < 0 ? -c : c);
    uint64_t q = ua * ub / uc;
    return negative ? -int64_t(q) : int64_t(q);
}

int outcode(int64_t x, int64_t y) {
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x >= SCREEN_W)
        code |= 2;
    if (y < 0)
        code |= 8;
    else if (y >= SCREEN_H)
        code |= 4;
    return code;
}

// One horizontal run of len pixels from (x, y), clipped to the screen.
void span(int64_t x, int64_t y, int64_t len, uint8_t colour) {
    if (y < 0 || y >= SCREEN_H) return;
    if (x < 0) {
        len += x;
        x = 0;
    }
    if (x + len > SCREEN_W) len = SCREEN_W - x;
    if (len <= 0) return;
    std::memset(back_buffer + y * SCREEN_W + x, colour, size_t(len));
}

void plot_clipped(int64_t x, int64_t y, uint8_t colour) {
    if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) back_buffer[y * SCREEN_W + x] = colour;
}

// True when the square around a circle of radius r misses the screen, so nothing of it shows.
bool circle_off_screen(int64_t cx, int64_t cy, int64_t r) {
    return cx + r < 0 || cx - r >= SCREEN_W || cy + r < 0 || cy - r >= SCREEN_H;
}

// Crossings of the scanline in progress. No polygon of at most 320 points crosses a row more often.
constexpr int MAX_CROSSINGS = 320;
int32_t crossings[MAX_CROSSINGS];

} // namespace

int gfx_discard = 0;

void gfx_set_discard(int on) {
    gfx_discard = on != 0;
}

int gfx_outcode(int32_t x, int32_t y) {
    return outcode(x, y);
}

void gfx_clear(uint8_t colour) {
    if (gfx_discard) return;
    std::memset(back_buffer, colour, SCREEN_BYTES);
}

void gfx_put_pixel(int32_t x, int32_t y, uint8_t colour) {
    if (gfx_discard) return;
    plot_clipped(x, y, colour);
}

uint8_t gfx_get_pixel(int32_t x, int32_t y) {
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) return 0;
    return back_buffer[y * SCREEN_W + x];
}

void gfx_line(int32_t x0_in, int32_t y0_in, int32_t x1_in, int32_t y1_in, uint8_t colour) {
    if (gfx_discard) return;
    // Cohen-Sutherland: move each end point outside the screen to where the line crosses the
    // edge it lies beyond. A crossing always lies between the two current end points, so the
    // values stay within the 32-bit range of the arguments.
    int64_t x0 = x0_in, y0 = y0_in, x1 = x1_in, y1 = y1_in;
    int c0 = outcode(x0, y0), c1 = outcode(x1, y1);
    while (c0 | c1) {
        if (c0 & c1) return; // wholly on the outer side of one edge
        int k = c0 ? c0 : c1;
        int64_t dx = x1 - x0, dy = y1 - y0, x, y;
        if (k & 4) {
            x = x0 + mul_div(SCREEN_H - 1 - y0, dx, dy);
            y = SCREEN_H - 1;
        } else if (k & 8) {
            x = x0 + mul_div(0 - y0, dx, dy);
            y = 0;
        } else if (k & 2) {
            y = y0 + mul_div(SCREEN_W - 1 - x0, dy, dx);
            x = SCREEN_W - 1;
        } else {
            y = y0 + mul_div(0 - x0, dy, dx);
            x = 0;
        }
        if (k == c0) {
            x0 = x;
            y0 = y;
            c0 = outcode(x0, y0);
        } else {
            x1 = x;
            y1 = y;
            c1 = outcode(x1, y1);
        }
    }

    // Bresenham between two end points on the screen: every step stays inside their box.
    int dx = int(x1 > x0 ? x1 - x0 : x0 - x1);
    int dy = int(y1 > y0 ? y1 - y0 : y0 - y1);
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int x = int(x0), y = int(y0);
    const int xe = int(x1), ye = int(y1);
    for (;;) {
        back_buffer[y * SCREEN_W + x] = colour;
        if (x == xe && y == ye) break;
        int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void gfx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    gfx_line(x0, y0, x1, y0, colour);
    gfx_line(x1, y0, x1, y1, colour);
    gfx_line(x1, y1, x0, y1, colour);
    gfx_line(x0, y1, x0, y0, colour);
}

void gfx_fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    if (gfx_discard) return;
    if (x1 < x0) {
        int32_t t = x0;
        x0 = x1;
        x1 = t;
    }
    if (y1 < y0) {
        int32_t t = y0;
        y0 = y1;
        y1 = t;
    }
    if (x0 < 0) x0 = 0;
    if (x1 > SCREEN_W - 1) x1 = SCREEN_W - 1;
    if (y0 < 0) y0 = 0;
    if (y1 > SCREEN_H - 1) y1 = SCREEN_H - 1;
    if (x1 < x0 || y1 < y0) return;
    uint8_t* row = back_buffer + y0 * SCREEN_W + x0;
    if (x0 == x1) {
        for (int32_t y = y0; y <= y1; y++, row += SCREEN_W) *row = colour;
    } else {
        for (int32_t y = y0; y <= y1; y++, row += SCREEN_W)
            std::memset(row, colour, size_t(x1 - x0 + 1));
    }
}

void gfx_polygon(const Point* points, int count, uint8_t colour) {
    if (!points || count < 2) return;
    for (int i = 0; i + 1 < count; i++)
        gfx_line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour);
    gfx_line(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y, colour);
}

void gfx_fill_polygon(const Point* points, int count, uint8_t colour) {
    if (gfx_discard) return;
    if (!points || count < 3) return;
    int32_t ymin = points[0].y, ymax = points[0].y;
    for (int i = 1; i < count; i++) {
        if (points[i].y < ymin) ymin = points[i].y;
        if (points[i].y > ymax) ymax = points[i].y;
    }
    if (ymin < 0) ymin = 0;
    if (ymax > SCREEN_H - 1) ymax = SCREEN_H - 1;

    for (int32_t y = ymin; y <= ymax; y++) {
        int n = 0;
        for (int i = 0; i < count; i++) {
            const Point& a = points[i];
            const Point& b = points[i + 1 == count ? 0 : i + 1];
            if (!((a.y <= y && y < b.y) || (b.y <= y && y < a.y))) continue;
            if (n == MAX_CROSSINGS) break; // more crossings than the list holds: drop the rest
            // y lies between a.y and b.y, so the crossing lies between a.x and b.x.
            crossings[n++] = int32_t(
                int64_t(a.x) + mul_div(int64_t(y) - a.y, int64_t(b.x) - a.x, int64_t(b.y) - a.y));
        }
        for (int i = 1; i < n; i++) { // insertion sort, ascending
            int32_t v = crossings[i];
            int j = i - 1;
            while (j >= 0 && crossings[j] > v) {
                crossings[j + 1] = crossings[j];
                j--;
            }
            crossings[j + 1] = v;
        }
        uint8_t* row = back_buffer + y * SCREEN_W;
        for (int k = 0; k + 1 < n; k += 2) {
            // Fill [left, right): the right crossing itself stays empty, but a right crossing
            // beyond the screen lets the span reach column 319.
            int32_t a = crossings[k] < 0 ? 0 : crossings[k];
            int32_t b = crossings[k + 1] > SCREEN_W ? SCREEN_W : crossings[k + 1];
            if (b - a > 0) std::memset(row + a, colour, size_t(b - a));
        }
    }
}

void gfx_circle(int32_t cx_in, int32_t cy_in, int32_t r, uint8_t colour) {
    if (gfx_discard) return;
    const int64_t cx = cx_in, cy = cy_in;
    if (r < 0 || circle_off_screen(cx, cy, r)) return;
    int64_t x = 0, y = r, d = 3 - 2 * int64_t(r);
    while (x <= y) {
        plot_clipped(cx + x, cy + y, colour);
        plot_clipped(cx - x, cy + y, colour);
        plot_clipped(cx + x, cy - y, colour);
        plot_clipped(cx - x, cy - y, colour);
        plot_clipped(cx + y, cy + x, colour);
        plot_clipped(cx - y, cy + x, colour);
        plot_clipped(cx + y, cy - x, colour);
        plot_clipped(cx - y, cy - x, colour);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            y--;
        }
        x++;
    }
}

void gfx_fill_circle(int32_t cx_in, int32_t cy_in, int32_t r, uint8_t colour) {
    if (gfx_discard) return;
    const int64_t cx = cx_in, cy = cy_in;
    if (r < 0 || circle_off_screen(cx, cy, r)) return;
    int64_t x = 0, y = r, d = 3 - 2 * int64_t(r);
    while (x <= y) {
        span(cx - x, cy - y, 2 * x + 1, colour);
        span(cx - x, cy + y, 2 * x + 1, colour);
        span(cx - y, cy - x, 2 * y + 1, colour);
        span(cx - y, cy + x, 2 * y + 1, colour);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            y--;
        }
        x++;
    }
}
