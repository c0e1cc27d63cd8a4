// scene06.cpp -- scene 6: a 640x400 wall of the words "des mots" in six type styles, tiled
// endlessly. The camera cuts from close-up to close-up while the caption repeats "Des mots. ",
// then moves in from afar; on "corseter" the view is squeezed into a laced strip, on "châtrer"
// the strip is cut in half with a burst, a red line and drops, and on "déglinguer" it breaks into
// shaking fragments while the palette is scrambled and the background flashes red. The
// assistant's chat panel opens at tick 980.
#include "scenes/scene06.h"

#include "gfx/camera_keys.h"
#include "gfx/draw.h"
#include "gfx/palette_util.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Builds a tiled wall of words at setup and shows it through camera viewports whose shape changes
// with time. The frame picks one of four stages from the elapsed milliseconds: full view,
// narrowing strip, cut strip, then random fragments. The caption band goes on after the view and
// covers whatever spills below it. The base palette is left alone after setup; each frame starts
// from a fresh working copy, so the colour damage of the last stage lasts one frame and does not
// pile up. The runner calls setup, frame and cleanup, which share the one state object.
const SceneTiming scene06_timing = {2176, 35, 70};

namespace {

constexpr uint32_t SEED = 3381;
constexpr uint32_t WALL_SEED = 3545892695u;
constexpr uint32_t CHAT_START = 980; // tick
constexpr int REPLY_MS = 17080;
// 10700 ms is tick 749, the camera key where the steady approach turns into the final zoom and
// rotation.
constexpr uint32_t CORSET_MS = 7900, CUT_MS = 9500, BURST_MS = 9700, WRECK_MS = 10700;
constexpr uint32_t POEM_MS = 7000;
// The second and third lines start a little before their effects, 200 ms ahead of CUT_MS and 300
// ms ahead of WRECK_MS. They share row 190: "châtrer" takes 7 letters of 8 pixels from 64 to 119,
// and the next text starts at 128.
constexpr uint32_t LINE_MS[3] = {7000, 9300, 10400};
constexpr int32_t LINE_X[3] = {-1, 64, 128};
constexpr int32_t LINE_Y[3] = {181, 190, 190};
constexpr int32_t VIEW_H = 178;

// Palette entries.
constexpr uint8_t C_WALL = 1, C_TEXT = 2, C_BAND = 3, C_LACE = 4, C_EYELET = 5, C_RED = 6,
                  C_SCREEN = 7;
// Three runs of 16 entries, 16 to 63 in all, which is exactly the range draw_wreck shuffles. The
// caption, band and lace colours lie below it and stay readable.
constexpr int SMALL_LETTERS = 16, BIG_LETTERS = 32, WORD_COLOURS = 48;

const char* const CAPTIONS[3] = {"Des mots à corseter,", "châtrer", "puis déglinguer."};
const char* const REPEATED = "Des mots. ";
// The text is split after \xA9 because the next letter, e, is a hexadecimal digit and would be
// taken as part of the escape.
const char* const REPLY =
    "Il semble que vous utilisez des termes violents ou vulgaires dans cette phrase. Il est "
    "important de communiquer de mani\xC3\xA8re respectueuse et appropri\xC3\xA9"
    "e. S'il vous pla\xC3\xAEt, \xC3\xA9vitez d'utiliser des termes violents ou offensants. Si "
    "vous avez une question ou une demande, je suis l\xC3\xA0 pour vous aider.";

const CameraKey KEYS[10] = {
    {0, 160, 100, 256, 0, EASE_HOLD},     {42, 120, 60, 640, 0, EASE_HOLD},
    {105, 470, 250, 420, 40, EASE_HOLD},  {168, 300, 330, 900, -60, EASE_HOLD},
    {231, 560, 90, 300, 0, EASE_HOLD},    {294, 200, 200, 1400, 90, EASE_HOLD},
    {357, 420, 140, 520, -24, EASE_HOLD}, {420, 320, 200, 200, 0, EASE_SMOOTH},
    {749, 320, 210, 380, 0, EASE_LINEAR}, {980, 330, 200, 700, 300, EASE_HOLD},
};

// 320x192 of 32x32 cells and 320x48 of 16x16 cells, 10 and 20 a row, codes 32 to 91.
const FontSheet BIG = {"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};
const FontSheet SMALL = {"font2\\16X16_F2.raw", 320, 48, 16, 16, 20, 32, 91, 0, nullptr};

// height is the row step before a gap of 2, spacing the distance between copies. Spacing is nine
// character widths, eight for the words and one blank: 9 * 32 = 288 for the first style. The first
// two styles use sheets that stop at code 91, so their text must be in capitals.
struct Style {
    const char* text;
    int32_t height, spacing;
};
constexpr Style STYLES[6] = {{"DES MOTS", 32, 288}, {"DES MOTS", 16, 144}, {"des mots", 16, 144},
                             {"Des mots", 16, 72},  {"des mots", 8, 72},   {"DES MOTS", 8, 72}};

Scene06State state = {{}, {}, {}, {}, {}, -1, BIG, SMALL, 0, 0, {nullptr, 0, 0, WRAP_NONE, 0, 0},
                      0,  {}, 0,  0,  0,  0};

// One 320x200 window of the wall, its point (x, y) drawn at (x + ox, y + oy).
void draw_wall(int32_t ox, int32_t oy) {
    // Windows of the wall are drawn separately and must agree, so the same random sequence is
    // replayed for each.
    rng_seed(WALL_SEED);
    for (int32_t y = 2; y < SCENE06_WALL_H;) {
        const int s = int(rng_range(0, 5));
        const Style& st = STYLES[s];
        // Starting up to one spacing left of the wall shifts the rows against each other and still
        // covers the left edge.
        for (int32_t x = -rng_range(0, st.spacing); x < SCENE06_WALL_W; x += st.spacing) {
            // Drawn even for the styles that ignore it, and before the font checks, so a missing
            // font leaves the rest of the wall unchanged.
            const int32_t m = rng_range(0, 7);
            const int32_t px = ox + x, py = oy + y;
            switch (s) {
            case 0:
                if (state.big_loaded) font_draw_clipped(&state.big, st.text, px, py);
                break;
            case 1:
                if (state.small_loaded) font_draw_clipped(&state.small, st.text, px, py);
                break;
            case 2:
                // m picks one of eight colour pairs: styles 2 and 4 take the even entry, 3 and 5
                // the odd one, so m = 7 gives 62 or 63.
                font_draw_text(px, py, st.text, uint8_t(WORD_COLOURS + 2 * m), &font_16x16);
                break;
            case 3:
                font_draw_text(px, py, st.text, uint8_t(WORD_COLOURS + 1 + 2 * m), &font_8x16);
                break;
            case 4:
                font_draw_text(px, py, st.text, uint8_t(WORD_COLOURS + 2 * m), &font_8x8);
                break;
            default:
                font_draw_text(px, py, st.text, uint8_t(WORD_COLOURS + 1 + 2 * m), &font_rom8);
                break;
            }
        }
        y += st.height + 2;
    }
}

// Crossed laces between the edges a and b, with eyelets along both.
void lacing(int32_t a, int32_t b) {
    // Eleven crossings, from row 8 to row 168. The last ends at row 184, under the caption band,
    // which is drawn later and hides it.
    for (int32_t y = 8; y < 170; y += 16) {
        gfx_line(a - 3, y, b + 3, y + 16, C_LACE);
        gfx_line(b + 3, y, a - 3, y + 16, C_LACE);
        gfx_fill_circle(a - 3, y, 2, C_EYELET);
        gfx_fill_circle(b + 3, y, 2, C_EYELET);
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < 3; i++)
        text_to_display(state.captions[i], CAPTIONS[i], int(sizeof state.captions[i]));
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);
    state.burst = sfx_load("audios\\rafale.wav");

    std::memset(state.base, 0, sizeof state.base);
    palette_put(state.base, C_WALL, 4, 3, 8);
    palette_put(state.base, C_TEXT, 62, 62, 63);
    palette_put(state.base, C_BAND, 1, 1, 3);
    palette_put(state.base, C_LACE, 54, 50, 40);
    palette_put(state.base, C_EYELET, 40, 40, 46);
    palette_put(state.base, C_RED, 63, 4, 4);
    palette_put(state.base, C_SCREEN, 3, 2, 5);
    palette_gradient(state.base, SMALL_LETTERS, 16, 10, 18, 30, 40, 56, 63);
    palette_gradient(state.base, BIG_LETTERS, 16, 40, 8, 20, 63, 50, 40);
    // For k up to 7 the components stay between 18 and 63, within the range of a palette entry.
    for (int k = 0; k < 8; k++) {
        palette_put(state.base, WORD_COLOURS + 2 * k, uint8_t(20 + 5 * k), uint8_t(63 - 4 * k),
                    uint8_t(30 + 3 * k));
        palette_put(state.base, WORD_COLOURS + 1 + 2 * k, uint8_t(63 - 3 * k), uint8_t(20 + 5 * k),
                    uint8_t(60 - 6 * k));
    }
    palette_copy(state.working, state.base);

    // The loaded state copies are set from the constant descriptions again, so a new setup does
    // not start from what an earlier load left in them.
    state.big = BIG;
    state.small = SMALL;
    state.big_loaded = sheet_load(&state.big);
    state.small_loaded = sheet_load(&state.small);
    // The letters must be moved to their palette entries before the wall is drawn, because the
    // texture stores the resulting indices.
    if (state.big_loaded) font_remap_levels(&state.big, BIG_LETTERS, 16);
    if (state.small_loaded) font_remap_levels(&state.small, SMALL_LETTERS, 16);

    state.wall_made = texture_create(&state.wall, SCENE06_WALL_W, SCENE06_WALL_H) == 0;
    if (state.wall_made) {
        render_to_texture(&state.wall, draw_wall);
        texture_set_wrap(&state.wall, WRAP_REPEAT, C_WALL);
        // The gaps between words still hold 0 here; turning them into C_WALL gives the wall its
        // own colour while entry 0 stays black.
        for (int32_t i = 0; i < SCENE06_WALL_W * SCENE06_WALL_H; i++)
            if (state.wall.pixels[i] == 0) state.wall.pixels[i] = C_WALL;
    }

    gfx_clear(0);
    rng_seed(SEED);
    camera_init(&state.camera);
    state.burst_played = 0;
    state.first_frame_done = 0;
    state.fragments = state.swaps = 0;
    palette_fade(state.working, 256, 0);
}

// The viewport remains set on the camera afterwards, which is why the full-view stage in
// scene_frame sets its own.
void render_view(int32_t x, int32_t y, int32_t w, int32_t h) {
    camera_set_viewport(&state.camera, x, y, w, h);
    camera_render(&state.camera, &state.wall, 256, -1);
}

void draw_cut(uint32_t ms) {
    if (ms >= BURST_MS && !state.burst_played) {
        state.burst_played = 1;
        if (state.burst >= 0) sfx_play_ex(state.burst, 0, 155);
    }
    // 115 and 90 continue the corset's final shape: a width of 90 centred on column 160 covers 115
    // to 204.
    render_view(115, 0, 90, ms < BURST_MS ? VIEW_H : 89);
    lacing(115, 204);
    // Laces run the full height, so this fill has to follow them to clear both strip and laces
    // below the cut.
    gfx_fill_rect(0, 89, 319, 177, C_SCREEN);
    if (!state.burst_played) return;
    gfx_line(85, 89, 235, 89, C_RED);
    // Drops fall at four speeds. At 300 ms after the burst q is 50, which puts the first four at
    // rows 107, 124, 141 and 157. The early return above guarantees that ms is not before
    // BURST_MS.
    const int32_t q = (int32_t(ms) - int32_t(BURST_MS)) / 6;
    for (int32_t i = 0; i < 12; i++) gfx_put_pixel(115 + 8 * i, 91 + ((i % 4) + 1) * q / 3, C_RED);
}

void draw_wreck(uint32_t ms) {
    // Only valid from WRECK_MS on; an earlier ms would wrap to a huge value.
    const uint32_t e = ms - WRECK_MS;
    camera_set_shake(&state.camera, int32_t(e / 300 + 6), int32_t(e / 150 + 10));
    state.fragments = scene06_fragment_count(e);
    for (int n = 0; n < state.fragments; n++) {
        // Size is drawn first because the position depends on it: y keeps the fragment above the
        // band, while x lets it hang over either side. The generator is not reseeded, so the
        // fragments jump from frame to frame.
        const int32_t w = rng_range(40, 220);
        const int32_t h = rng_range(20, 140);
        const int32_t x = rng_range(-20, 300 - w / 2);
        const int32_t y = rng_range(0, VIEW_H - h);
        render_view(x, y, w, h);
    }
    state.swaps = scene06_swap_count(e);
    for (int n = 0; n < state.swaps; n++) {
        const int32_t a = rng_range(16, 63), b = rng_range(16, 63);
        for (int c = 0; c < 3; c++) {
            const uint8_t v = state.working[3 * a + c];
            state.working[3 * a + c] = state.working[3 * b + c];
            state.working[3 * b + c] = v;
        }
    }
    // About one frame in eight turns the background entry red; the next frame's palette copy
    // undoes it.
    if ((rng_next() & 7) == 0)
        for (int c = 0; c < 3; c++) state.working[3 * C_SCREEN + c] = state.working[3 * C_RED + c];
}

void draw_captions(uint32_t ms) {
    if (ms >= POEM_MS) {
        for (int i = 0; i < 3; i++)
            if (ms >= LINE_MS[i])
                typewriter_draw(LINE_X[i], LINE_Y[i], state.captions[i], C_TEXT, &font_8x8,
                                typewriter_time(ms, LINE_MS[i]));
        return;
    }
    // No terminator is copied with the pieces, so one is added after the last; seven copies take
    // 71 of the 80 bytes. A row holds 40 letters of 8 pixels, hence the second row from the fifth
    // copy on.
    const int k = scene06_copies(ms);
    for (int i = 0; i < k; i++) std::memcpy(state.repeated + 10 * i, REPEATED, 10);
    state.repeated[10 * k] = 0;
    if (10 * k <= 40) {
        font_draw_text_centred(185, state.repeated, C_TEXT, &font_8x8);
    } else {
        font_draw_text(0, 181, state.repeated, C_TEXT, &font_8x8);
        font_draw_text(0, 190, state.repeated + 40, C_TEXT, &font_8x8);
    }
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.first_frame_done) {
        state.first_frame_done = 1;
        music_start_faded();
    }
    gfx_clear(C_SCREEN);
    camera_animate(&state.camera, KEYS, 10, t);
    // Must come before draw_wreck, which swaps entries in the working palette.
    palette_copy(state.working, state.base);
    const uint32_t ms = t * 1000 / 70;
    state.fragments = state.swaps = 0;

