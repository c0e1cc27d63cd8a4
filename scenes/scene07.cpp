// scene07.cpp -- scene 7: a geometry lesson on graph paper. Three points A, B and C on a 960x600
// sheet; the camera glides from A to B to C along a spline path while a thick ink line follows
// it, a glass rings as each point is reached, the third side closes from C back to A and the
// camera pulls back over the whole triangle. The grid paper is a tiled layer drawn with
// parallax; each point carries a label with its coordinates. The assistant's chat panel opens
// at tick 910.
#include "scenes/scene07.h"

#include "gfx/camera_keys.h"
#include "gfx/draw.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Stacks three layers under one camera: a tiled grid, ink lines, and a sheet carrying the points.
// Setup renders grid and sheet into textures; the ink is drawn afresh each frame from the camera's
// position, so the camera has to be animated first. Colour 0 of the sheet is see-through, which
// lets grid and ink show between the marks. POINTS supplies the positions and times that the ink,
// glass sounds, labels and captions share, and the runner calls setup, frame and cleanup on the
// one state object.
const SceneTiming scene07_timing = {1896, 56, 70};

namespace {

constexpr uint32_t SEED = 2748;
constexpr uint32_t CHAT_START = 910; // tick
constexpr int REPLY_MS = 14088;
// These match camera keys: 1900 ms is tick 133, 5700 is tick 399 and 8600 is tick 602. The closing
// line ends at 11000 ms, tick 770, before the pull-back finishes at tick 805.
constexpr uint32_t PEN_MS = 1900, PEN_B_MS = 5700, CLOSE_MS = 8600, CLOSE_LENGTH = 2400;
// The sheet is rendered at 256, so the grid follows the camera at 160/256, or five eighths, of its
// pace.
constexpr int32_t GRID_PARALLAX = 160;

// Palette entries.
constexpr uint8_t C_PAPER = 1, C_GRID = 2, C_GRID_FIFTH = 3, C_DOT = 4, C_RING = 5, C_INK = 6,
                  C_LABEL = 7, C_CAPTION = 8, C_BAND = 9;
constexpr int LETTERS = 32;

// The coordinates reappear in KEYS, and 4100 and 7900 ms are the keys at ticks 287 and 553 where
// the camera reaches B and C; change them together.
const Scene07Point POINTS[3] = {{150, 450, 'A', 0, 300, 600},
                                {480, 130, 'B', 4100, 4400, 4000},
                                {820, 420, 'C', 7900, 8200, 7600}};
const char* const CAPTIONS[3] = {"Un point A.", "Un point B.", "Un point C tout."};
const char* const REPLY =
    "Je ne comprends pas ce que vous voulez dire avec cette phrase. Il est important de "
    "communiquer de mani\xC3\xA8re claire et concise pour que je puisse vous aider. Si vous avez "
    "une question ou une demande, je suis \xC3\xA0 votre disposition.";

const CameraKey KEYS[8] = {
    {0, 150, 450, 768, 0, EASE_LINEAR},    {133, 150, 450, 768, 0, EASE_SPLINE},
    {287, 480, 130, 640, 12, EASE_SPLINE}, {399, 480, 130, 640, 12, EASE_SPLINE},
    {553, 820, 420, 768, 0, EASE_SMOOTH},  {602, 820, 420, 768, 0, EASE_SMOOTH},
    {805, 485, 300, 70, -16, EASE_HOLD},   {910, 485, 300, 70, -16, EASE_HOLD},
};

// 320x192 of 32x32 cells, 10 a row, codes 32 to 91, key colour 127.
const FontSheet FONT = {"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};

Scene07State state = {{},
                      {},
                      {},
                      -1,
                      FONT,
                      0,
                      {nullptr, 0, 0, WRAP_NONE, 0, 0},
                      0,
                      {nullptr, 0, 0, WRAP_NONE, 0, 0},
                      0,
                      {},
                      {0, 0, 0},
                      0,
                      {}};

void draw_grid(int32_t ox, int32_t oy) {
    gfx_clear(C_PAPER);
    for (int32_t x = 0; x <= 312; x += 8)
        gfx_line(ox + x, oy, ox + x, oy + 199, x % 40 == 0 ? C_GRID_FIFTH : C_GRID);
    for (int32_t y = 0; y <= 192; y += 8)
        gfx_line(ox, oy + y, ox + 319, oy + y, y % 40 == 0 ? C_GRID_FIFTH : C_GRID);
}

// Nothing fills the background here, as what stays at 0 is what the frame treats as transparent.
void draw_sheet(int32_t ox, int32_t oy) {
    for (const Scene07Point& p : POINTS) {
        gfx_circle(ox + p.x, oy + p.y, 16, C_RING);
        gfx_circle(ox + p.x, oy + p.y, 17, C_RING);
        gfx_fill_circle(ox + p.x, oy + p.y, 6, C_DOT);
        if (state.font_loaded) {
            const char letter[2] = {p.letter, 0};
            font_draw_clipped(&state.font, letter, ox + p.x + 14, oy + p.y - 34);
        }
    }
}

// A line three pixels thick between two sheet points, where the camera shows them.
void thick_line(int32_t px, int32_t py, int32_t qx, int32_t qy) {
    // Projected at 256 like the sheet, so the ends stay on its points. The two extra copies, one
    // pixel right and one down, thicken steep and flat lines alike.
    int32_t x0, y0, x1, y1;
    camera_project(&state.camera, 256, px, py, &x0, &y0);
    camera_project(&state.camera, 256, qx, qy, &x1, &y1);
    gfx_line(x0, y0, x1, y1, C_INK);
    gfx_line(x0 + 1, y0, x1 + 1, y1, C_INK);
    gfx_line(x0, y0 + 1, x1, y1 + 1, C_INK);
}

void draw_ink(uint32_t ms) {
    const Scene07Point &a = POINTS[0], &b = POINTS[1], &c = POINTS[2];
    // The centre is in 16.16 fixed point. While the camera travels, this is the pen tip, so the
    // line grows towards the middle of the picture.
    const int32_t cx = state.camera.center_x >> 16, cy = state.camera.center_y >> 16;
    if (ms > PEN_MS) {
        // Once the camera has arrived, the moving end is replaced by the point itself; otherwise
        // the finished side would follow the camera to the next point.
        if (ms < b.arrival_ms) {
            thick_line(a.x, a.y, cx, cy);
        } else {
            thick_line(a.x, a.y, b.x, b.y);
            if (ms > PEN_B_MS) {
                if (ms < c.arrival_ms)
                    thick_line(b.x, b.y, cx, cy);
                else
                    thick_line(b.x, b.y, c.x, c.y);
            }
        }
    }
    if (ms > CLOSE_MS) {
        int32_t x, y;
        scene07_third_side_end(ms, &x, &y);
        thick_line(c.x, c.y, x, y);
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < 3; i++)
        text_to_display(state.captions[i], CAPTIONS[i], int(sizeof state.captions[i]));
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);
    state.glass = sfx_load("audios\\verre.wav");

    std::memset(state.palette, 0, sizeof state.palette);
    palette_put(state.palette, C_PAPER, 58, 57, 52);
    palette_put(state.palette, C_GRID, 50, 52, 52);
    palette_put(state.palette, C_GRID_FIFTH, 38, 44, 52);
    palette_put(state.palette, C_DOT, 6, 8, 30);
    palette_put(state.palette, C_RING, 44, 10, 10);
    palette_put(state.palette, C_INK, 8, 10, 40);
    palette_put(state.palette, C_LABEL, 24, 24, 34);
    palette_put(state.palette, C_CAPTION, 62, 62, 63);
    palette_put(state.palette, C_BAND, 2, 3, 8);
    palette_gradient(state.palette, LETTERS, 16, 4, 6, 26, 20, 24, 50);

    state.font = FONT;
    state.font_loaded = sheet_load(&state.font);
    if (state.font_loaded) font_remap_levels(&state.font, LETTERS, 16);

    state.grid_made = texture_create(&state.grid, 320, 200) == 0;
    if (state.grid_made) {
        render_to_texture(&state.grid, draw_grid);
        texture_set_wrap(&state.grid, WRAP_REPEAT, C_PAPER);
    }
    state.sheet_made = texture_create(&state.sheet, SCENE07_SHEET_W, SCENE07_SHEET_H) == 0;
    if (state.sheet_made) {
        // draw_sheet prints the big letters with state.font, so the font must be loaded and its
        // levels remapped by now.
        render_to_texture(&state.sheet, draw_sheet);
        // Colour 0 outside the sheet is also the key used when rendering it, so the grid continues
        // past the sheet's edges.
        texture_set_wrap(&state.sheet, WRAP_NONE, 0);
    }
    // The letters now live in the sheet texture and nothing in the frame uses this font, so it can
    // go already.
    if (state.font_loaded) sheet_free(&state.font);
    state.font_loaded = 0;

    gfx_clear(0);
    camera_init(&state.camera);
    camera_set_pivot(&state.camera, SCENE07_SHEET_W / 2, SCENE07_SHEET_H / 2);
    for (int& g : state.glass_played) g = 0;
    state.first_frame_done = 0;
    palette_fade(state.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.first_frame_done) {
        state.first_frame_done = 1;
        music_start_faded();
    }
    const uint32_t ms = t * 1000 / 70;
    for (int i = 0; i < 3; i++) {
        // The flag makes each point ring once, and it is set even when the sample is absent.
        if (ms >= POINTS[i].glass_ms && !state.glass_played[i]) {
            state.glass_played[i] = 1;
            if (state.glass >= 0) sfx_play_ex(state.glass, 0, 190);
        }
    }
    // draw_ink and the labels read the camera, so it must be moved before either of them.
    camera_animate(&state.camera, KEYS, 8, t);

    if (state.grid_made)
        camera_render(&state.camera, &state.grid, GRID_PARALLAX, -1);
    else
        gfx_clear(C_PAPER);
    draw_ink(ms);
    // Drawn after the ink so that dots and rings cover the line ends; key 0 keeps the rest
    // visible.
    if (state.sheet_made) camera_render(&state.camera, &state.sheet, 256, 0);

    for (int i = 0; i < 3; i++) {
        const Scene07Point& p = POINTS[i];
        int32_t sx, sy;
        // Any result other than 1 leaves the label out for this frame.
        if (camera_project(&state.camera, 256, p.x, p.y, &sx, &sy) != 1) continue;
        scene07_label(state.labels[i], p.letter, p.x, p.y);
        // Printed on the screen instead of the sheet, so the text keeps its size while the camera
        // zooms.
        font_draw_text(sx + 8, sy + 10, state.labels[i], C_LABEL, &font_rom8);
    }

    gfx_fill_rect(0, 182, 319, 199, C_BAND);
    // Searches from the last point back and stops at the first caption that is due, so a new
    // caption replaces the older one.
    for (int i = 2; i >= 0; i--) {
        if (ms < POINTS[i].caption_ms) continue;
        typewriter_draw(-1, 183, state.captions[i], C_CAPTION, &font_8x16,
                        typewriter_time(ms, POINTS[i].caption_ms));
        break;
    }

    scene_frame_end(state.palette, chat_frame(&state.panel, t, CHAT_START),
                    phase_level(phase, permille));
}

// Resetting each flag and handle makes a repeated call harmless. The font is normally released by
// setup already, and its flag then skips it here.
void scene_cleanup() {
    if (state.grid_made) texture_free(&state.grid);
    state.grid_made = 0;
    if (state.sheet_made) texture_free(&state.sheet);
    state.sheet_made = 0;
    if (state.font_loaded) sheet_free(&state.font);
    state.font_loaded = 0;
    if (state.glass >= 0) sfx_free(state.glass);
    state.glass = -1;
}

SceneRunner runner = {&scene07_timing, scene_setup, scene_frame, scene_cleanup};

// Writes exactly three characters and no terminator, with leading zeros: 45 gives "045". Values
// are clamped to 0..999 so that the width holds.
void put_three_digits(char* out, int32_t v) {
    if (v < 0) v = 0;
    if (v > 999) v = 999;
    out[0] = char('0' + v / 100);
    out[1] = char('0' + v / 10 % 10);
    out[2] = char('0' + v % 10);
}

} // namespace

