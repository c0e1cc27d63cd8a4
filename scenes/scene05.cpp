// scene05.cpp -- scene 5: a camera flight over a 640x400 map of words. The camera glides from
// word to word of "Tétin, tétine et tête-à-queue.", turns one and a half times while zooming out,
// cuts to "Patin" and ends on "et patatras." with a burst and a strong shake; then the letters of
// "patatras." fall out of the caption band. The assistant's chat panel opens at tick 875.
#include "scenes/scene05.h"

#include "gfx/camera_keys.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Paints a 640x400 picture once into a texture at setup, then films it with a keyed camera and
// lays a caption band over the result. scene05_entry steps the runner, which holds the setup,
// frame and cleanup functions; they share the one state object, and the frame relies on the map,
// captions and camera that setup leaves there. Time arrives in ticks, which the camera keys use
// directly, while sound, shake and captions use milliseconds derived from them. The shake and the
// fall of the letters depend only on their arguments, so they can be checked without drawing a
// frame.
const SceneTiming scene05_timing = {2086, 56, 70};

namespace {

constexpr uint32_t SEED = 19018;
constexpr uint32_t MAP_SEED = 659918;
constexpr uint32_t CHAT_START = 875; // tick
constexpr int REPLY_MS = 17300;
// At 70 ticks a second 9200 ms is tick 644, the key where the camera reaches the last word, so the
// two have to move together.
constexpr uint32_t BURST_MS = 9200;
constexpr uint32_t SETTLE_MS = 10800;
constexpr uint32_t FALL_MS = 9500;
constexpr uint32_t LINE1_END_MS = 5800;
constexpr uint32_t LINE2_MS = 6000;
constexpr int FALLING = 9; // the letters of "patatras."

// Palette entries.
constexpr uint8_t C_CENTRE = 9, C_BARS = 10, C_WORDS = 11, C_ARCS = 12, C_FRAME = 13,
                  C_CAPTION = 14, C_BAND = 15, C_SHADOW = 16;
constexpr int SHEET_FIRST = 160, SHEET_LAST = 239;
constexpr int SHEET_W = 256, SHEET_H = 96;

// Index i ties a word to WORD_X[i] and WORD_Y[i]. The camera keys and the two icons repeat these
// positions as plain numbers, so moving a word means changing them too.
const char* const WORDS[SCENE05_WORDS] = {"Tétin,", "tétine", "et tête-à-queue.",
                                          "Patin",  "patine", "et patatras."};
constexpr int32_t WORD_X[SCENE05_WORDS] = {60, 300, 180, 440, 430, 260};
constexpr int32_t WORD_Y[SCENE05_WORDS] = {80, 140, 270, 70, 200, 340};
const char* const CAPTIONS[2] = {"Tétin, tétine et tête-à-queue.", "Patin patine et patatras."};

const char* const REPLY =
    "Je ne comprends pas ce que vous voulez dire avec cette phrase, il semble que vous utilisez "
    "des termes sans aucun sens ou sans contexte. Il est important de communiquer de "
    "mani\xC3\xA8re "
    "claire et concise pour que je puisse vous aider. Si vous avez une question ou une demande, "
    "je suis \xC3\xA0 votre disposition.";

// The targets are word centres: "Tétin," is 6 letters of 8 pixels at (60, 80), which gives 60 + 24
// and 80 + 8. Angles count 1024 to a turn, so 1536 is one and a half turns. The hold at 378
// followed by a key elsewhere at 420 makes the cut.
const CameraKey KEYS[9] = {
    {0, 84, 88, 900, 0, EASE_LINEAR},       {70, 84, 88, 900, 0, EASE_SPLINE},
    {161, 324, 148, 800, 0, EASE_SPLINE},   {245, 244, 278, 640, 0, EASE_SMOOTH},
    {378, 244, 278, 420, 1536, EASE_HOLD},  {420, 460, 78, 800, 0, EASE_SPLINE},
    {532, 454, 208, 760, -24, EASE_SMOOTH}, {644, 308, 348, 1200, 40, EASE_HOLD},
    {875, 308, 348, 1200, 40, EASE_HOLD},
};

Scene05State state = {{}, {}, {}, {}, {nullptr, 0, 0}, 0, -1, {nullptr, 0, 0, WRAP_NONE, 0, 0},
                      0,  {}, 0,  0};

// One 320x200 window of the map, its point (x, y) drawn at (x + ox, y + oy).
void draw_map(int32_t ox, int32_t oy) {
    // The background darkens or lightens in steps down the map and alternates every 8 rows: row 0
    // gets 8, row 8 gets 7, row 399 gets 8 - 4 - 1 = 3. The result stays in 3..8, inside the
    // gradient at entries 1 to 8.
    for (int32_t y = 0; y < SCENE05_MAP_H; y++) {
        const int32_t c = 8 - (5 * y) / 400 - ((y / 8) % 2);
        gfx_line(ox, oy + y, ox + 639, oy + y, uint8_t(c));
    }
    // A window redraws the whole map shifted by (ox, oy), so the arcs must come out the same in
    // each one; without this seed they would break where windows meet.
    rng_seed(MAP_SEED);
    for (int n = 0; n < 70; n++) {
        const int32_t cx = rng_range(0, 640);
        const int32_t cy = rng_range(0, 400);
        const int32_t r = rng_range(40, 200);
        const int32_t a = rng_range(0, 1023);
        const int32_t len = rng_range(60, 200);
        // An arc is a chain of chords 4 units of angle long. With len = 60 the last k is 56, which
        // makes 14 chords. The angles can pass 1023, so the drawing counts on cos1024 and sin1024
        // wrapping.
        for (int32_t k = 4; k < len; k += 4) {
            const int32_t b0 = a + k - 4, b1 = a + k;
            gfx_line(ox + cx + r * cos1024(b0) / 256, oy + cy + r * sin1024(b0) / 256,
                     ox + cx + r * cos1024(b1) / 256, oy + cy + r * sin1024(b1) / 256, C_ARCS);
        }
    }
    gfx_line(ox + 320, oy + 12, ox + 320, oy + 387, C_CENTRE);
    gfx_line(ox + 321, oy + 12, ox + 321, oy + 387, C_CENTRE);
    gfx_fill_rect(ox + 158, oy + 12, ox + 162, oy + 387, C_BARS);
    gfx_fill_rect(ox + 478, oy + 12, ox + 482, oy + 387, C_BARS);
    gfx_circle(ox + 320, oy + 200, 60, C_BARS);
    gfx_circle(ox + 320, oy + 200, 61, C_BARS);
    gfx_fill_circle(ox + 320, oy + 200, 4, C_BARS);
    const int32_t corners[4][2] = {{90, 90}, {550, 90}, {90, 310}, {550, 310}};
    for (const auto& c : corners) gfx_circle(ox + c[0], oy + c[1], 36, C_CENTRE);
    gfx_rect(ox + 4, oy + 4, ox + 635, oy + 395, C_FRAME);
    gfx_fill_rect(ox, oy, ox + 639, oy + 3, C_FRAME);
    gfx_fill_rect(ox, oy + 396, ox + 639, oy + 399, C_FRAME);
    gfx_fill_rect(ox, oy, ox + 3, oy + 399, C_FRAME);
    gfx_fill_rect(ox + 636, oy, ox + 639, oy + 399, C_FRAME);
    for (int i = 0; i < SCENE05_WORDS; i++) {
        font_draw_text(ox + WORD_X[i] + 1, oy + WORD_Y[i] + 1, state.words[i], C_SHADOW,
                       &font_8x16);
        font_draw_text(ox + WORD_X[i], oy + WORD_Y[i], state.words[i], C_WORDS, &font_8x16);
    }
    // Cells 16 and 17 open the third row of a sheet 8 cells wide. They sit 8 pixels after "tétine"
    // (300 + 48 + 8) and after "Patin" (440 + 40 + 8).
    if (state.sheet_loaded) {
        sprite_blit_cell_key(&state.sheet, 16, 8, 32, 32, ox + 356, oy + 136, 0);
        sprite_blit_cell_key(&state.sheet, 17, 8, 32, 32, ox + 488, oy + 62, 0);
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < SCENE05_WORDS; i++)
        text_to_display(state.words[i], WORDS[i], int(sizeof state.words[i]));
    for (int i = 0; i < 2; i++)
        text_to_display(state.captions[i], CAPTIONS[i], int(sizeof state.captions[i]));
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);

