// effects.h -- the scenes' small shared tools: the random generator (random.h), sine lookups,
// screen noise, recolouring and clipped drawing of sheet fonts, and drawing large pictures into
// textures.
#pragma once

#include "gfx/camera.h"
#include "gfx/font.h"
#include "toolkit/random.h"

#include <cstdint>

int32_t sin1024(int32_t angle); // amplitude 256, 1024 units a turn
int32_t cos1024(int32_t angle);

// count random pixels of colours base..base+15 anywhere on the screen.
void scatter_noise(int32_t count, int32_t base);
// Spreads a sheet font's pixel values over entries base..base+count-1.
void font_remap_levels(FontSheet* font, int32_t base, int32_t count);
// sheet_draw_text clipped pixel by pixel, for text partly off the screen.
void font_draw_clipped(const FontSheet* font, const char* text, int32_t x, int32_t y);

// Draws a 320x200 window of a large picture with its point (px, py) at (px + ox, py + oy).
using TextureDraw = void (*)(int32_t ox, int32_t oy);
// Fills the texture tile by tile through the back buffer, keeping the sound going in between.
void render_to_texture(Texture* texture, TextureDraw draw);
