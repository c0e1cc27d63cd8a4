// scene05_test.cpp -- the flight over the map of words: the map drawn at setup, the camera's
// keyframed poses, the burst and its shake, the captions and the falling letters of "patatras.",
// the chat panel, missing media and memory, and the same frames on every run.
//
// Screen pixels are worked out from the renderer's stepping: with the camera centred on picture
// point (X, Y) at zoom z and angle 0, screen pixel (px, py) shows texel
// ((X * 65536 + (px - 160) * s) >> 16, (Y * 65536 + (py - 100) * s) >> 16), s = 16777216 / z.
#include "scenes/scene05.h"
#include "scenes/scenes.h"

#include "gfx/font.h"
#include "sound/sfx.h"
#include "sound/voices.h"
#include "support/scene_harness.h"
#include "support/scene_media.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

const uint32_t DURATION = scene05_timing.duration;
constexpr uint8_t ICON_A = 200, ICON_B = 201;

// The sprite sheet: cells 16 and 17 (row 2) filled with ICON_A and ICON_B inside a key border.
void write_sheet(const fs::path& dir) {
    std::vector<uint8_t> sheet(256 * 96, 0);
    for (int y = 65; y < 95; y++)
        for (int x = 1; x < 31; x++) {
            sheet[size_t(y * 256 + x)] = ICON_A;
            sheet[size_t(y * 256 + 32 + x)] = ICON_B;
        }
    harness_write_file(dir / "images" / "mots.raw", sheet);
}

void all_media(const fs::path& dir) {
    scene_media_write(dir, MEDIA_PAL | MEDIA_BURST | MEDIA_CHAT);
    write_sheet(dir);
}

// One channel of a spline segment from (t0, v0) with slope s0 to (t1, v1) with slope s1, at t.
double hermite(double t0, double v0, double s0, double t1, double v1, double s1, double t) {
    const double d = t1 - t0, h = (t - t0) / d;
    return (2 * h * h * h - 3 * h * h + 1) * v0 + (h * h * h - 2 * h * h + h) * d * s0 +
           (-2 * h * h * h + 3 * h * h) * v1 + (h * h * h - h * h) * d * s1;
}

class Scene05 : public SceneHarness {
protected:
    Scene05() : SceneHarness(scene05_entry, DURATION) {}
    static uint8_t texel(int x, int y) { return scene05_state()->map.pixels[y * 640 + x]; }
};

TEST_F(Scene05, TheMapIsDrawnOnceWithItsBandsLinesCirclesWordsAndIcons) {
    boot(all_media, false);
    start();
    const Scene05State* s = scene05_state();
    ASSERT_EQ(s->map_made, 1);
    ASSERT_EQ(s->sheet_loaded, 1);
    EXPECT_EQ(s->map.wrap, WRAP_NONE);
    EXPECT_EQ(s->map.fill, 13);
    // The frame: a 4-pixel border and a line at 4.
    for (auto p : {std::pair{0, 0},
                   {639, 399},
                   {3, 200},
                   {636, 200},
                   {300, 3},
                   {300, 396},
                   {4, 200},
                   {635, 200},
                   {300, 4},
                   {300, 395}})
        EXPECT_EQ(texel(p.first, p.second), 13) << p.first << "," << p.second;
    // The centre double line, the bars, the centre dot and the target rings.
    EXPECT_EQ(texel(320, 100), 9);
    EXPECT_EQ(texel(321, 387), 9);
    EXPECT_EQ(texel(158, 12), 10);
    EXPECT_EQ(texel(162, 387), 10);
    EXPECT_EQ(texel(480, 300), 10);
    EXPECT_EQ(texel(320, 200), 10);
    EXPECT_EQ(texel(380, 200), 10);
    EXPECT_EQ(texel(381, 200), 10);
    EXPECT_EQ(texel(320, 139), 10);
    // Corner circles of radius 36, colour 9.
    EXPECT_EQ(texel(126, 90), 9);
    EXPECT_EQ(texel(586, 90), 9);
    EXPECT_EQ(texel(90, 346), 9);
    EXPECT_EQ(texel(550, 274), 9);
    // The background: the commonest colour of a row is 8 - 5y/400 - (y/8 mod 2).
    struct Row {
        int y, colour;
    } rows[] = {{5, 8},   {8, 7},   {79, 7},  {80, 7},  {88, 6},
                {160, 6}, {240, 5}, {320, 4}, {391, 4}, {392, 3}};
    for (const Row& r : rows) {
        int n = 0;
        for (int x = 5; x < 635; x++)
            if (texel(x, r.y) == r.colour) n++;
        EXPECT_GT(n, 400) << r.y;
    }
    // Arcs somewhere, words and their shadows in every word's box.
    int arcs = 0;
    for (int i = 0; i < 640 * 400; i++) arcs += s->map.pixels[i] == 12;
    EXPECT_GT(arcs, 70 * 20);
    for (int w = 0; w < 6; w++) {
        int32_t x, y;
        scene05_word_place(w, &x, &y);
        const int len = int(std::strlen(s->words[w]));
        int ink = 0, shadow = 0;
        for (int j = y; j <= y + 16; j++)
            for (int i = x; i <= x + 8 * len; i++) {
                ink += texel(i, j) == 11;
                shadow += texel(i, j) == 16;
            }
        EXPECT_GT(ink, 10 * len) << w;
        EXPECT_GT(shadow, 5 * len) << w;
    }
    // The icons, keyed: the cell's border is left out.
    EXPECT_EQ(texel(356 + 1, 136 + 1), ICON_A);
    EXPECT_EQ(texel(356 + 30, 136 + 30), ICON_A);
    EXPECT_NE(texel(356, 136), ICON_A);
    EXPECT_EQ(texel(488 + 15, 62 + 15), ICON_B);
    EXPECT_EQ(s->words[0][1], char(0x82)); // "Tétin," in code page 850
}

