// scene08.cpp -- scene 8: a talking face of wobbly vector shapes gagged by five rubber bands that
// snap across its mouth with a twang; then it squints, writhes, and the last line's letters fall
// off the screen. The assistant's chat panel from tick 1050.
#include "scenes/scene08.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cstring>

// Draws an animated face from polygons, circles and lines, and lets the clock alone decide what it
// does. scene08_entry hands the runner below to scene_runner_step, with setup, frame and cleanup
// as its callbacks. A frame turns the tick into milliseconds, asks the scene08_ rules for the band
// count, mouth opening, pupil shift and wobble, then paints back to front and ends with the chat
// panel. The tick and the wobble amplitude go into the shared state before drawing, because the
// shapes pass their points through them; the rules read only their arguments and the constant
// tables.
const SceneTiming scene08_timing = {2594, 56, 70};

namespace {

constexpr uint32_t SEED = 57765;
constexpr uint32_t CHAT_START = 1050; // tick, 15000 ms
constexpr int REPLY_MS = 22052;       // from the panel's opening to the scene's end
constexpr int TWANG_VOLUME = 190;
constexpr uint32_t TWANG_MS = 900;
constexpr uint32_t SQUINT_MS = 6900;
constexpr uint32_t WRITHE_MS = 8900;
constexpr uint32_t CALM_MS = 13800;
// Equal to CHAT_START in milliseconds, so the face comes to rest on the tick where the panel
// starts.
constexpr uint32_t STILL_MS = 15000;
constexpr uint32_t FALL_DELAY_MS = 1200; // the first letter falls this long after its line starts
constexpr uint32_t FALL_GAP_MS = 110;    // and each next one this much later

// Palette entries.
constexpr uint8_t BACKGROUND = 1, OUTLINE = 2, WHITE = 3, PUPIL = 4, IRIS = 5, LIPS = 6,
                  LIP_LIGHT = 7, MOUTH = 8, TEETH = 9, CURRENT = 13, PREVIOUS = 14, NOSE = 16,
                  SKIN = 16;

// UTF-8: \xC3\xA9 is e acute.
const char* const LINES[SCENE08_LINES] = {"Quand je mets des \xC3\xA9lastiques",
                                          "dans ma bouche,",
                                          "il est clair qu'elle se bouche.",
                                          "Tu as beau loucher,",
                                          "te contorsionner,",
                                          "les mots sont perdus."};
constexpr uint32_t LINE_MS[SCENE08_LINES] = {600, 1900, 3900, 6900, 8900, 11100};
constexpr int STANZA_LINE = 3; // shows no line above it
constexpr int FALLING_LINE = 5;

const char* const REPLY =
    "Il semble que vous parlez d'une situation personnelle, lorsque vous mettez des "
    "\xC3\xA9lastiques dans votre bouche, il semble que votre capacit\xC3\xA9 \xC3\xA0 parler "
    "est affect\xC3\xA9"
    "e. Il est important de prendre soin de sa sant\xC3\xA9 et de ne pas mettre des objets "
    "dans sa bouche qui pourraient causer des dommages. Si vous avez des probl\xC3\xA8mes de "
    "parole ou de langage, il est recommand\xC3\xA9 de consulter un professionnel de la "
    "sant\xC3\xA9.";

// Must stay in ascending order: scene08_bands_on returns a count n, and the frame takes bands 0 to
// n - 1 as the ones that are on.
constexpr uint32_t BAND_MS[SCENE08_BANDS] = {2100, 2700, 3300, 4300, 5100};
constexpr int32_t BAND_OFFSET[SCENE08_BANDS] = {-6, 4, -2, 8, 0};
constexpr int32_t BAND_LEFT_X = 86, BAND_RIGHT_X = 234, BAND_Y = 162;

// The head: the outline blob, then six skin blobs each smaller and higher-left.
struct Blob {
    int32_t cx, cy, rx, ry;
};
// Two pixels larger each way than the first shade on the same centre, which leaves a thin rim of
// OUTLINE around the skin.
constexpr Blob HEAD = {160, 118, 102, 86};
constexpr Blob SHADES[6] = {{160, 118, 100, 84}, {157, 114, 88, 73}, {154, 110, 76, 62},
                            {151, 106, 64, 51},  {148, 102, 52, 40}, {145, 98, 40, 29}};

// The -1 keeps cleanup from freeing a sound before setup has loaded one.
Scene08State state = {{}, {}, -1, {}, 0, 0, 0, {}};

// Uses the tick and amplitude stored by scene_frame, so points shared by two shapes move together
// and stay joined.
Point wobble(int32_t x, int32_t y) {
    return scene08_wobble({x, y}, state.wobble_t, state.wobble_w);
}

void draw_blob(const Blob& b, uint8_t colour, bool filled) {
    Point p[32];
    for (int k = 0; k < 32; k++) {
        // 32 steps of 32 units make 1024, one full turn. The points are wobbled one by one, so the
        // ellipse itself bends.
        const int32_t a = 32 * k;
        p[k] = wobble(b.cx + b.rx * cos1024(a) / 256, b.cy + b.ry * sin1024(a) / 256);
    }
    if (filled) {
        gfx_fill_polygon(p, 32, colour);
    } else {
        gfx_polygon(p, 32, colour);
    }
}

void draw_eye(int32_t x, int32_t y, int32_t shift, uint32_t ms) {
    // Only the centre is wobbled, so the eye moves as a whole and its circles stay round.
    const Point c = wobble(x, y);
    gfx_fill_circle(c.x, c.y, 21, OUTLINE);
    gfx_fill_circle(c.x, c.y, 19, WHITE);
    // At the full shift of 10 the iris, of radius 9, reaches the rim of the white at 19. After
    // SQUINT_MS the gaze also drops by 2 pixels.
    const int32_t px = c.x + shift, py = c.y + (ms > SQUINT_MS ? 2 : 0);
    gfx_fill_circle(px, py, 9, IRIS);
    gfx_fill_circle(px, py, 5, PUPIL);
    gfx_put_pixel(px - 2, py - 3, WHITE);
}

// Builds both lips from nine points 14 pixels apart, x from 104 to 216 before the wobble. Half the
// opening lifts the upper edge and the other half lowers the bottom one, so the mouth opens around
// a fixed middle.
void draw_mouth(int32_t o) {
    const int32_t h = o / 2;
    Point u[9], l[9];
    for (int32_t s = -4; s <= 4; s++) {
        // Lifts the points beside the centre by 3 pixels, which gives the upper lip its two peaks
        // with a dip between them.
        const int32_t bow = (s == 1 || s == -1) ? 3 : 0;
        u[s + 4] = wobble(160 + 14 * s, 160 - h + s * s / 2 - bow);
        l[s + 4] = wobble(160 + 14 * s, 170 + h - (2 * s * s) / 3);
    }
    // With all five bands on, o is 1, so neither the inside nor the teeth are drawn and the mouth
    // looks shut.
    if (o > 2) {
        // Goes along the top from left to right and back along the bottom, so the outline does not
        // cross itself. The offsets 5 and 8 are one less than the lip thickness of 6 and 9 at
        // these points, so the lips painted afterwards cover the edge.
        const Point inside[8] = {{u[1].x, u[1].y + 5}, {u[3].x, u[3].y + 5}, {u[5].x, u[5].y + 5},
                                 {u[7].x, u[7].y + 5}, {l[7].x, l[7].y - 8}, {l[5].x, l[5].y - 8},
                                 {l[3].x, l[3].y - 8}, {l[1].x, l[1].y - 8}};
        gfx_fill_polygon(inside, 8, MOUTH);
        gfx_fill_rect(u[4].x - 20, u[4].y + 5, u[4].x + 20, u[4].y + 8, TEETH);
    }
    // A closed ring: nine points along the outer edge from left to right, then three back along
    // the inner edge. The corners have no inner point, so the lip tapers there.
    Point lip[12];
    for (int i = 0; i < 9; i++) lip[i] = u[i];
    lip[9] = {u[7].x, u[7].y + 6};
    lip[10] = {u[4].x, u[4].y + 7};
    lip[11] = {u[1].x, u[1].y + 6};
    gfx_fill_polygon(lip, 12, LIPS);
    // The same ring for the lower lip, with its thickness measured upwards from the outer edge.
    for (int i = 0; i < 9; i++) lip[i] = l[i];
    lip[9] = {l[7].x, l[7].y - 9};
    lip[10] = {l[4].x, l[4].y - 10};
    lip[11] = {l[1].x, l[1].y - 9};
    gfx_fill_polygon(lip, 12, LIPS);
    gfx_line(l[3].x, l[3].y - 3, l[5].x, l[5].y - 3, LIP_LIGHT);
}

// The offset is added on the left and subtracted on the right, so it tilts the band. Band 0 runs
// from 162 - 6 = 156 on the left to 162 + 6 = 168 on the right.
int32_t band_left_y(int j) {
    return BAND_Y + BAND_OFFSET[j] - 3 * j;
}
int32_t band_right_y(int j) {
    return BAND_Y - BAND_OFFSET[j] + 2 * j;
}

void draw_band(int j, uint32_t ms) {
    // The twang is worked out on the unmoved face, and then all three points are wobbled, so the
    // band follows the head while it vibrates.
    const Point m0 = scene08_band_middle(j, ms);
    const Point a = wobble(BAND_LEFT_X, band_left_y(j));
    const Point b = wobble(BAND_RIGHT_X, band_right_y(j));
    const Point m = wobble(m0.x, m0.y);
    // Cycles through entries 10 to 12, filled by number in scene_setup: bands 0 to 4 get 10, 11,
    // 12, 10, 11.
    const uint8_t colour = uint8_t(10 + j % 3);
    // Drawn twice, one row apart, for a band two pixels thick.
    for (int32_t d = 0; d <= 1; d++) {
        gfx_line(a.x, a.y + d, m.x, m.y + d, colour);
        gfx_line(m.x, m.y + d, b.x, b.y + d, colour);
    }
}

// The last line, typed at 30 letters a second; each letter falls away in its turn.
void draw_falling_line(uint32_t ms) {
    const char* text = state.lines[FALLING_LINE];
    const int len = int(std::strlen(text));
    for (int l = 0; l < len; l++) {
        int32_t x, y;
        if (scene08_falling_letter(l, len, ms, &x, &y))
            font_draw_char(x, y, uint8_t(text[l]), CURRENT, &font_8x16);
    }
}

void draw_text(uint32_t ms) {
    // k becomes the latest line whose time has come, which relies on LINE_MS ascending. It stays
    // -1 before 600 ms, when nothing is written.
    int k = -1;
    for (int i = 0; i < SCENE08_LINES; i++)
        if (ms >= LINE_MS[i]) k = i;
    if (k < 0) return;
    if (k > 0 && k != STANZA_LINE)
        font_draw_text_centred(2, state.lines[k - 1], PREVIOUS, &font_8x8);
    // Row 12 is also where scene08_falling_letter starts, so the last line appears at the same
    // height as the others before it drops.
    if (k < FALLING_LINE) {
        typewriter_draw(-1, 12, state.lines[k], CURRENT, &font_8x16,
                        typewriter_time(ms, LINE_MS[k]));
    } else {
        draw_falling_line(ms);
    }
}

void scene_setup() {
    scene_setup_begin(SEED);
    for (int i = 0; i < SCENE08_LINES; i++)
        text_to_display(state.lines[i], LINES[i], SCENE08_LINE_BYTES);
    chat_set_message(&state.panel, REPLY, -1, REPLY_MS);
    state.twang = sfx_load("audios\\elastiq.wav");

    std::memset(state.palette, 0, sizeof state.palette);
    palette_put(state.palette, BACKGROUND, 2, 10, 12);
    palette_put(state.palette, OUTLINE, 12, 6, 4);
    palette_put(state.palette, WHITE, 60, 60, 58);
    palette_put(state.palette, PUPIL, 2, 2, 2);
    palette_put(state.palette, IRIS, 14, 30, 22);
    palette_put(state.palette, LIPS, 44, 12, 14);
    palette_put(state.palette, LIP_LIGHT, 58, 30, 30);
    palette_put(state.palette, MOUTH, 10, 0, 2);
    palette_put(state.palette, TEETH, 56, 54, 48);
    palette_put(state.palette, 10, 58, 46, 26);
    palette_put(state.palette, 11, 60, 14, 16);
    palette_put(state.palette, 12, 18, 30, 60);
    palette_put(state.palette, CURRENT, 62, 62, 60);
    palette_put(state.palette, PREVIOUS, 14, 26, 28);
    // Eight entries from 16. The darkest serves as NOSE and the shades take 17 to 22, lighter as
    // the blobs get smaller.
    palette_gradient(state.palette, SKIN, 8, 30, 18, 12, 60, 46, 36);

    // Cleared so that bands and music start again when the scene is set up another time.
    for (int& played : state.band_played) played = 0;
    state.music_started = 0;
    state.wobble_t = state.wobble_w = 0;
    palette_fade(state.palette, 256, 0);
}

void scene_frame(uint32_t t, uint32_t phase, uint32_t permille) {
    if (!state.music_started) {
        music_start_faded();
        state.music_started = 1;
    }
    // 70 ticks make a second: tick 147 gives 2100 ms, the moment of the first band.
    const uint32_t ms = t * 1000 / 70;

    const int n = scene08_bands_on(ms);
    // Goes through all the bands that are on, not just the newest, so a frame that jumps past two
    // snaps still plays both. The flag is set even without a sample.
    for (int j = 0; j < n; j++) {
        if (state.band_played[j]) continue;
        state.band_played[j] = 1;
        if (state.twang >= 0) sfx_play_ex(state.twang, 0, TWANG_VOLUME);
    }

    // Both must be set before the first shape is drawn, or the face would use the previous frame's
    // wobble.
    state.wobble_t = int32_t(t);
    state.wobble_w = scene08_wobble_amplitude(ms);
    const int32_t o = scene08_mouth_opening(n, t);
    const int32_t e = scene08_cross_shift(ms);

    gfx_clear(BACKGROUND);
    draw_blob(HEAD, OUTLINE, true);
    for (int i = 0; i < 6; i++) draw_blob(SHADES[i], uint8_t(SKIN + 1 + i), true);
    // Opposite shifts bring the pupils together towards the nose.
    draw_eye(116, 100, e, ms);
    draw_eye(204, 100, -e, ms);
    const Point n0 = wobble(160, 112), n1 = wobble(152, 138), n2 = wobble(164, 140);
    gfx_line(n0.x, n0.y, n1.x, n1.y, NOSE);
    gfx_line(n1.x, n1.y, n2.x, n2.y, NOSE);
    draw_mouth(o);
    // Drawn after the mouth so that the bands lie across the lips.
    for (int j = 0; j < n; j++) draw_band(j, ms);
    draw_text(ms);

    scene_frame_end(state.palette, chat_frame(&state.panel, t, CHAT_START),
                    phase_level(phase, permille));
}

void scene_cleanup() {
    if (state.twang >= 0) sfx_free(state.twang);
    // Keeps a second cleanup from freeing the same handle.
    state.twang = -1;
}

SceneRunner runner = {&scene08_timing, scene_setup, scene_frame, scene_cleanup};

} // namespace

