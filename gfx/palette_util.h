// palette_util.h -- building and animating palettes: copy, interpolation, rotation, generators.
//
// These work on caller-owned Palette buffers (768 bytes of 6-bit levels). Only the rotations and
// palette_scale_apply send anything to the DAC, through palette_set / palette_apply.
#pragma once

#include "video/video.h"

// Copies 768 bytes; the buffers may overlap.
void palette_copy(Palette dst, const Palette src);
// out = (int)(from + (to - from) * t) for each byte, in single precision, truncated towards zero.
// t is not clamped; out may be the same buffer as from or to.
void palette_lerp(Palette out, const Palette from, const Palette to, float t);
// Entries first+1..last move one place down, entry first goes to last; then palette_set(pal).
void palette_rotate_down(Palette pal, int first, int last);
// Entries first..last-1 move one place up, entry last goes to first; then palette_set(pal).
void palette_rotate_up(Palette pal, int first, int last);
// Every byte times factor, truncated, applied at once (pal itself is not changed).
void palette_scale_apply(const Palette pal, float factor);

// Generators: each fills out with a whole 256-entry palette.
void palette_make_grey(Palette out);       // entry i = (i/4, i/4, i/4)
void palette_make_red_ramp(Palette out);   // black, then red rising to white
void palette_make_green_ramp(Palette out); // black, then green rising to white
void palette_make_blue_ramp(Palette out);  // black, then blue rising to white
void palette_make_hue_wheel(Palette out);  // black, then 255 hues round the colour wheel