// The seventy arcs worked out from their draws (centre x, centre y, radius, start angle, length,
// in that order): the ends of their segments lie on arc colour, never on the background (the
// later lines, bars, circles, frame, words and icons may cover them).
TEST_F(Scene05, TheArcsFollowTheirDraws) {
    boot(all_media, false);
    start();
    rng_seed(659918);
    int on = 0, off = 0;
    for (int n = 0; n < 70; n++) {
        const int32_t cx = rng_range(0, 640), cy = rng_range(0, 400), r = rng_range(40, 200);
        const int32_t a = rng_range(0, 1023), length = rng_range(60, 200);
        for (int32_t k = 4; k < length; k += 4) {
            const int32_t x = cx + r * cos1024(a + k) / 256, y = cy + r * sin1024(a + k) / 256;
            if (x < 6 || x > 633 || y < 6 || y > 393) continue;
            const int c = texel(x, y);
            if (c == 12)
                on++;
            else if (c >= 3 && c <= 8)
                off++; // background where an arc should be
        }
    }
    EXPECT_GT(on, 1300);
    EXPECT_EQ(off, 0);
}

TEST_F(Scene05, SetupLeavesTheGeneratorOnTheSceneSeed) {
    boot(all_media, false);
    start();
    const uint32_t after = rng_state();
    rng_seed(19018);
    EXPECT_EQ(after, rng_state()) << "the arcs' seed is not left behind";
}

TEST_F(Scene05, ThePaletteFollowsItsLayout) {
    boot(all_media, false);
    start();
    run_to(100); // the body, before the panel: levels 256 and 256
    using V = std::vector<uint8_t>;
    EXPECT_EQ(entry(1), (V{34, 44, 54}));
    EXPECT_EQ(entry(2), (V{37, 46, 55}));
    EXPECT_EQ(entry(4), (V{43, 51, 57}));
    EXPECT_EQ(entry(8), (V{56, 61, 63}));
    EXPECT_EQ(entry(9), (V{50, 10, 12}));
    EXPECT_EQ(entry(10), (V{12, 22, 50}));
    EXPECT_EQ(entry(11), (V{6, 12, 34}));
    EXPECT_EQ(entry(12), (V{46, 54, 60}));
    EXPECT_EQ(entry(13), (V{10, 10, 16}));
    EXPECT_EQ(entry(14), (V{62, 62, 63}));
    EXPECT_EQ(entry(15), (V{2, 3, 6}));
    EXPECT_EQ(entry(16), (V{60, 63, 63}));
    for (int i : {0, 17, 100, 159}) EXPECT_EQ(entry(i), (V{0, 0, 0})) << i;
    for (int i : {160, 200, 239}) {
        uint8_t rgb[3];
        scene_media_pal_entry(i, rgb);
        EXPECT_EQ(entry(i), V(rgb, rgb + 3)) << i;
    }
}

