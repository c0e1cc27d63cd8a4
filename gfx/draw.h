// draw.h -- clipped drawing on back_buffer: pixels, lines, rectangles, polygons, circles, discs.
//
// Every operation writes palette indexes straight into back_buffer (opaque, no blending) and clips
// to the 320x200 screen; none of them presents. Coordinates are signed 32-bit and may lie anywhere.
#pragma once

#include <cstdint>

struct Point {
    int32_t x;
    int32_t y;
};

// Clip code of a point: 1 left of the screen, else 2 right of it; plus 8 above, else 4 below.
int gfx_outcode(int32_t x, int32_t y);

// Drawing nobody will see (a run playing the scenes before its start scene): while on, the
// primitives of this file, the fonts, the camera and the blits return without drawing, and do
// nothing else differently.
void gfx_set_discard(int on);
extern int gfx_discard;

void gfx_clear(uint8_t colour);                           // all 64000 bytes
void gfx_put_pixel(int32_t x, int32_t y, uint8_t colour); // nothing off the screen
uint8_t gfx_get_pixel(int32_t x, int32_t y);              // 0 off the screen
void gfx_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour); // both ends drawn
// Outline: four lines (x0,y0)-(x1,y0)-(x1,y1)-(x0,y1)-(x0,y0).
void gfx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// Filled rectangle with both corners included, the corners given in any order.
void gfx_fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
// Closed outline through the points; nothing below two points.
void gfx_polygon(const Point* points, int count, uint8_t colour);
// Scanline fill with half-open edges: a row y is inside an edge when y0 <= y < y1, and each span
// runs from its left crossing up to, not including, its right crossing. A span whose right
// crossing lies beyond the screen is filled up to column 319. Nothing below three points.
void gfx_fill_polygon(const Point* points, int count, uint8_t colour);
// Midpoint circle outline of radius r (r = 0: the centre pixel; r < 0: nothing).
void gfx_circle(int32_t cx, int32_t cy, int32_t r, uint8_t colour);
// Filled disc of radius r drawn as horizontal spans (r = 0: the centre pixel; r < 0: nothing).
void gfx_fill_circle(int32_t cx, int32_t cy, int32_t r, uint8_t colour);
