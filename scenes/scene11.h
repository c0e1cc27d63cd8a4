// scene11.h -- a window on scene 11's state for the tests: its three operations, the cards'
// timing, the rainbow, the build stamp and the credits font. The show itself only uses
// scene11_entry.
#pragma once

#include "gfx/font.h"

#include <cstdint>

void scene11_setup();
void scene11_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
void scene11_cleanup();

constexpr int SCENE11_STAMP_SIZE = 19; // "dd/mm/yyyy - hh:mm" and the terminator
constexpr uint8_t SCENE11_RAINBOW = 64;
constexpr uint8_t SCENE11_WHITE = 224;

// The card shown at ms (0, 1 or 2) and the time into it.
int scene11_card(uint32_t ms, uint32_t* into);
// Fade level of a card u ms after it began: 300 ms in, held, 300 ms out, then 0.
int scene11_card_level(uint32_t u);
// Palette entry of letter i of a name of length letters at ms.
uint8_t scene11_letter_colour(uint32_t ms, int i, int letters);
// The stamp "dd/mm/yyyy - hh:mm" from a compiler date ("Mmm dd yyyy") and time ("hh:mm:ss").
void scene11_build_stamp(char out[SCENE11_STAMP_SIZE], const char* date, const char* time);

const char* scene11_stamp();      // the one made at setup
const uint8_t* scene11_palette(); // the scene's own 256 entries, before the fade
const Font* scene11_font();       // the credits font
int scene11_music_faded();        // 1 once the music fade-out was started
// Frees the credits glyph buffer as if setup had found no memory for it.
void scene11_forget_font();