TEST_F(Scene05, TheCameraHoldsItsPosesAtTheKeyTicks) {
    boot(all_media, false);
    start();
    // t = 0: on "Tétin," at zoom 900, one character of line 1 typed (dropping from 6 higher).
    scene05_frame(0, 0, 0);
    const Camera& c = scene05_state()->camera;
    EXPECT_EQ(c.center_x, 84 << 16);
    EXPECT_EQ(c.center_y, 88 << 16);
    EXPECT_EQ(c.zoom, 900);
    EXPECT_EQ(c.angle, 0);
    EXPECT_EQ(c.shake, 0);
    // s = 18641: map row 90 on screen rows 108..110, map column 126 on 308..311 and column 54
    // on 55..58: the corner circle round (90, 90).
    for (int y = 108; y <= 110; y++) {
        for (int x = 308; x <= 311; x++) EXPECT_EQ(px(x, y), 9) << x << "," << y;
        for (int x = 55; x <= 58; x++) EXPECT_EQ(px(x, y), 9) << x << "," << y;
        EXPECT_NE(px(307, y), 9);
        EXPECT_NE(px(312, y), 9);
    }
    EXPECT_GT(text_on_frame(40, 175, "T", 14, &font_8x16), 8);
    EXPECT_EQ(count(48, 178, 319, 199, 14, 14), 0);
    EXPECT_EQ(count(0, 178, 39, 199, 14, 14), 0);

    // t = 400: held upside down at zoom 420 (s = 39945, cos -1): the centre line x = 320, 321
    // on screen columns 33..35 at row 50 (map row 308).
    run_to(400);
    EXPECT_EQ(c.center_x, 244 << 16);
    EXPECT_EQ(c.center_y, 278 << 16);
    EXPECT_EQ(c.zoom, 420);
    EXPECT_EQ(c.angle, 1536);
    for (int x = 33; x <= 35; x++) EXPECT_EQ(px(x, 50), 9) << x;
    EXPECT_NE(px(32, 50), 9);
    EXPECT_NE(px(36, 50), 9);

    // t = 420: the cut to "Patin", upright at zoom 800 (s = 20971): the bar x 478..482 on
    // columns 217..231 at row 169 (map row 100).
    run_to(420);
    EXPECT_EQ(c.center_x, 460 << 16);
    EXPECT_EQ(c.center_y, 78 << 16);
    EXPECT_EQ(c.zoom, 800);
    EXPECT_EQ(c.angle, 0);
    for (int x = 217; x <= 231; x++) EXPECT_EQ(px(x, 169), 10) << x;
    EXPECT_NE(px(216, 169), 10);
    EXPECT_NE(px(232, 169), 10);
    // Line 2 starts typing: its "P" at x0 = (320 - 200) / 2 = 60, no drop.
    EXPECT_GT(text_on_frame(60, 181, "P", 14, &font_8x16), 8);
    EXPECT_EQ(count(68, 178, 319, 199, 14, 14), 0);
}

