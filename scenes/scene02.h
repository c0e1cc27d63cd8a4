// scene02.h -- the test card scene's state and its timing rules, for the tests.
#pragma once

#include "gfx/font.h"
#include "gfx/image.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE02_MAX_HOLES = 64;

struct Scene02Hole {
    int32_t x, y, kind;
};

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene02State {
    Palette palette;
    SpriteSheet sheet; // "images\\mots.raw": sight, muzzle flash and holes
    int sheet_loaded;
    FontSheet font; // "font2\\font.raw": the large words
    int font_loaded;
    int burst; // sample handle of "audios\\rafale.wav", -1 when absent
    Scene02Hole holes[SCENE02_MAX_HOLES];
    int hole_count;
    int shots[3];          // shots fired in each volley
    uint32_t last_shot_ms; // shared by the volleys
    int32_t last_hole_x, last_hole_y;
    int shake;              // frames of shaking left; also the amplitude
    int flash;              // frames of muzzle flash left
    uint32_t last_rotation; // tick of the last colour bar rotation
    int music_started;
    ChatPanel panel;
};

Scene02State* scene02_state();
// The volley (0..2) whose start has come at ms; 0 before the first.
int scene02_volley(uint32_t ms);
// Where the sight settles in a volley: 160 + sin(start) * 40 / 256.
int32_t scene02_target_x(int volley);
// Static pixels drawn at ms: none before 10100 ms, growing to 4660, then 20000 from 11500 ms.
int32_t scene02_static_pixels(uint32_t ms);
