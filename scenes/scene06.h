// scene06.h -- the corseted wall of words: the scene's state and its timing rules, for the tests.
// The show itself only uses scene06_entry.
#pragma once

#include "gfx/camera.h"
#include "gfx/font.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int32_t SCENE06_WALL_W = 640, SCENE06_WALL_H = 400;

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene06State {
    Palette base;    // built at setup
    Palette working; // the base again at every frame, then scrambled by the wreck
    char captions[3][64];
    char repeated[80]; // "Des mots. " up to seven times
    ChatPanel panel;
    int burst; // sample handle of "audios\\rafale.wav", -1 when absent
    FontSheet big, small;
    int big_loaded, small_loaded;
    Texture wall; // 640x400, tiled
    int wall_made;
    Camera camera;
    int first_frame_done;
    int burst_played;
    int fragments; // drawn by the last frame
    int swaps;     // palette swaps of the last frame
};

void scene06_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
Scene06State* scene06_state();
// Frees the wall as if setup had not found the memory for it.
void scene06_forget_wall();
// Width of the corset's strip at ms (7900 <= ms < 9500): 320 down to 90.
int32_t scene06_strip_width(uint32_t ms);
// Copies of "Des mots. " in the caption at ms (ms < 7000).
int scene06_copies(uint32_t ms);
// Fragments and palette swaps of the wreck, e ms into it.
int scene06_fragment_count(uint32_t e);
int scene06_swap_count(uint32_t e);
