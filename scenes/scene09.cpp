// scene09.cpp -- scene 9: a fire. A heat field at a quarter of the screen's resolution flares up
// from the bottom edge under a poem typed white on black, throws sparks, turns upside down with
// the last line and dies out under the assistant's chat panel from tick 1015, with a looped
// crackle that fades in and out.
#include "scenes/scene09.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/voices.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Simulates a fire as a grid of heat values that double as palette indices. On each frame the
// bottom row is refilled from moving sine waves, the rows above take their heat from the row
// beneath, and the grid is drawn at double size over the whole back buffer. Sparks, poem and panel
// go on top, in that order, since the fire overwrites what was there. The heat and the spark pool
// live in the shared state and carry over from frame to frame, and both take their chance from the
// same random generator.
const SceneTiming scene09_timing = {1715, 56, 70};

namespace {

constexpr uint32_t SEED = 989920;
constexpr uint32_t CHAT_START = 1015; // tick, 14500 ms
constexpr int REPLY_MS = 9996;        // from the panel's opening to the scene's end
constexpr uint32_t FIRE_MS = 3000;    // the fire burns from here
constexpr uint32_t OUT_MS = 14500;    // to here: source out, no more sparks, crackle fades
constexpr uint32_t SPARKS_MS = 8000;
constexpr uint32_t FLIP_MS = 11000;
constexpr int CRACKLE_VOLUME = 150;
constexpr uint32_t CRACKLE_IN_MS = 5000, CRACKLE_OUT_MS = 1800;
constexpr int LEVEL_FLOOR = 140; // the fire stays brighter behind the panel than other pictures

// Also the index of the source row, heat[100], which feeds row 99 and is not drawn itself.
constexpr int SHOWN_ROWS = 100;
// Eight pictures of four frames each; the last ends at 192 + 64 = 256, the right edge of the
// sheet.
constexpr int SPARK_LIFE = 32;
constexpr int32_t SPARK_Y = 2720; // 170 pixels
constexpr int SHEET_W = 256, SHEET_H = 96, SPARK_SHEET_X = 192;
// The sheet's colours stay clear of the fire in 0 to 63 and of the text in 70 and 71.
constexpr int SHEET_FIRST = 160, SHEET_LAST = 239;
constexpr uint8_t TEXT = 70, OUTLINE = 71;

// UTF-8: \xC3\xA0 is a grave, \xC3\xA9 e acute.
const char* const LINES[SCENE09_LINES] = {
    "Il y a comme une urgence.", "Une urgence \xC3\xA0 atteindre le feu.",
    "Tout fluide se doit de parvenir", "au cr\xC3\xA9pitement, \xC3\xA0 l'\xC3\xA9tincelle",
    "qui se d\xC3\xA9verse et qui renverse."};
constexpr uint32_t LINE_MS[SCENE09_LINES] = {600, 3000, 6200, 8000, 10400};

const char* const REPLY = "Je ne comprends pas vraiment ce que vous voulez dire. Pouvez-vous "
                          "reformuler votre question ou pr\xC3\xA9"
                          "ciser ce que vous voulez "
                          "exprimer ?";

Scene09State state = {{}, {}, {}, {}, {nullptr, 0, 0}, 0, -1, 0, 0, 0, {}};

void draw_poem(uint32_t ms) {
    int k = -1;
    for (int i = 0; i < SCENE09_LINES; i++)
        if (ms >= LINE_MS[i]) k = i;
    if (k < 0) return;
    const char* text = state.lines[k];
    const uint32_t typing = typewriter_time(ms, LINE_MS[k]);
    // Start of the centred line, needed as a number for the copies one pixel to the left and
    // right. 25 letters give (320 - 200) / 2 = 60.
    const int m = (320 - 8 * int(std::strlen(text))) / 2;
    // Four dark copies go down first and the light text last, so only a rim of them shows. They
    // share one typing time, so the rim grows with the letters.
    typewriter_draw(-1, 93, text, OUTLINE, &font_8x16, typing);
    typewriter_draw(-1, 92, text, OUTLINE, &font_8x16, typing);
    typewriter_draw(m - 1, 91, text, OUTLINE, &font_8x16, typing);
    typewriter_draw(m + 1, 91, text, OUTLINE, &font_8x16, typing);
    typewriter_draw(m, 90, text, TEXT, &font_8x16, typing);
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < SCENE09_LINES; i++)
        text_to_display(state.lines[i], LINES[i], SCENE09_LINE_BYTES);
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);
    state.crackle = sfx_load("audios\\crepite.wav");

    std::memset(state.palette, 0, sizeof state.palette);
    palette_load_range("images\\mots.pal", state.palette, SHEET_FIRST, SHEET_LAST);
    state.sheet_loaded = sprite_sheet_load(&state.sheet, "images\\mots.raw", SHEET_W, SHEET_H) == 0;
    // The four gradients join up as 0 to 21, 22 to 41, 42 to 57 and 58 to 63, one colour per heat
    // value from black to near white.
    palette_gradient(state.palette, 0, 22, 0, 0, 0, 34, 3, 0);
    palette_gradient(state.palette, 22, 20, 36, 4, 0, 63, 30, 0);
    palette_gradient(state.palette, 42, 16, 63, 32, 0, 63, 58, 8);
    palette_gradient(state.palette, 58, 6, 63, 60, 20, 63, 63, 56);
    state.palette[3 * TEXT] = 63;
    state.palette[3 * TEXT + 1] = 63;
    state.palette[3 * TEXT + 2] = 60;
    state.palette[3 * OUTLINE] = state.palette[3 * OUTLINE + 1] = state.palette[3 * OUTLINE + 2] =
        0;

    std::memset(state.heat, 0, sizeof state.heat);
    std::memset(state.sparks, 0, sizeof state.sparks);
    state.music_started = state.crackle_started = state.crackle_fading = 0;
    palette_fade(state.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.music_started) {
        music_start_faded();
        state.music_started = 1;
    }
    const uint32_t ms = t * 1000 / 70;

    const int32_t intensity = scene09_intensity(ms), cooling = scene09_cooling(ms);
    // The loop starts silent and is then faded up. The flag is set even without a sample and keeps
    // later frames from starting another loop.
    if (ms >= FIRE_MS && ms < OUT_MS && !state.crackle_started) {
        state.crackle_started = 1;
        if (state.crackle >= 0) {
            sfx_play_ex(state.crackle, VOICE_LOOP | VOICE_KEEP, 0);
            sfx_fade(state.crackle, CRACKLE_VOLUME, CRACKLE_IN_MS);
        }
    }
    // Asked for once only; without the flag a new fade would be requested on each later frame.
    if (ms >= OUT_MS && !state.crackle_fading) {
        state.crackle_fading = 1;
        if (state.crackle >= 0) sfx_fade(state.crackle, 0, CRACKLE_OUT_MS);
    }

    scene09_fire_step(intensity, cooling, t);
    // Turns only the picture over. The heat and the sparks keep moving the same way in memory, so
    // nothing has to be converted at the flip.
    const int flipped = ms >= FLIP_MS;
    scene09_fire_draw(flipped);
    if (ms >= SPARKS_MS && ms < OUT_MS) scene09_sparks_spawn();
    // Runs on after the births stop, so sparks still in the air finish their life.
    scene09_sparks_step(flipped);
    draw_poem(ms);

    // Under the panel the fire dims only down to its own floor: scene09_scene_level.
    chat_frame(&state.panel, t, CHAT_START);
    scene_frame_end(state.palette, scene09_scene_level(t), phase_level(phase, permille));
}