// The spline flights: from "Tétin," (zero slope) to "tétine", which is crossed with the slope
// through "Tétin," and "et tête-à-queue." (160/175 and 190/175 a tick), then on to "et
// tête-à-queue." ending with zero slope; from "Patin" to "patine" with zero slopes at both ends.
TEST_F(Scene05, TheSplineFlightsFollowTheirSlopes) {
    boot(all_media, false);
    start();
    const double sx = 160.0 / 175, sy = 190.0 / 175;
    struct {
        uint32_t t;
        double x, y;
    } const cases[] = {
        {100, hermite(70, 84, 0, 161, 324, sx, 100), hermite(70, 88, 0, 161, 148, sy, 100)},
        {140, hermite(70, 84, 0, 161, 324, sx, 140), hermite(70, 88, 0, 161, 148, sy, 140)},
        {161, 324, 148},
        {165, hermite(161, 324, sx, 245, 244, 0, 165), hermite(161, 148, sy, 245, 278, 0, 165)},
        {200, hermite(161, 324, sx, 245, 244, 0, 200), hermite(161, 148, sy, 245, 278, 0, 200)},
        {245, 244, 278},
        {450, hermite(420, 460, 0, 532, 454, 0, 450), hermite(420, 78, 0, 532, 208, 0, 450)},
        {500, hermite(420, 460, 0, 532, 454, 0, 500), hermite(420, 78, 0, 532, 208, 0, 500)}};
    const Camera& c = scene05_state()->camera;
    for (const auto& k : cases) {
        scene05_frame(k.t, 1, 0);
        EXPECT_NEAR(c.center_x / 65536.0, k.x, 1.0 / 256) << k.t;
        EXPECT_NEAR(c.center_y / 65536.0, k.y, 1.0 / 256) << k.t;
    }
    scene05_frame(165, 1, 0); // still moving right just after "tétine", though headed left
    EXPECT_GT(c.center_x, 324 << 16);
}

// The smoothstep segments: from "et tête-à-queue." a turn of one and a half times while zooming
// out to 420 (then held to the cut), and from "patine" to "et patatras." at zoom 1200, tilted
// by 40, held to the end. Easing in 4096ths of the segment.
TEST_F(Scene05, TheSmoothSegmentsTurnZoomAndHold) {
    boot(all_media, false);
    start();
    struct {
        uint32_t t;
        int32_t x, y, zoom, angle;
    } const poses[] = {{245, 244, 278, 640, 0},    {378, 244, 278, 420, 1536},
                       {419, 244, 278, 420, 1536}, {532, 454, 208, 760, -24},
                       {644, 308, 348, 1200, 40},  {875, 308, 348, 1200, 40},
                       {2000, 308, 348, 1200, 40}};
    const Camera& c = scene05_state()->camera;
    for (const auto& k : poses) {
        scene05_frame(k.t, 1, 0);
        EXPECT_EQ(c.center_x, k.x << 16) << k.t;
        EXPECT_EQ(c.center_y, k.y << 16) << k.t;
        EXPECT_EQ(c.zoom, k.zoom) << k.t;
        EXPECT_EQ(c.angle, k.angle) << k.t;
    }
    auto smooth = [](int32_t f) { return (((f * f) >> 12) * (12288 - 2 * f)) >> 12; };
    const int32_t turn = smooth(100 * 4096 / 133); // tick 345
    scene05_frame(345, 1, 0);
    EXPECT_EQ(c.angle, (1536 * turn) >> 12);
    EXPECT_EQ(c.center_x, 244 << 16);
    EXPECT_NEAR(c.zoom, 640 * std::exp(std::log(420.0 / 640) * turn / 4096), 1.0);
    const int32_t tilt = smooth(56 * 4096 / 112); // tick 588
    scene05_frame(588, 1, 0);
    EXPECT_EQ(c.angle, -24 + ((64 * tilt) >> 12));
    EXPECT_EQ(c.center_x, 454 * 65536 + (308 - 454) * tilt * 16);
    EXPECT_EQ(c.center_y, 208 * 65536 + (348 - 208) * tilt * 16);
}

TEST_F(Scene05, TheCaptionBandIsEmptyBetween5800And6000Ms) {
    boot(all_media, false);
    start();
    run_to(404); // 5771 ms: line 1 whole
    EXPECT_GT(text_on_frame(40, 181, "T", 14, &font_8x16), 8);
    run_to(406); // 5800 ms
    EXPECT_EQ(count(0, 178, 319, 199, 15, 15), 320 * 22);
    run_to(418); // 5971 ms
    EXPECT_EQ(count(0, 178, 319, 199, 15, 15), 320 * 22);
}