Scene08State* scene08_state() {
    return &state;
}

int scene08_bands_on(uint32_t ms) {
    int n = 0;
    for (uint32_t snap : BAND_MS)
        if (ms >= snap) n++;
    return n;
}

int32_t scene08_wobble_amplitude(uint32_t ms) {
    int32_t w = 0;
    if (ms > WRITHE_MS) {
        // One step per 160 ms, so 12 is reached at 10820 ms.
        w = int32_t((ms - WRITHE_MS) / 160);
        if (w > 12) w = 12;
    }
    // Replaces the value above instead of adding to it. Just after 13800 ms it gives 11, one below
    // the 12 held until then, and loses one per 100 ms, so there is no visible jump.
    if (ms > CALM_MS) w = ms < STILL_MS ? int32_t((STILL_MS - ms) / 100) : 0;
    return w;
}

int32_t scene08_mouth_opening(int n, uint32_t t) {
    int32_t o = 26 - 5 * n;
    if (o < 0) o = 0;
    // The sign of the sine switches the extra 4 on and off about every 13 ticks. The fifth band
    // stops it.
    if (n < SCENE08_BANDS && sin1024(int32_t(40 * t)) > 0) o += 4;
    return o;
}

int32_t scene08_cross_shift(uint32_t ms) {
    if (ms <= SQUINT_MS) return 0;
    // One pixel per 90 ms, so the full 10 is reached at 7800 ms.
    const uint32_t e = (ms - SQUINT_MS) / 90;
    return e > 10 ? 10 : int32_t(e);
}

