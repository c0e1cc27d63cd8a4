// scene03.h -- a window on scene 3's state for the tests and the benchmark: its operations, the
// letters in flight, the pile and the small rules of its frame. The show itself only uses
// scene03_entry.
#pragma once

#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE03_LETTERS = 300;
constexpr int SCENE03_COLUMNS = 40;
constexpr int SCENE03_COLUMN_CELLS = 25;
constexpr int SCENE03_LINES = 4;

struct Scene03Letter {
    int active;
    int32_t x, y;   // 1/16 pixel
    int32_t vx, vy; // 1/16 pixel per frame
    uint8_t code;
};

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene03State {
    char lines[SCENE03_LINES][48];
    char fill[16]; // "Débordé. " in display codes
    int fill_length;
    int next_letter; // index into the fill text of the next letter to spill
    int volume_step; // highest ticking volume step applied, -1 before the first
    int music_started;
    int ticking_started;
    int ticking_fading;
    int ticking = -1; // sample handle of "audios\\tictac.wav", -1 when absent
    Palette cold, hot, palette;
    Scene03Letter letters[SCENE03_LETTERS];
    int heights[SCENE03_COLUMNS];
    uint8_t pile[SCENE03_COLUMNS][SCENE03_COLUMN_CELLS]; // bottom first
    ChatPanel panel;
};

Scene03State* scene03_state();

// Cells of the box filled at ms: 0 before 800, (ms - 800)^2 / 88360 + 1, 250 from 5500.
int32_t scene03_fill_count(uint32_t ms);
// Pile column under a letter at x (1/16 pixel), 0..39.
int scene03_column(int32_t x);
// One letter out of the box's bottom row into the first free slot (three draws); nothing when
// all slots fly.
void scene03_spill();
// One frame of flight for every letter: gravity, bounces off the sides, landing and slumping.
void scene03_move_letters();
// Heat 0..256 of the colours: the box's filling and the highest column.
int32_t scene03_heat(uint32_t ms);
