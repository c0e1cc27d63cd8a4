// scene05.h -- the flight over the map of words: the scene's state and its timing rules, for the
// tests. The show itself only uses scene05_entry.
#pragma once

#include "gfx/camera.h"
#include "gfx/image.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE05_WORDS = 6;
constexpr int32_t SCENE05_MAP_W = 640, SCENE05_MAP_H = 400;

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene05State {
    Palette palette;
    char words[SCENE05_WORDS][32]; // display codes
    char captions[2][48];
    ChatPanel panel;
    SpriteSheet sheet; // "images\\mots.raw": the two icons on the map
    int sheet_loaded;
    int burst;   // sample handle of "audios\\rafale.wav", -1 when absent
    Texture map; // 640x400
    int map_made;
    Camera camera;
    int first_frame_done;
    int burst_played;
};

// The scene's frame, called directly (the show goes through scene05_entry).
void scene05_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
Scene05State* scene05_state();
// Frees the map as if setup had not found the memory for it.
void scene05_forget_map();
// Top-left corner of word i on the map.
void scene05_word_place(int i, int32_t* x, int32_t* y);
// Shake amplitude and angle shake at ms, with or without the burst played.
void scene05_shake(uint32_t ms, int burst_played, int32_t* amplitude, int32_t* angle);
// Row of character i of the second caption line at ms; above 200 it is no longer drawn.
int32_t scene05_letter_y(uint32_t ms, int i, int length);
