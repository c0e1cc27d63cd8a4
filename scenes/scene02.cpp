// scene02.cpp -- scene 2: a test card ("mire") swept by a gun sight and machine-gunned in three
// volleys, with bullet holes, shaking, muzzle flashes, static and the words "JE TE MIRE",
// "ET TE", "MITRAILLE"; the assistant's chat panel from tick 910.
#include "scenes/scene02.h"

#include "gfx/draw.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

const SceneTiming scene02_timing = {1807, 56, 70};

namespace {

constexpr uint32_t SEED = 201527;
constexpr uint32_t CHAT_START = 910; // tick, 13000 ms
constexpr uint32_t STOP_MS = 13000;  // shooting, sight and words end
constexpr int REPLY_MS = 12812;      // from the panel's opening to the scene's end
constexpr uint32_t LOCK_MS = 1500;   // the sight settles this long after a volley starts
constexpr uint32_t FIRE_MS = 1700;   // and fires from here on
constexpr uint32_t STATIC_MS = 10100;
constexpr uint32_t HEAVY_STATIC_MS = 11500;
constexpr uint32_t ROTATE_TICKS = 3;

// Palette entries.
constexpr uint8_t GRID = 8, BACKGROUND = 9, WHITE = 10, BLACK = 11, GREYS = 12, LETTERS = 32;
constexpr int SHEET_FIRST = 160, SHEET_LAST = 239;

struct Volley {
    uint32_t start_ms;
    int shots;
    uint32_t gap_ms;
    int volume;
};
constexpr Volley VOLLEYS[3] = {{600, 7, 120, 200}, {4700, 12, 85, 230}, {8400, 26, 55, 255}};
const char* const COUNTERS[3] = {"1/3", "2/3", "3/3"};

// UTF-8: \xC3\xA8 is e grave, \xC3\xA0 a grave.
const char* const REPLY =
    "Je ne peux pas comprendre la signification de cette phrase. Il est important de "
    "communiquer de mani\xC3\xA8re claire et respectueuse. Si vous avez une question ou une "
    "demande, je suis l\xC3\xA0 pour vous aider.";

constexpr uint8_t BARS[7][3] = {{47, 47, 47}, {47, 47, 0}, {0, 47, 47}, {0, 47, 0},
                                {47, 0, 47},  {47, 0, 0},  {0, 0, 47}};

// 320x192 picture of 32x32 cells, 10 a row, codes 32 to 91, key colour 127.
const FontSheet FONT_SHEET = {"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};

// The sprite sheet's 32x32 cells (8 a row) and where the 16x16 holes sit.
constexpr int SHEET_W = 256, SHEET_H = 96;
constexpr int CELL_SIGHT = 0, CELL_LOCKED = 1, CELL_FLASH = 2;

Scene02State state = {
    {}, {nullptr, 0, 0}, 0, FONT_SHEET, 0, -1, {}, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, {}};

// Moves the seven bar colours one place towards the lower index in the scene's own palette only:
// the frame's palette_fade shows them at the frame's levels. palette_rotate_down would also put
// the undimmed palette on the screen, and where the palette goes straight to the DAC it would
// show for a whole refresh, under the panel and in the fade-out.
void rotate_bars() {
    uint8_t* first = state.palette + 3 * 1;
    uint8_t saved[3];
    std::memcpy(saved, first, 3);
    std::memmove(first, first + 3, 3 * 6);
    std::memcpy(first + 3 * 6, saved, 3);
}

// Time into the current volley: 0 before the first one starts.
uint32_t volley_time(int r, uint32_t ms) {
    const uint32_t start = VOLLEYS[r].start_ms;
    return ms >= start ? ms - start : 0;
}

void shoot(int r, uint32_t ms) {
    const Volley& v = VOLLEYS[r];
    if (ms < v.start_ms + FIRE_MS || state.shots[r] >= v.shots ||
        ms < state.last_shot_ms + v.gap_ms) {
        return;
    }
    state.shots[r]++;
    state.last_shot_ms = ms;
    if (state.hole_count < SCENE02_MAX_HOLES) {
        const int32_t g = 30 + 40 * r;
        Scene02Hole& h = state.holes[state.hole_count++];
        h.x = scene02_target_x(r) + rng_range(-g, g);
        h.y = 100 + rng_range(-(2 * g / 3), 2 * g / 3);
        h.kind = rng_range(0, 7);
        state.last_hole_x = h.x;
        state.last_hole_y = h.y;
    }
    state.shake = 2 * r + 2;
    state.flash = 2;
    if (state.burst >= 0) sfx_play_ex(state.burst, 0, v.volume);
}

void draw_test_card(int32_t ox, int32_t oy, int r) {
    gfx_clear(BACKGROUND);
    for (int k = 0; k < 16; k++) gfx_line(ox + 20 * k, 0, ox + 20 * k, 199, GRID);
    for (int k = 0; k < 10; k++) gfx_line(0, oy + 20 * k, 319, oy + 20 * k, GRID);
    gfx_fill_circle(ox + 160, oy + 100, 72, BLACK);
    gfx_circle(ox + 160, oy + 100, 72, WHITE);
    gfx_circle(ox + 160, oy + 100, 73, WHITE);
    for (int i = 0; i < 7; i++)
        gfx_fill_rect(ox + 98 + 18 * i, oy + 52, ox + 115 + 18 * i, oy + 106, uint8_t(i + 1));
    for (int i = 0; i < 8; i++)
        gfx_fill_rect(ox + 98 + 16 * i, oy + 108, ox + 113 + 16 * i, oy + 124,
                      uint8_t(GREYS + 2 * i));
    gfx_line(ox + 160, oy + 28, ox + 160, oy + 172, WHITE);
    gfx_line(ox + 88, oy + 100, ox + 232, oy + 100, WHITE);
    gfx_circle(ox + 30, oy + 30, 14, WHITE);
    gfx_circle(ox + 290, oy + 30, 14, WHITE);
    gfx_circle(ox + 30, oy + 170, 14, WHITE);
    gfx_circle(ox + 290, oy + 170, 14, WHITE);
    gfx_fill_rect(ox + 118, oy + 130, ox + 202, oy + 142, BLACK);
    font_draw_text(ox + 124, oy + 133, r == 2 ? "CANAL  ???" : "CANAL  13H", WHITE, &font_rom8);
}

// The sight sweeps round the target with an amplitude that eases out to nothing over 1500 ms,
// then jitters while the volley fires.
void draw_sight(uint32_t t, int r, uint32_t l, int32_t ox, int32_t oy) {
    const int32_t m = l < LOCK_MS ? int32_t(l * 256 / LOCK_MS) : 256;
    const int32_t u = 256 - m * m / 256;
    int32_t x =
        scene02_target_x(r) + ((110 - 20 * r) * u * sin1024(int32_t(t) * (6 * r + 9))) / 65536;
    int32_t y = 100 + (cos1024(int32_t(t) * (5 * r + 13)) * u * 70) / 65536;
    if (l >= FIRE_MS) {
        const int32_t a = 3 * r + 2;
        x += rng_range(-a, a);
        y += rng_range(-a, a);
    }
    sprite_blit_cell_key(&state.sheet, l >= LOCK_MS ? CELL_LOCKED : CELL_SIGHT, 8, 32, 32,
                         x + ox - 16, y + oy - 16, 0);
}

void draw_words(int r, uint32_t l, int32_t oy) {
    gfx_fill_rect(0, oy + 3, 319, oy + 41, BLACK);
    sheet_draw_text_centred(&state.font, "JE TE MIRE", oy + 6);
    if (l >= FIRE_MS) {
        const int32_t j = 2 * r + 1;
        gfx_fill_rect(0, oy + 119, 319, oy + 195, BLACK);
        int32_t dy = rng_range(-j, j);
        int32_t dx = rng_range(-j, j);
        sheet_draw_text(&state.font, "ET TE", 80 + dx, 122 + dy);
        dy = rng_range(-j, j);
        dx = rng_range(-j, j);
        sheet_draw_text(&state.font, "MITRAILLE", 16 + dx, 160 + dy);
    }
    font_draw_text(288, 44, COUNTERS[r], WHITE, &font_rom8);
}

void scene_setup() {
    scene_setup_begin(SEED);
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);

    std::memset(state.palette, 0, sizeof state.palette);
    palette_load_range("images\\mots.pal", state.palette, SHEET_FIRST, SHEET_LAST);

    state.sheet_loaded = sprite_sheet_load(&state.sheet, "images\\mots.raw", SHEET_W, SHEET_H) == 0;

    state.font = FONT_SHEET;
    state.font_loaded = sheet_load(&state.font);
    if (state.font_loaded) font_remap_levels(&state.font, LETTERS, 16);

    state.burst = sfx_load("audios\\rafale.wav");

    for (int i = 0; i < 7; i++)
        palette_put(state.palette, i + 1, BARS[i][0], BARS[i][1], BARS[i][2]);
    palette_put(state.palette, GRID, 30, 30, 32);
    palette_put(state.palette, BACKGROUND, 16, 16, 18);
    palette_put(state.palette, WHITE, 60, 60, 60);
    palette_put(state.palette, BLACK, 3, 3, 3);
    palette_gradient(state.palette, GREYS, 16, 0, 0, 0, 60, 60, 60);
    palette_gradient(state.palette, LETTERS, 16, 63, 20, 4, 63, 63, 50);

    state.hole_count = 0;
    for (int& s : state.shots) s = 0;
    state.last_shot_ms = 0;
    state.last_hole_x = state.last_hole_y = 0;
    state.flash = state.shake = 0;
    state.last_rotation = 0;
    state.music_started = 0;
    palette_fade(state.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.music_started) {
        music_start_faded();
        state.music_started = 1;
    }
    const uint32_t ms = t * 1000 / 70;
    const int r = scene02_volley(ms);
    const uint32_t l = volley_time(r, ms);
    const int master = phase_level(phase, permille);

    if (ms < STOP_MS) shoot(r, ms);

    int32_t ox = 0, oy = 0;
    if (state.shake > 0) {
        ox = rng_range(-state.shake, state.shake);
        oy = rng_range(-state.shake, state.shake);
        state.shake--;
    }

    if (r == 2 && ms >= STATIC_MS && t - state.last_rotation >= ROTATE_TICKS) {
        rotate_bars();
        state.last_rotation = t;
    }

    draw_test_card(ox, oy, r);

    if (state.sheet_loaded) {
        for (int i = 0; i < state.hole_count; i++) {
            const Scene02Hole& h = state.holes[i];
            sprite_blit_rect_key(&state.sheet, 128 + 16 * (h.kind % 4), 16 * (h.kind / 4), 16, 16,
                                 h.x + ox - 8, h.y + oy - 8, 0);
        }
    }

    const int32_t noise = scene02_static_pixels(ms);
    if (noise > 0) scatter_noise(noise, GREYS);

    if (state.sheet_loaded && ms < STOP_MS) draw_sight(t, r, l, ox, oy);

    if (state.flash > 0) {
        sprite_blit_cell_key(&state.sheet, CELL_FLASH + state.flash % 2, 8, 32, 32,
                             state.last_hole_x + ox - 16, state.last_hole_y + oy - 16, 0);
        state.flash--;
    }

    if (state.font_loaded && ms < STOP_MS) draw_words(r, l, oy);

    scene_frame_end(state.palette, chat_frame(&state.panel, t, CHAT_START), master);
}

void scene_cleanup() {
    if (state.sheet_loaded) sprite_sheet_free(&state.sheet);
    state.sheet_loaded = 0;
    if (state.font_loaded) sheet_free(&state.font);
    state.font_loaded = 0;
    if (state.burst >= 0) sfx_free(state.burst);
    state.burst = -1;
}

SceneRunner runner = {&scene02_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

Scene02State* scene02_state() {
    return &state;
}

int scene02_volley(uint32_t ms) {
    int r = 0;
    for (int i = 1; i < 3; i++)
        if (ms >= VOLLEYS[i].start_ms) r = i;
    return r;
}

int32_t scene02_target_x(int volley) {
    return 160 + sin1024(int32_t(VOLLEYS[volley].start_ms)) * 40 / 256;
}

int32_t scene02_static_pixels(uint32_t ms) {
    if (scene02_volley(ms) != 2 || ms < STATIC_MS) return 0;
    if (ms >= HEAVY_STATIC_MS) return 20 * 1000;
    uint32_t n = (ms - STATIC_MS) / 6;
    if (n > 233) n = 233;
    return int32_t(20 * n);
}

void scene02_entry() {
    scene_runner_step(&runner);
}
