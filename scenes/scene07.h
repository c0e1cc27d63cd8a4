// scene07.h -- points A, B and C on graph paper: the scene's state and its small rules, for the
// tests. The show itself only uses scene07_entry.
#pragma once

#include "gfx/camera.h"
#include "gfx/font.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int32_t SCENE07_SHEET_W = 960, SCENE07_SHEET_H = 600;

struct Scene07Point {
    int32_t x, y; // on the sheet
    char letter;
    uint32_t arrival_ms, glass_ms, caption_ms;
};

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene07State {
    Palette palette;
    char captions[3][32];
    ChatPanel panel;
    int glass;      // sample handle of "audios\\verre.wav", -1 when absent
    FontSheet font; // "font2\\font.raw", only while setup draws the sheet
    int font_loaded;
    Texture grid; // 320x200, tiled
    int grid_made;
    Texture sheet; // 960x600, colour 0 transparent
    int sheet_made;
    Camera camera;
    int glass_played[3];
    int first_frame_done;
    char labels[3][16]; // the last labels built
};

void scene07_frame(uint32_t elapsed, uint32_t phase, uint32_t permille);
Scene07State* scene07_state();
const Scene07Point* scene07_points(); // A, B, C
// Free a texture as if setup had not found the memory for it.
void scene07_forget_grid();
void scene07_forget_sheet();
// The growing end of the side from C back to A at ms (C itself until 8600 ms).
void scene07_third_side_end(uint32_t ms, int32_t* x, int32_t* y);
// "L (xxx,yyy)": the letter, a space and both coordinates as exactly three digits (values held
// to 0..999).
void scene07_label(char out[16], char letter, int32_t x, int32_t y);