    std::memset(state.palette, 0, sizeof state.palette);
    palette_load_range("images\\mots.pal", state.palette, SHEET_FIRST, SHEET_LAST);
    // A missing sheet only costs the icons: the flag keeps draw_map from reading it and cleanup
    // from freeing it.
    state.sheet_loaded = sprite_sheet_load(&state.sheet, "images\\mots.raw", SHEET_W, SHEET_H) == 0;
    state.burst = sfx_load("audios\\rafale.wav");

    palette_gradient(state.palette, 1, 8, 34, 44, 54, 56, 61, 63);
    palette_put(state.palette, C_CENTRE, 50, 10, 12);
    palette_put(state.palette, C_BARS, 12, 22, 50);
    palette_put(state.palette, C_WORDS, 6, 12, 34);
    palette_put(state.palette, C_SHADOW, 60, 63, 63);
    palette_put(state.palette, C_ARCS, 46, 54, 60);
    palette_put(state.palette, C_FRAME, 10, 10, 16);
    palette_put(state.palette, C_CAPTION, 62, 62, 63);
    palette_put(state.palette, C_BAND, 2, 3, 6);

    state.map_made = texture_create(&state.map, SCENE05_MAP_W, SCENE05_MAP_H) == 0;
    if (state.map_made) {
        // draw_map reads state.words and state.sheet, so the text conversion and the sheet load
        // have to come before this.
        render_to_texture(&state.map, draw_map);
        // Outside the map the colour is that of its border, so the edge does not show when the
        // camera looks past it.
        texture_set_wrap(&state.map, WRAP_NONE, C_FRAME);
    }