TEST_F(Scene05, ShakeAmplitudesAroundTheBurst) {
    struct {
        uint32_t ms;
        int burst;
        int32_t amplitude, angle;
    } cases[] = {{0, 0, 0, 0},      {9199, 0, 0, 0},   {9200, 1, 16, 32},
                 {9299, 1, 16, 32}, {9300, 1, 15, 30}, {10785, 1, 1, 2},
                 {10799, 1, 1, 2},  {10800, 1, 1, 0},  {29785, 1, 1, 0}};
    for (const auto& k : cases) {
        int32_t a = -1, g = -1;
        scene05_shake(k.ms, k.burst, &a, &g);
        EXPECT_EQ(a, k.amplitude) << k.ms;
        EXPECT_EQ(g, k.angle) << k.ms;
    }
}

TEST_F(Scene05, TheBurstPlaysOnceAndShakesTheCamera) {
    boot(all_media, true);
    start();
    const int burst = scene05_state()->burst;
    ASSERT_GE(burst, 0);
    int starts = 0;
    bool was = false;
    on_present = [&](uint32_t) {
        bool now = false;
        for (int v = 0; v < VOICE_COUNT; v++) {
            const Voice* voice = voice_state(v);
            if (voice->active && voice->slot == burst) {
                now = true;
                EXPECT_EQ(voice->target, 230);
            }
        }
        if (now && !was) starts++;
        was = now;
    };
    const Camera& c = scene05_state()->camera;
    run_to(642); // 9171 ms
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(c.shake, 0);
    EXPECT_EQ(c.angle_shake, 0);
    run_to(644); // 9200 ms
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(scene05_state()->burst_played, 1);
    EXPECT_EQ(c.shake, 16);
    EXPECT_EQ(c.angle_shake, 32);
    run_to(1000);
    EXPECT_EQ(starts, 1);
    on_present = nullptr;
    scene05_frame(755, 1, 0); // 10785 ms, the last tick before 10800
    EXPECT_EQ(c.shake, 1);
    EXPECT_EQ(c.angle_shake, 2);
    scene05_frame(756, 1, 0); // 10800 ms: a one-pixel tremble to the end
    EXPECT_EQ(c.shake, 1);
    EXPECT_EQ(c.angle_shake, 0);
    finish();
    EXPECT_EQ(scene05_state()->burst, -1);
    EXPECT_EQ(sfx_info(burst, nullptr), SOUND_BAD_HANDLE) << "the sample is freed";
}

// Setup clears the burst flag: a second run of the scene plays the burst again.
TEST_F(Scene05, ASecondRunPlaysTheBurstAgain) {
    boot(all_media, true);
    for (int run = 0; run < 2; run++) {
        start();
        const int burst = scene05_state()->burst;
        ASSERT_GE(burst, 0);
        int starts = 0;
        bool was = false;
        on_present = [&](uint32_t) {
            bool now = false;
            for (int v = 0; v < VOICE_COUNT; v++) {
                const Voice* voice = voice_state(v);
                now = now || (voice->active && voice->slot == burst);
            }
            starts += now && !was;
            was = now;
        };
        run_to(700);
        EXPECT_EQ(starts, 1) << "run " << run;
        on_present = nullptr;
        finish();
        at = 0;
    }
}

TEST_F(Scene05, TheLettersOfPatatrasFallOneAfterAnother) {
    struct {
        uint32_t ms;
        int i;
        int32_t y;
    } cases[] = {
        {9500, 16, 181},
        {9600, 16, 182},
        {9600, 17, 181},
        {9600, 15, 181},
        {9846, 16, 200},
        {9847, 16, 201},
        {9590, 17, 181},
        {9690, 17, 182},
        {9500 + 720 + 346, 24, 200},
        {9500 + 720 + 347, 24, 201},
        {20000, 0, 181},
    };
    for (const auto& k : cases)
        EXPECT_EQ(scene05_letter_y(k.ms, k.i, 25), k.y) << k.ms << " " << k.i;

    boot(all_media, false);
    start();
    const char* line = "Patin patine et patatras.";
    run_to(665); // 9500 ms: all still in place
    EXPECT_GT(text_on_frame(60, 181, line, 14, &font_8x16), 100);
    run_to(672); // 9600 ms: the "p" one row lower
    EXPECT_GT(text_on_frame(60, 181, "Patin patine et ", 14, &font_8x16), 80);
    EXPECT_GT(text_on_frame(188, 182, "p", 14, &font_8x16), 8);
    EXPECT_EQ(text_on_frame(188, 181, "p", 14, &font_8x16), 0);
    EXPECT_GT(text_on_frame(196, 181, "atatras.", 14, &font_8x16), 40);
    run_to(800); // 11428 ms: every falling letter is gone, the rest stays
    EXPECT_GT(text_on_frame(60, 181, "Patin patine et ", 14, &font_8x16), 80);
    EXPECT_EQ(count(188, 178, 259, 199, 14, 14), 0);
}