void scene_cleanup() {
    if (state.sheet_loaded) sprite_sheet_free(&state.sheet);
    state.sheet_loaded = 0;
    if (state.crackle >= 0) {
        // The crackle is a loop and may still be sounding, so it is stopped before its sample is
        // freed.
        sfx_stop(state.crackle);
        sfx_free(state.crackle);
    }
    state.crackle = -1;
}

SceneRunner runner = {&scene09_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

Scene09State* scene09_state() {
    return &state;
}

int32_t scene09_intensity(uint32_t ms) {
    if (ms < FIRE_MS || ms >= OUT_MS) return 0;
    // One step per 20 ms, so the full 90 is reached at 4800 ms.
    const uint32_t i = (ms - FIRE_MS) / 20;
    return i > 90 ? 90 : int32_t(i);
}

int32_t scene09_cooling(uint32_t ms) {
    // 256 is above any random byte, so outside the burning time each cell loses the extra unit of
    // heat in every step.
    if (ms < FIRE_MS || ms >= OUT_MS) return 256;
    // Falls by one per 40 ms and reaches 20 at 11400 ms. Less cooling lets heat climb further, so
    // the flames grow taller. The signed type matters, as the difference goes below zero later on.
    const int32_t k = 230 - int32_t((ms - FIRE_MS) / 40);
    return k < 20 ? 20 : k;
}

void scene09_fire_step(int32_t intensity, int32_t cooling, uint32_t t) {
    const int32_t tick = int32_t(t);
    uint8_t* source = state.heat[SHOWN_ROWS];
    for (int32_t i = 0; i < SCENE09_COLUMNS; i++) {
        // Two waves running in opposite directions around a middle of 160. At intensity 90 the
        // middle gives 160 * 90 / 256 = 56; peaks are cut at 63, the last fire colour.
        const int32_t v =
            ((sin1024(5 * tick + 23 * i) / 3 + sin1024(61 * i - 9 * tick) / 4 + 160) * intensity) /
            256;
        source[i] = uint8_t(v > 63 ? 63 : v < 0 ? 0 : v);
    }

    // The generator's state stays in a local for the whole field: one draw per burning cell.
    uint32_t s = rng_state();
    const uint32_t k = uint32_t(cooling);
    // Must go from top to bottom: row r reads row r + 1 before that row is changed, so heat climbs
    // one row per step. In the other order the source would run through the whole field at once.
    for (int r = 0; r < SHOWN_ROWS; r++) {
        const uint8_t* below = state.heat[r + 1];
        uint8_t* row = state.heat[r];
        for (int j = 0; j < SCENE09_COLUMNS; j++) {
            const int32_t h = below[j];
            if (h == 0) {
                // Cold cells take no random number. This may also wipe heat that the cell to the
                // left has just drifted here.
                row[j] = 0;
                continue;
            }
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // Bit 0 takes off 0 or 1, and bits 8 to 15 take off one more with a chance of k in
            // 256.
            int32_t v = h - int32_t(s & 1);
            if (((s >> 8) & 255) < k) v--;
            // A heat of 1 can lose 2, and -1 stored in a byte would become 255, far outside the
            // fire's colours.
            if (v < 0) v = 0;
            // Moves by +1, 0, -1 or -2 columns, so the flames lean left, and wraps at the sides:
            // column 0 can land on 158. A cell that nothing lands on keeps its old heat.
            int x = j + 1 - int(s & 3);
            if (x < 0) x += SCENE09_COLUMNS;
            if (x >= SCENE09_COLUMNS) x -= SCENE09_COLUMNS;
            row[x] = uint8_t(v);
        }
    }
    // Hands the advanced state back, so the sparks spawned next do not repeat the fire's numbers.
    rng_seed(s);
}

void scene09_fire_draw(int flipped) {
    for (int r = 0; r < SHOWN_ROWS; r++) {
        const int R = flipped ? SHOWN_ROWS - 1 - r : r;
        uint8_t* out = back_buffer + 2 * R * 320;
        const uint8_t* row = state.heat[r];
        for (int j = 0; j < SCENE09_COLUMNS; j++) {
            // Both bytes are the same, so byte order does not matter, and memcpy needs no
            // alignment. The finished line is then copied to the row below it.
            const uint16_t pair = uint16_t(row[j] | (row[j] << 8));
            std::memcpy(out + 2 * j, &pair, 2);
        }
        std::memcpy(out + 320, out, 320);
    }
}

void scene09_sparks_spawn() {
    for (int attempt = 0; attempt < 2; attempt++) {
        for (Scene09Spark& p : state.sparks) {
            // Two births a frame with a life of 32 steps outrun the 40 slots. When none is free
            // the attempt does nothing.
            if (p.active) continue;
            p.active = 1;
            p.x = rng_range(20, 300) * 16;
            p.y = SPARK_Y;
            p.vx = rng_range(-24, 24);
            p.vy = -rng_range(40, 90);
            p.age = 0;
            break;
        }
    }
}

void scene09_sparks_step(int flipped) {
    for (Scene09Spark& p : state.sparks) {
        if (!p.active) continue;
        p.x += p.vx;
        p.age++;
        p.y += p.vy;
        // Gravity: a spark leaving at -40 slows to a stop after 20 frames and then falls back.
        p.vy += 2;
        if (p.age >= SPARK_LIFE || p.y < 0) {
            p.active = 0;
            continue;
        }
        // Row 170 becomes 29 when flipped, so the sparks fly down from near the top.
        const int32_t row = flipped ? 199 - p.y / 16 : p.y / 16;
        // Without the sheet the sparks still move and age, but nothing is drawn.
        if (state.sheet_loaded)
            sprite_blit_rect_key(&state.sheet, SPARK_SHEET_X + 8 * (p.age / 4), 0, 8, 8,
                                 p.x / 16 - 4, row - 4, 0);
    }
}

int scene09_scene_level(uint32_t t) {
    // Comes before the subtraction, which is unsigned and would wrap to a huge value.
    if (t < CHAT_START) return 256;
    const int level = chat_dim_level(t - CHAT_START);
    return level < LEVEL_FLOOR ? LEVEL_FLOOR : level;
}

void scene09_entry() {
    scene_runner_step(&runner);
}