Point scene08_wobble(Point p, int32_t t, int32_t w) {
    // The sideways push depends on y and the vertical one on x, so shapes ripple instead of
    // sliding as a block. At w = 12 a point moves at most 12 pixels sideways and 6 vertically; at
    // w = 0 it stays put.
    const int32_t dx = sin1024(11 * t + 6 * p.y) * w / 256;
    const int32_t dy = cos1024(7 * t + 5 * p.x) * w / 512;
    return {p.x + dx, p.y + dy};
}

Point scene08_band_middle(int j, uint32_t ms) {
    Point m = {160, (band_left_y(j) + band_right_y(j)) / 2};
    if (ms >= BAND_MS[j] && ms - BAND_MS[j] < TWANG_MS) {
        const int32_t u = int32_t(ms - BAND_MS[j]);
        // A sine whose swing shrinks to nothing over 900 ms, starting from about 25 pixels. At u =
        // 85 the sine is near its peak, and 256 * 815 / 900 / 10 gives 23 pixels down.
        m.y += (sin1024(3 * u) * (int32_t(TWANG_MS) - u)) / int32_t(TWANG_MS) / 10;
    }
    return m;
}

// Returns 0 for a letter not yet typed or already off the screen, and then leaves x and y
// unwritten.
int scene08_falling_letter(int l, int len, uint32_t ms, int32_t* x, int32_t* y) {
    const uint32_t start = LINE_MS[FALLING_LINE];
    if (ms < start || l < 0 || l >= len) return 0;
    const int64_t since = int64_t(ms - start);
    const int64_t shown = since * 30 / 1000 + 1;
    if (l >= shown) return 0;
    const int32_t x0 = (320 - 8 * len) / 2;
    // Signed, because it is negative until the letter's turn comes. Letter 3 starts to fall 1200 +
    // 330 = 1530 ms after its line.
    const int64_t u = since - FALL_DELAY_MS - int64_t(FALL_GAP_MS) * l;
    int64_t px = x0 + 8 * l, py = 12;
    if (u > 0) {
        // Falls with the square of the time while even letters drift left and odd ones right. At u
        // = 900 the letter is 90 rows down and 15 pixels aside; it leaves the screen at about u =
        // 1300.
        py = 12 + u * u / 9000;
        px += (l % 2 ? 1 : -1) * (u / 60);
    }
    if (py >= 200) return 0;
    *x = int32_t(px);
    *y = int32_t(py);
    return 1;
}

void scene08_entry() {
    scene_runner_step(&runner);
}
