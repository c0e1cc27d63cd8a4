// scene10.cpp -- scene 10: a surveillance screen over a wall of hashtags. A following camera keeps
// a wandering target inside the green tracking frame while the readout gives its position and the
// bottom line types "#Traquer" then "et #Détraquer.". From the second line on the tracking goes
// wrong (zoom swings, shake, tilt, extra markers, scrambled colours, torn rows, "SIGNAL PERDU");
// the assistant's panel answers, the whole screen tears and goes black, and the scene ends on
// "JE TE" / "ROUTE" over black while the music comes back.
#include "scenes/scene10.h"

#include "gfx/camera_keys.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/palette_util.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cstring>

// Shows a moving camera over a textured wall and lets one number, the glitch strength p from 0 to
// 256, spoil the picture step by step. A frame works out p and the target, aims the camera,
// renders the wall, and puts frame, markers and readout over it before rows are torn and the
// bottom line and panel are added. From the ending tick a separate branch draws two words on black
// instead. The base palette is kept intact and copied to a working one on each frame, so colour
// swaps last a single frame. Most disturbances draw from the shared random generator, so their
// order matters.
const SceneTiming scene10_timing = {1812, 56, 0};

namespace {

constexpr uint32_t SEED = 422;
constexpr uint32_t WALL_SEED = 1958;
constexpr int PANEL_MS = 11888; // the panel lives until the ending starts
constexpr uint32_t ENDING_MS = 20888;
constexpr int LINE_SIZE = 24;
constexpr uint32_t FIRST_LINE_MS = 600;
// scene10_glitch has the same 3500 as a literal, so the two must change together for the trouble
// to start with this line.
constexpr uint32_t SECOND_LINE_MS = 3500;
// Also the lower limit of the glitch tearing, which leaves the bar alone until the last moments of
// the panel.
constexpr int BAR_Y = 182;

const char* const REPLY = "Je suis désolé, je ne comprends toujours pas ce que vous voulez dire "
                          "avec ces hashtags. Pouvez-vous s'il vous plaît fournir plus "
                          "d'informations ou reformuler votre question ?";
const char* const HASHTAGS[10] = {"#tag", "#traque", "#route", "#mot",   "#bug",
                                  "#feu", "#bord",   "#mire",  "#point", "#C"};

struct Lines {
    char first[LINE_SIZE];
    char second[LINE_SIZE];
};

Scene10State st = {
    {}, {}, {"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr}, 0, {}, 0, {}, 0, 0, 0};
Lines lines = {};
ChatPanel panel;
uint8_t row_copy[SCREEN_W];

void build_palette() {
    std::memset(st.base, 0, sizeof st.base);
    palette_put(st.base, SCENE10_C_WALL, 3, 4, 8);
    palette_put(st.base, SCENE10_C_FRAME, 20, 60, 40);
    palette_put(st.base, SCENE10_C_MARKER, 63, 63, 63);
    palette_put(st.base, SCENE10_C_READOUT, 20, 60, 40);
    palette_put(st.base, SCENE10_C_LINE, 62, 62, 63);
    palette_put(st.base, SCENE10_C_BAR, 1, 1, 3);
    // 16 to 20 colour the wall's big signs and 21 to 25 its small words. Both ranges are what
    // scene_frame scrambles.
    palette_gradient(st.base, 16, 5, 8, 10, 18, 14, 18, 30);
    palette_gradient(st.base, 21, 5, 10, 18, 16, 18, 30, 24);
    palette_gradient(st.base, 32, 16, 30, 40, 63, 63, 63, 63);
    palette_copy(st.working, st.base);
}

void scene_setup() {
    scene_setup_begin(SEED);
    text_to_display(lines.first, "#Traquer", LINE_SIZE);
    text_to_display(lines.second, "et #Détraquer.", LINE_SIZE);
    chat_set_message(&panel, REPLY, -1, PANEL_MS);
    build_palette();
    st.font_loaded = sheet_load(&st.font);
    // The same 16 entries from 32 that build_palette fills with a gradient for the big letters.
    if (st.font_loaded) font_remap_levels(&st.font, 32, 16);
    // The wall is optional: without it the frames clear to SCENE10_C_WALL instead.
    st.wall_created = texture_create(&st.wall, SCENE10_WALL_W, SCENE10_WALL_H) == 0;
    if (st.wall_created) {
        render_to_texture(&st.wall, scene10_draw_wall);
        texture_set_wrap(&st.wall, WRAP_REPEAT, SCENE10_C_WALL);
    }
    gfx_clear(0);
    rng_seed(SEED); // the frames draw the same numbers whatever the wall consumed
    camera_init(&st.camera);
    // The same 90 by 50 area that draw_tracking_frame marks, from 115 to 205 and from 75 to 125.
    camera_set_follow(&st.camera, 90, 50, 6);
    camera_reset_follow(&st.camera);
    // The tilt adds up from frame to frame, so it has to be reset here.
    st.tilt = 0;
    st.music_started = 0;
    st.music_again = 0;
    palette_fade(st.working, 256, 0);
}

void draw_ending(uint32_t ms, uint32_t phase, uint32_t permille) {
    // The ending is chosen by tick but timed in milliseconds. If ms is still just under ENDING_MS,
    // the unsigned difference would wrap and make the level 0.
    const uint32_t u = ms >= ENDING_MS ? ms - ENDING_MS : 0;
    // Has its own flag, as music_started was used up by the first frame.
    if (!st.music_again) {
        st.music_again = 1;
        music_start_faded();
    }
    // The last frame before the ending left swapped colours in the working palette.
    palette_copy(st.working, st.base);
    gfx_clear(0);
    if (st.font_loaded) {
        sheet_draw_text_centred(&st.font, "JE TE", 62);
        sheet_draw_text_centred(&st.font, "ROUTE", 106);
    }
    scene_frame_end(st.working, scene10_ending_level(u), phase_level(phase, permille));
}

// The four corner brackets of the tracking frame: the follow dead zone around the screen centre,
// its two sides jittering apart as the glitch grows.
void draw_tracking_frame(int32_t p) {
    // Up to 10 pixels at full glitch, drawn separately for the left and right sides. Below p = 24
    // it is 0 and the frame stands still.
    const int32_t k = p / 24;
    const int32_t a = rng_range(-k, k);
    const int32_t b = rng_range(-k, k);
    const uint8_t c = SCENE10_C_FRAME;
    gfx_line(115 + a, 75, 123 + a, 75, c);
    gfx_line(115 + a, 75, 115 + a, 81, c);
    gfx_line(205 + b, 75, 197 + b, 75, c);
    gfx_line(205 + b, 75, 205 + b, 81, c);
    gfx_line(115 + a, 125, 123 + a, 125, c);
    gfx_line(115 + a, 125, 115 + a, 119, c);
    gfx_line(205 + b, 125, 197 + b, 125, c);
    gfx_line(205 + b, 125, 205 + b, 119, c);
}

void draw_markers(int32_t p, int32_t cx, int32_t cy) {
    // One marker without glitch and five at p = 256. Marker 0 is the real target and gets no
    // random offset; the others scatter around it.
    for (int32_t i = 0; i <= p / 64; i++) {
        int32_t dx = 0, dy = 0;
        if (i > 0) {
            dx = rng_range(-60, 60);
            dy = rng_range(-40, 40);
        }
        int32_t sx = 0, sy = 0;
        // Uses the camera as posed for this frame, so it has to come after camera_follow or the
        // markers would drift off the wall.
        camera_project(&st.camera, 256, cx + dx, cy + dy, &sx, &sy);
        gfx_circle(sx, sy, 6 + i, SCENE10_C_MARKER);
        gfx_line(sx - 10, sy, sx + 10, sy, SCENE10_C_MARKER);
        gfx_line(sx, sy - 10, sx, sy + 10, SCENE10_C_MARKER);
        // Eight letters of 32 pixels are 256 wide, so starting 128 to the left centres the name
        // under the marker.
        if (i == 0 && st.font_loaded) font_draw_clipped(&st.font, "#TRAQUER", sx - 128, sy + 12);
    }
}

void draw_bottom_line(uint32_t ms) {
    gfx_fill_rect(0, BAR_Y, 319, 199, SCENE10_C_BAR);
    const int32_t first = int32_t(std::strlen(lines.first));
    const int32_t second = int32_t(std::strlen(lines.second));
    // Centres both lines and the gap as one block from the start, so the first does not move when
    // the second appears. With lengths 8 and 14, x0 is 68 and the second line starts at 140.
    const int32_t x0 = (320 - 8 * (first + 1 + second)) / 2;
    if (ms >= SECOND_LINE_MS) {
        font_draw_text(x0, 183, lines.first, SCENE10_C_LINE, &font_8x16);
        typewriter_draw(x0 + 8 * first + 8, 183, lines.second, SCENE10_C_LINE, &font_8x16,
                        typewriter_time(ms, SECOND_LINE_MS));
    } else if (ms >= FIRST_LINE_MS) {
        typewriter_draw(x0, 183, lines.first, SCENE10_C_LINE, &font_8x16,
                        typewriter_time(ms, FIRST_LINE_MS));
    }
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    const uint32_t ms = t * 1000 / 70;
    if (!st.music_started) {
        st.music_started = 1;
        music_start_faded();
    }
    // Returns early, so the camera, the wall and the panel take no part in the ending.
    if (t >= SCENE10_ENDING_TICK) {
        draw_ending(ms, phase, permille);
        return;
    }
    const int32_t p = scene10_glitch(ms);
    int32_t cx = 0, cy = 0;
    scene10_target(t, p, &cx, &cy);
    int32_t zoom = 320;
    if (p > 0) {
        // At full glitch the zoom swings by up to 218 around 320, so it stays above zero.
        zoom += sin1024(23 * int32_t(t)) * p / 300;
        // A random walk of at most 16 per frame, held within 90 either way so that it cannot spin
        // round.
        st.tilt += rng_range(-p / 16, p / 16);
        if (st.tilt < -90) st.tilt = -90;
        if (st.tilt > 90) st.tilt = 90;
    }
    camera_set_pose(&st.camera, 0, 0, zoom, st.tilt);
    camera_set_shake(&st.camera, p / 20, p / 10);
    camera_follow(&st.camera, cx, cy, t);
    // Starts from clean colours; otherwise the swaps below would pile up over the frames.
    palette_copy(st.working, st.base);

    if (st.wall_created)
        camera_render(&st.camera, &st.wall, 256, -1);
    else
        gfx_clear(SCENE10_C_WALL);
    draw_tracking_frame(p);
    draw_markers(p, cx, cy);

    char readout[SCENE10_READOUT_SIZE];
    scene10_readout(readout, cx, cy);
    font_draw_text(4, 4, readout, SCENE10_C_READOUT, &font_rom8);
    // Passed after half the glitch range, a little under 1.8 seconds into the second line.
    if (p > 128) font_draw_text(4, 14, "SIGNAL PERDU", SCENE10_C_READOUT, &font_rom8);

    if (p > 0) {
        // Up to 16 swaps of whole colours among the wall's ten entries. The frame, markers and
        // text keep theirs.
        for (int32_t s = 0; s < p / 16; s++) {
            const int32_t e = rng_range(16, 25);
            const int32_t f = rng_range(16, 25);
            uint8_t tmp[3];
            std::memcpy(tmp, st.working + 3 * e, 3);
            std::memcpy(st.working + 3 * e, st.working + 3 * f, 3);
            std::memcpy(st.working + 3 * f, tmp, 3);
        }
        // Done before the bottom line and the panel are drawn, so those stay straight. At p = 256
        // it makes 25 tears of up to 42 pixels.
        scene10_tear_rows(p / 10, p / 6, 0, BAR_Y);
    }
    draw_bottom_line(ms);

    int level = chat_frame(&panel, t, SCENE10_PANEL_TICK);
    if (t >= SCENE10_PANEL_TICK) {
        // Ticks left before the ending, at least 1 because of the early return above.
        const int32_t m = int32_t(SCENE10_ENDING_TICK - t);
        // The final tear comes after the panel and covers the full height, so the panel breaks up
        // too. It grows from nothing at 175 ticks left to 58 bands of up to 87 pixels at 1.
        if (m < 175) scene10_tear_rows((175 - m) / 3, (175 - m) / 2, 0, SCREEN_H);
        if (m < 42) level = 0; // only the panel's own colours stay
    }
    scene_frame_end(st.working, level, phase_level(phase, permille));
}

void scene_cleanup() {
    if (st.wall_created) texture_free(&st.wall);
    // Clearing the flags keeps a second cleanup from freeing the same memory again.
    st.wall_created = 0;
    if (st.font_loaded) sheet_free(&st.font);
    st.font_loaded = 0;
}

SceneRunner runner = {&scene10_timing, scene_setup, scene_frame, scene_cleanup};

// A number as its hundreds, tens and units digits; negative numbers count as 0.
void three_digits(char* out, int32_t v) {
    if (v < 0) v = 0;
    // Writes three characters and no terminator. Above 999 only the last three digits stay: 1234
    // gives 234.
    out[0] = char('0' + v / 100 % 10);
    out[1] = char('0' + v / 10 % 10);
    out[2] = char('0' + v % 10);
}

} // namespace

void scene10_entry() {
    scene_runner_step(&runner);
}

int32_t scene10_glitch(uint32_t ms) {
    if (ms < 3500) return 0;
    // Grows evenly over 3500 ms: 5250 ms gives 1750 * 256 / 3500 = 128, and 7000 ms the full 256.
    const uint32_t p = (ms - 3500) * 256 / 3500;
    return p > 256 ? 256 : int32_t(p);
}

// Two slow sines around (320, 200), the middle of the 640 by 400 pixels that scene10_draw_wall
// fills, plus a fast jitter of up to 25 pixels at p = 256. x stays within 45 to 595 and y within
// 25 to 375, so both fit the three digits of the readout.
void scene10_target(uint32_t t, int32_t p, int32_t* cx, int32_t* cy) {
    const int32_t ti = int32_t(t);
    *cx = 320 + sin1024(2 * ti) * 250 / 256 + sin1024(37 * ti) * p / 2560;
    *cy = 200 + sin1024(3 * ti + 300) * 150 / 256 + cos1024(29 * ti) * p / 2560;
}

// Fills 14 bytes with the final zero, for example "TRACK 320 200", so the buffer must hold at
// least that many.
void scene10_readout(char out[SCENE10_READOUT_SIZE], int32_t cx, int32_t cy) {
    std::memcpy(out, "TRACK ", 6);
    three_digits(out + 6, cx);
    out[9] = ' ';
    three_digits(out + 10, cy);
    out[13] = 0;
}

// Each band: first row, height and shift drawn in that order; the rows of the band that lie in
// the range are rotated, what leaves one side coming back on the other.
void scene10_tear_rows(int32_t n, int32_t amplitude, int32_t y0, int32_t y1) {
    for (int32_t k = 0; k < n; k++) {
        const int32_t s = rng_range(y0, y1 - 1);
        const int32_t h = rng_range(1, 12);
        const int32_t d = rng_range(-amplitude, amplitude);
        // Turns a shift to the left into the matching one to the right: -5 becomes 315. The first
        // 5 pixels then land at the right end and the rest move 5 to the left.
        const int32_t shift = ((d % SCREEN_W) + SCREEN_W) % SCREEN_W;
        // Skipped only after the three draws, so a shift of zero does not change the numbers the
        // next band gets.
        if (shift == 0) continue;
        for (int32_t y = s; y < s + h && y < y1; y++) {
            if (y < 0 || y >= SCREEN_H) continue;
            uint8_t* row = back_buffer + y * SCREEN_W;
            // The row is copied first because both parts are written back over it.
            std::memcpy(row_copy, row, SCREEN_W);
            std::memcpy(row + shift, row_copy, size_t(SCREEN_W - shift));
            std::memcpy(row, row_copy + SCREEN_W - shift, size_t(shift));
        }
    }
}

int scene10_ending_level(uint32_t u) {
    // Rises over one second, holds, then falls in the 300 ms before 5000: both 500 and 4850 give
    // 128.
    if (u < 1000) return int(u * 256 / 1000);
    if (u <= 4700) return 256;
    if (u < 5000) return int((5000 - u) * 256 / 300);
    return 0;
}

// Every tile restarts the wall's seed and draws the whole wall, so the tiles join up.
void scene10_draw_wall(int32_t ox, int32_t oy) {
    gfx_clear(SCENE10_C_WALL);
    // The numbers drawn below must not depend on ox or oy, or the tiles would no longer match at
    // their edges.
    rng_seed(WALL_SEED);
    for (int32_t r = 0; r < 10; r++) {
        for (int32_t k = 0; k < 16; k++) {
            font_draw_char(ox + 12 + 40 * k, oy + 12 + 40 * r, '#', uint8_t(16 + rng_range(0, 4)),
                           &font_16x16);
            const int32_t w = rng_range(0, 9);
            // About one cell in three gets a word under its sign.
            if (rng_range(0, 2) == 0)
                font_draw_text(ox + 2 + 40 * k, oy + 31 + 40 * r, HASHTAGS[w],
                               uint8_t(16 + rng_range(5, 9)), &font_8x8);
        }
    }
}

void scene10_setup() {
    scene_setup();
}
void scene10_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    scene_frame(elapsed, phase, permille);
}
void scene10_cleanup() {
    scene_cleanup();
}
Scene10State* scene10_state() {
    return &st;
}
// Clears the flag as well, so frames fall back to the plain background and cleanup does not free
// the texture again.
void scene10_forget_wall() {
    texture_free(&st.wall);
    st.wall_created = 0;
}