    // Drawing the map leaves the generator on the MAP_SEED sequence; this puts it on a known one
    // whether or not the map was made.
    rng_seed(SEED);
    camera_init(&state.camera);
    gfx_clear(0);
    state.burst_played = 0;
    state.first_frame_done = 0;
    palette_fade(state.palette, 256, 0);
}

// Types the line letter by letter here, since each character may need its own row once the fall
// begins.
void draw_second_line(uint32_t ms) {
    const char* text = state.captions[1];
    const int n = int(std::strlen(text));
    const uint32_t g = typewriter_time(ms, LINE2_MS);
    // The first letter shows at once and 30 more follow for every 70 units of g: at g = 56 that is
    // 24 + 1 = 25, the full line.
    int shown = int(g * 30 / 70 + 1);
    if (shown > n) shown = n;
    const int32_t x0 = (320 - 8 * n) / 2;
    for (int i = 0; i < shown; i++) {
        const int32_t y = scene05_letter_y(ms, i, n);
        if (y > 200) continue;
        font_draw_char(x0 + 8 * i, y, uint8_t(text[i]), C_CAPTION, &font_8x16);
    }
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.first_frame_done) {
        state.first_frame_done = 1;
        music_start_faded();
    }
    const uint32_t ms = t * 1000 / 70;
    // Testing with >= and a flag fires the burst once even if the exact tick is skipped. The flag
    // is set without a sample too, because the shake depends on it, and before scene05_shake is
    // called so both start in the same frame.
    if (ms >= BURST_MS && !state.burst_played) {
        state.burst_played = 1;
        if (state.burst >= 0) sfx_play_ex(state.burst, 0, 230);
    }
    int32_t amplitude, angle;
    scene05_shake(ms, state.burst_played, &amplitude, &angle);
    camera_set_shake(&state.camera, amplitude, angle);
    camera_animate(&state.camera, KEYS, 9, t);

    if (state.map_made)
        camera_render(&state.camera, &state.map, 256, -1);
    else
        gfx_clear(C_FRAME);

    gfx_fill_rect(0, 178, 319, 199, C_BAND);
    if (ms < LINE1_END_MS)
        typewriter_draw(-1, 181, state.captions[0], C_CAPTION, &font_8x16, typewriter_time(ms, 0));
    else if (ms >= LINE2_MS)
        draw_second_line(ms);

    scene_frame_end(state.palette, chat_frame(&state.panel, t, CHAT_START),
                    phase_level(phase, permille));
}

void scene_cleanup() {
    // Each flag or handle is reset after its release, so a second cleanup, or one after
    // scene05_forget_map, frees nothing twice.
    if (state.map_made) texture_free(&state.map);
    state.map_made = 0;
    if (state.sheet_loaded) sprite_sheet_free(&state.sheet);
    state.sheet_loaded = 0;
    if (state.burst >= 0) sfx_free(state.burst);
    state.burst = -1;
}

SceneRunner runner = {&scene05_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

void scene05_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}

Scene05State* scene05_state() {
    return &state;
}

void scene05_forget_map() {
    if (state.map_made) texture_free(&state.map);
    state.map_made = 0;
}

// The index is not checked: i must be 0 to SCENE05_WORDS - 1.
void scene05_word_place(int i, int32_t* x, int32_t* y) {
    *x = WORD_X[i];
    *y = WORD_Y[i];
}

void scene05_shake(uint32_t ms, int burst_played, int32_t* amplitude, int32_t* angle) {
    if (burst_played && ms < SETTLE_MS) {
        // Falls by one every 100 ms: 16 at 9200, 11 at 9700, 1 at 10799, after which a tremor of 1
        // without rotation remains. burst_played must only be set once ms has reached BURST_MS, as
        // the subtraction is unsigned.
        const int32_t s = 16 - int32_t(ms - BURST_MS) / 100;
        *amplitude = s;
        *angle = 2 * s;
    } else {
        *amplitude = ms > BURST_MS ? 1 : 0;
        *angle = 0;
    }
}

int32_t scene05_letter_y(uint32_t ms, int i, int length) {
    const int first = length - FALLING;
    if (i < first || ms <= FALL_MS) return 181;
    // Letters leave 90 ms apart, from the "p" at index 16 of the 25 characters. At 10000 ms that
    // one has s = 500, so it is 250000 / 6000 = 41 rows down, at 222, and draw_second_line skips
    // it.
    const int64_t s = int64_t(ms) - FALL_MS - 90 * int64_t(i - first);
    if (s <= 0) return 181;
    const int64_t y = 181 + s * s / 6000;
    // The square is taken in 64 bits and capped before narrowing, so a late ms cannot wrap to a
    // row back on the screen.
    return y > 100000 ? 100000 : int32_t(y);
}

void scene05_entry() {
    scene_runner_step(&runner);
}
