// scene10.h -- a window on scene 10's state for the tests: its three operations, the wall, the
// camera and the rules of its frame (glitch level, target, readout, tearing, the ending's fade).
// The show itself only uses scene10_entry.
#pragma once

#include "gfx/camera.h"
#include "gfx/font.h"
#include "video/video.h"

#include <cstdint>

void scene10_setup();
void scene10_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
void scene10_cleanup();

constexpr uint32_t SCENE10_PANEL_TICK = 630;
constexpr uint32_t SCENE10_ENDING_TICK = 1462;
constexpr int SCENE10_WALL_W = 640;
constexpr int SCENE10_WALL_H = 400;
constexpr int SCENE10_READOUT_SIZE = 16; // "TRACK ddd ddd" and the terminator

// Palette entries.
constexpr uint8_t SCENE10_C_WALL = 1;
constexpr uint8_t SCENE10_C_FRAME = 2;
constexpr uint8_t SCENE10_C_MARKER = 3;
constexpr uint8_t SCENE10_C_READOUT = 4;
constexpr uint8_t SCENE10_C_LINE = 5;
constexpr uint8_t SCENE10_C_BAR = 6;

struct Scene10State {
    Palette base;    // the scene's colours
    Palette working; // this frame's, with the glitch's swaps
    FontSheet font;
    int font_loaded;
    Texture wall;
    int wall_created;
    Camera camera;
    int32_t tilt;
    int music_started;
    int music_again; // the music's return at the ending
};
Scene10State* scene10_state();

// Glitch level 0..256 at ms: 0 before 3500 ms, rising to 256 at 7000 ms.
int32_t scene10_glitch(uint32_t ms);
// The tracked point on the wall at tick t under glitch level p.
void scene10_target(uint32_t t, int32_t p, int32_t* cx, int32_t* cy);
// "TRACK " and both coordinates as three digits (a negative value as 000, the last three digits
// of a larger one).
void scene10_readout(char out[SCENE10_READOUT_SIZE], int32_t cx, int32_t cy);
// n bands of rows in [y0, y1), each rotated sideways by up to `amplitude` pixels.
void scene10_tear_rows(int32_t n, int32_t amplitude, int32_t y0, int32_t y1);
// Level of the ending's words u ms after they start.
int scene10_ending_level(uint32_t u);
// The wall drawn into back_buffer with its top-left at (ox, oy), as for one tile.
void scene10_draw_wall(int32_t ox, int32_t oy);
// Frees the wall as if setup had not been able to get it.
void scene10_forget_wall();
