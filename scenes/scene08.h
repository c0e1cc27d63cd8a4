// scene08.h -- the gagged face scene's state and the small rules of its frame, for the tests. The
// show itself only uses scene08_entry.
#pragma once

#include "gfx/draw.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE08_LINES = 6;
constexpr int SCENE08_LINE_BYTES = 40;
constexpr int SCENE08_BANDS = 5;

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene08State {
    Palette palette;
    char lines[SCENE08_LINES][SCENE08_LINE_BYTES]; // the poem in display codes
    int twang;                                     // "audios\\elastiq.wav", -1 when absent
    int band_played[SCENE08_BANDS];
    int music_started;
    int32_t wobble_t; // the frame's tick, shared by every shape of the frame
    int32_t wobble_w; // the frame's wobble amplitude
    ChatPanel panel;
};

Scene08State* scene08_state();

// Bands whose snap time has come at ms (0..5).
int scene08_bands_on(uint32_t ms);
// Wobble amplitude: 0 up to 8900 ms, rising to 12, calming down from 13800 ms, 0 from 15000 ms.
int32_t scene08_wobble_amplitude(uint32_t ms);
// Mouth opening with n bands on at tick t: 26 - 5n (at least 0), 4 more while it flaps.
int32_t scene08_mouth_opening(int n, uint32_t t);
// How far each pupil has moved towards the nose at ms: 0 up to 6900 ms, then up to 10.
int32_t scene08_cross_shift(uint32_t ms);
// A point of the face moved by the wobble of tick t and amplitude w.
Point scene08_wobble(Point p, int32_t t, int32_t w);
// Band j's middle point at ms (before the wobble), twanging for 900 ms after its snap.
Point scene08_band_middle(int j, uint32_t ms);
// Letter l of the falling last line (length len) at ms: 1 and its place when it is drawn.
int scene08_falling_letter(int l, int len, uint32_t ms, int32_t* x, int32_t* y);
