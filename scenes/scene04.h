// scene04.h -- a window on scene 4's state for the tests and the benchmark: its operations, the
// emoticons, the clinks and the small rules of its frame. The show itself only uses
// scene04_entry.
#pragma once

#include "gfx/image.h"
#include "toolkit/chat.h"
#include "video/video.h"

#include <cstdint>

constexpr int SCENE04_EMOTICONS = 20;
constexpr int SCENE04_LINES = 5;
constexpr int SCENE04_CLINKS = 3;

struct Scene04Emoticon {
    int active;
    int32_t base_x;
    int32_t y;                   // 1/16 pixel
    int32_t speed;               // rise in 1/16 pixel per frame
    int32_t phase;               // sway, 0..1023
    int32_t kind;                // 0..3
    uint32_t email_ms, demon_ms; // drawn at setup, kept for the whole scene
};

// Everything the scene keeps between frames; setup resets it, cleanup frees what it holds.
struct Scene04State {
    Palette palette;
    SpriteSheet sheet = {nullptr, 0, 0}; // "images\\mots.raw": emoticons, emails, demons, sparks
    int sheet_loaded;
    int clink = -1; // sample handle of "audios\\verre.wav", -1 when absent
    int clinked[SCENE04_CLINKS];
    int clink_seen; // a clink has happened
    int32_t spark_x, spark_y;
    uint32_t clink_tick;
    uint32_t next_emoticon_ms;
    int emoticon_count;
    uint32_t last_rotation;
    int music_started;
    char lines[SCENE04_LINES][48];
    char tags[3][16]; // "#émoticone", "#émail", "#démon" in display codes
    Scene04Emoticon emoticons[SCENE04_EMOTICONS];
    ChatPanel panel;
};

Scene04State* scene04_state();

// How far each glass has slid towards the other at ms: 0..33 pixels.
int32_t scene04_approach(uint32_t ms);
// Sprite cell of emoticon slot i at tick t and ms.
int scene04_cell(const Scene04Emoticon& e, int i, uint32_t t, uint32_t ms);
// Spark frame 0..7 at tick t, or -1 when no sparks fly.
int scene04_spark_frame(uint32_t t);
// A stemmed glass with its drink and bubbles, rim centre at (x, y), at tick t.
void scene04_draw_glass(int32_t x, int32_t y, uint32_t t);
// A tag label pointing at (x, y).
void scene04_draw_tag(int32_t x, int32_t y, const char* tag);
