// chat.h -- the assistant's chat panel and the typewriter that types the poem lines.
#pragma once

#include "gfx/font.h"

#include <cstdint>

constexpr int CHAT_TEXT_SIZE = 1024;
constexpr int CHAT_MAX_LINES = 24;
constexpr int CHAT_LINE_CHARS = 36;

struct ChatPanel {
    char text[CHAT_TEXT_SIZE]; // the reply in display codes, zero-terminated
    int line_start[CHAT_MAX_LINES];
    int line_length[CHAT_MAX_LINES];
    int line_count;
    int total; // characters that will be typed
    int x, y, width, height;
    int duration; // ticks
    int revealed;
    int last_click;
    int opened;
    int music_paused;
    int drone_fading;
};

// Wraps the UTF-8 reply into the panel; y < 0 puts the panel 8 pixels above the screen's bottom.
void chat_set_message(ChatPanel* panel, const char* reply, int y, int ms);
// Draws the panel at panel time t (ticks since it opened); returns the characters revealed.
int chat_draw(ChatPanel* panel, uint32_t t);
// Scene level under the panel: from 256 down to 72 over 35 ticks.
int chat_dim_level(uint32_t t);
// Panel time at which the last character shows.
int chat_typing_end(const ChatPanel* panel);
// A scene frame's panel: from scene tick open_tick on, draws it at panel time t - open_tick and
// returns the scene level under it (chat_dim_level); before that, draws nothing and returns 256.
int chat_frame(ChatPanel* panel, uint32_t t, uint32_t open_tick);
// Types a line of display codes at 30 characters a second, each dropping 6 pixels into place;
// x < 0 centres it. Returns 1 once the whole line shows.
int typewriter_draw(int x, int y, const char* text, uint8_t colour, const Font* font, uint32_t t);
// Typing time in ticks of a line started at start_ms (ms >= start_ms): 0 at its exact start,
// else the milliseconds rounded to the nearest tick but at least 1.
uint32_t typewriter_time(uint32_t ms, uint32_t start_ms);