    // Without a wall this branch holds to the end, so laces, cut, burst and wreck are all skipped
    // and only the background and captions remain.
    if (!state.wall_made || ms < CORSET_MS) {
        camera_set_viewport(&state.camera, 0, 0, 320, VIEW_H);
        if (state.wall_made) camera_render(&state.camera, &state.wall, 256, -1);
    } else if (ms < CUT_MS) {
        const int32_t w = scene06_strip_width(ms), left = 160 - w / 2;
        render_view(left, 0, w, VIEW_H);
        lacing(left, w / 2 + 159);
    } else if (ms < WRECK_MS) {
        draw_cut(ms);
    } else {
        draw_wreck(ms);
    }

    gfx_fill_rect(0, 178, 319, 199, C_BAND);
    draw_captions(ms);

    scene_frame_end(state.working, chat_frame(&state.panel, t, CHAT_START),
                    phase_level(phase, permille));
}

void scene_cleanup() {
    if (state.wall_made) texture_free(&state.wall);
    state.wall_made = 0;
    if (state.big_loaded) sheet_free(&state.big);
    state.big_loaded = 0;
    if (state.small_loaded) sheet_free(&state.small);
    state.small_loaded = 0;
    if (state.burst >= 0) sfx_free(state.burst);
    state.burst = -1;
}