// The panel opens at tick 875 (frames fall on even ticks): no panel colours before, and from
// then on the picture takes the panel's dim level (62,62,63 is entry 14; the body's master level
// is 256).
TEST_F(Scene05, ThePanelOpensAtTick875AndDimsThePicture) {
    boot(all_media, false);
    start();
    expect_panel_dims_entry(875, 874, 14, {62, 62, 63}, {876, 878, 896, 908, 910, 912, 1176});
}

// The fades: in over ticks 0..55, out over 2016..2085; the master level is the phase's
// share of 256, applied on top of the panel's dim level. Entry 14 is (62,62,63).
TEST_F(Scene05, FadesInAndOutOverTheirTicks) {
    boot(all_media, false);
    start();
    expect_fades(875, 14, {62, 62, 63},
                 {{2, 0, 35},
                  {28, 0, 500},
                  {54, 0, 964},
                  {56, 1, 0},
                  {2014, 1, 0},
                  {2016, 2, 0},
                  {2050, 2, 485},
                  {2084, 2, 971}});
}

TEST_F(Scene05, WithoutTheMapTheScreenShowsColour13AndTheCameraStillMoves) {
    boot(all_media, false);
    start();
    scene05_forget_map();
    run_to(420);
    EXPECT_EQ(count(0, 0, 319, 177, 13, 13), 320 * 178);
    EXPECT_EQ(scene05_state()->camera.center_x, 460 << 16);
    EXPECT_EQ(scene05_state()->camera.zoom, 800);
    EXPECT_GT(text_on_frame(60, 181, "P", 14, &font_8x16), 8);
    run_to(1300);
    EXPECT_EQ(px(1, 1), 13);
    EXPECT_GT(count(0, 0, 319, 199, 240, 255), 1000) << "the panel";
    finish();
    EXPECT_EQ(scene05_state()->map.pixels, nullptr);
}

// Every media file missing, with and without a sound card.
class Scene05Missing : public Scene05, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene05Missing, TheFlightRunsWithoutSheetPaletteOrSound) {
    boot(nullptr, GetParam());
    start();
    const Scene05State* s = scene05_state();
    EXPECT_EQ(s->sheet_loaded, 0);
    EXPECT_LT(s->burst, 0);
    EXPECT_EQ(s->map_made, 1);
    int icons = 0;
    for (int i = 0; i < 640 * 400; i++) icons += s->map.pixels[i] >= 160;
    EXPECT_EQ(icons, 0);
    int sheet_colours = 0;
    on_present = [&](uint32_t t) {
        if (t == 0) return;
        sheet_colours += count(0, 0, 319, 199, 160, 239);
        if (t == 420) {
            EXPECT_GT(text_on_frame(60, 181, "P", 14, &font_8x16), 8);
        }
    };
    run_to(DURATION - 1);
    EXPECT_EQ(sheet_colours, 0);
    EXPECT_EQ(s->burst_played, 1);
    EXPECT_EQ(entry(200), (std::vector<uint8_t>{0, 0, 0}));
    finish();
    EXPECT_EQ(s->burst, -1);
    EXPECT_EQ(s->map.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene05Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene05, TwoRunsGiveTheSameFrames) {
    boot(all_media, false);
    expect_two_runs_alike(SetupFrame::Skip, "scene05", {100, 300, 400, 420, 600, 644, 680, 1300},
                          [] {
                              const Scene05State* s = scene05_state();
                              EXPECT_EQ(s->map.pixels, nullptr);
                              EXPECT_EQ(s->sheet.pixels, nullptr);
                              EXPECT_EQ(s->map_made, 0);
                              EXPECT_EQ(s->sheet_loaded, 0);
                          });
}

} // namespace
