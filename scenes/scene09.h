// scene09.h -- the fire scene's state, its fire and its sparks, for the tests. The show itself only
// uses scene09_entry.
#pragma once

#include "gfx/image.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE09_LINES = 5;
constexpr int SCENE09_LINE_BYTES = 40;
constexpr int SCENE09_COLUMNS = 160;
constexpr int SCENE09_ROWS = 101; // row 100 is the source row, rows 0..99 are shown
constexpr int SCENE09_SPARKS = 40;

struct Scene09Spark {
    int active;
    int32_t x, y;   // 1/16 pixel
    int32_t vx, vy; // 1/16 pixel per frame
    int32_t age;    // frames
};

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene09State {
    Palette palette;
    char lines[SCENE09_LINES][SCENE09_LINE_BYTES]; // the poem in display codes
    uint8_t heat[SCENE09_ROWS][SCENE09_COLUMNS];
    Scene09Spark sparks[SCENE09_SPARKS];
    SpriteSheet sheet; // "images\\mots.raw": the spark frames
    int sheet_loaded;
    int crackle; // "audios\\crepite.wav", -1 when absent
    int music_started;
    int crackle_started;
    int crackle_fading;
    ChatPanel panel;
};

Scene09State* scene09_state();

// Fire intensity (0..90) and cooling threshold (20..256) at ms.
int32_t scene09_intensity(uint32_t ms);
int32_t scene09_cooling(uint32_t ms);
// One step of the fire at tick t: the source row, then every row rises one row, drifting and
// cooling by the shared random generator, whose state is advanced in place.
void scene09_fire_step(int32_t intensity, int32_t cooling, uint32_t t);
// The heat field over the whole back buffer at double size, upside down when flipped.
void scene09_fire_draw(int flipped);
// Two spark births, each into the first free slot.
void scene09_sparks_spawn();
// Moves, ages, frees and draws the active sparks.
void scene09_sparks_step(int flipped);
// Scene level of a frame: 256, then the panel's dimming from tick 1015, never below 140.
int scene09_scene_level(uint32_t t);