SceneRunner runner = {&scene06_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

void scene06_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}

Scene06State* scene06_state() {
    return &state;
}

void scene06_forget_wall() {
    if (state.wall_made) texture_free(&state.wall);
    state.wall_made = 0;
}

int32_t scene06_strip_width(uint32_t ms) {
    // Loses 230 pixels over 1600 ms: at 8700 ms that is 320 - 115 = 205. An ms before CORSET_MS
    // would wrap in the unsigned subtraction.
    return int32_t(320 - (ms - CORSET_MS) * 230 / 1600);
}

int scene06_copies(uint32_t ms) {
    if (ms < 600) return 0;
    // One copy at 600 ms, two at 1500, seven at 6000. The cap matters from 6900 ms until the poem
    // takes over at 7000, and keeps the text inside state.repeated.
    const uint32_t k = (ms - 600) / 900 + 1;
    return k > 7 ? 7 : int(k);
}

int scene06_fragment_count(uint32_t e) {
    // One fragment at once and another every 700 ms, up to five from 2800 ms on.
    const uint32_t n = e / 700 + 1;
    return n > 5 ? 5 : int(n);
}

int scene06_swap_count(uint32_t e) {
    // None in the first 120 ms, then one more each 120 ms until 40 at 4800 ms.
    const uint32_t n = e / 120;
    return n > 40 ? 40 : int(n);
}

void scene06_entry() {
    scene_runner_step(&runner);
}