void scene07_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}

Scene07State* scene07_state() {
    return &state;
}

const Scene07Point* scene07_points() {
    return POINTS;
}

// Leaves the frame on its plain paper fallback; the flag keeps cleanup from freeing the texture
// again.
void scene07_forget_grid() {
    if (state.grid_made) texture_free(&state.grid);
    state.grid_made = 0;
}

void scene07_forget_sheet() {
    if (state.sheet_made) texture_free(&state.sheet);
    state.sheet_made = 0;
}

void scene07_third_side_end(uint32_t ms, int32_t* x, int32_t* y) {
    const Scene07Point &a = POINTS[0], &c = POINTS[2];
    // Clamped at both ends, so the result is C before the closing starts and A after it ends. At
    // 9800 ms k is 1200, half the way: x = 820 - 335 = 485 and y = 420 + 15 = 435.
    const uint32_t e = ms > CLOSE_MS ? ms - CLOSE_MS : 0;
    const int32_t k = int32_t(e < CLOSE_LENGTH ? e : CLOSE_LENGTH);
    *x = c.x + (a.x - c.x) * k / int32_t(CLOSE_LENGTH);
    *y = c.y + (a.y - c.y) * k / int32_t(CLOSE_LENGTH);
}

// Fixed offsets work because the numbers are three digits wide: A gives "A (150,450)", 11
// characters and a terminator in the 16 bytes.
void scene07_label(char out[16], char letter, int32_t x, int32_t y) {
    out[0] = letter;
    out[1] = ' ';
    out[2] = '(';
    put_three_digits(out + 3, x);
    out[6] = ',';
    put_three_digits(out + 7, y);
    out[10] = ')';
    out[11] = 0;
}

void scene07_entry() {
    scene_runner_step(&runner);
}
