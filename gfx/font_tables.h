// font_tables.h -- the built-in glyph bitmaps, generated from the text art in gfx/glyphs/.
#pragma once

#include <cstdint>

extern const uint8_t FONT_8X8_GLYPHS[256][8];       // code page 850
extern const uint8_t FONT_8X16_GLYPHS[256][16];     // code page 850
extern const uint16_t FONT_16X16_GLYPHS[256][16];   // code page 437, bold
extern const uint16_t FONT_CREDITS_GLYPHS[256][16]; // Latin-1, hand-lettered
