// scene07_test.cpp -- points A, B and C on graph paper: the grid and the sheet drawn at setup,
// the camera over them with the paper's parallax, the ink lines, labels and captions, the glass
// sounds, missing media and memory, and the same frames on every run.
//
// Screen pixels are worked out from the renderer's stepping: with the camera centred on sheet
// point (X, Y) at zoom z and angle 0, screen pixel (px, py) shows texel
// ((X * 65536 + (px - 160) * s) >> 16, (Y * 65536 + (py - 100) * s) >> 16), s = 16777216 / z;
// the paper is seen from the pivot (480, 300) plus 160/256 of the way to (X, Y).
#include "scenes/scene07.h"
#include "scenes/scenes.h"

#include "gfx/font.h"
#include "sound/sfx.h"
#include "sound/voices.h"
#include "support/scene_harness.h"
#include "support/scene_media.h"
#include "support/wav_file.h"
#include "toolkit/chat.h"
#include "toolkit/resources.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const uint32_t DURATION = scene07_timing.duration;

void all_media(const fs::path& dir) {
    scene_media_write(dir, MEDIA_FONT | MEDIA_CHAT);
    harness_write_file(dir / "audios" / "verre.wav", wav_file_square(3000));
}

using V = std::vector<uint8_t>;

// One channel of a spline segment from (t0, v0) with slope s0 to (t1, v1) with slope s1, at t.
double hermite(double t0, double v0, double s0, double t1, double v1, double s1, double t) {
    const double d = t1 - t0, h = (t - t0) / d;
    return (2 * h * h * h - 3 * h * h + 1) * v0 + (h * h * h - 2 * h * h + h) * d * s0 +
           (-2 * h * h * h + 3 * h * h) * v1 + (h * h * h - h * h) * d * s1;
}

class Scene07 : public SceneHarness {
protected:
    Scene07() : SceneHarness(scene07_entry, DURATION) {}
    static uint8_t sheet(int x, int y) { return scene07_state()->sheet.pixels[y * 960 + x]; }
    static uint8_t grid(int x, int y) { return scene07_state()->grid.pixels[y * 320 + x]; }
    // Screen position of a sheet point under the scene's camera; 1 when inside the view.
    static int project(int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
        return camera_project(&scene07_state()->camera, 256, x, y, sx, sy);
    }
    // Ink within one pixel of (x, y).
    static bool ink_near(int32_t x, int32_t y) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int32_t u = x + dx, v = y + dy;
                if (u >= 0 && u < 320 && v >= 0 && v < 200 && px(u, v) == 6) return true;
            }
        return false;
    }
};

TEST_F(Scene07, LabelsAlwaysHoldThreeDigits) {
    struct {
        char letter;
        int32_t x, y;
        const char* text;
    } cases[] = {{'A', 150, 450, "A (150,450)"},
                 {'B', 480, 130, "B (480,130)"},
                 {'C', 7, 45, "C (007,045)"},
                 {'A', 0, 999, "A (000,999)"},
                 {'B', 99, 100, "B (099,100)"}};
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, 'x', sizeof out);
        scene07_label(out, c.letter, c.x, c.y);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(Scene07, TheGridAndTheSheetAreDrawnOnce) {
    boot(all_media, false);
    start();
    const Scene07State* s = scene07_state();
    ASSERT_EQ(s->grid_made, 1);
    ASSERT_EQ(s->sheet_made, 1);
    EXPECT_EQ(s->font_loaded, 0) << "the font is freed after setup";
    EXPECT_EQ(s->font.pixels, nullptr);
    EXPECT_EQ(s->grid.wrap, WRAP_REPEAT);
    EXPECT_EQ(s->grid.fill, 1);
    EXPECT_EQ(s->sheet.wrap, WRAP_NONE);
    EXPECT_EQ(s->sheet.fill, 0);
    // Graph paper: lines every 8 pixels, every fifth stronger; rows over columns.
    EXPECT_EQ(grid(1, 1), 1);
    EXPECT_EQ(grid(8, 1), 2);
    EXPECT_EQ(grid(40, 1), 3);
    EXPECT_EQ(grid(1, 8), 2);
    EXPECT_EQ(grid(1, 40), 3);
    EXPECT_EQ(grid(40, 8), 2);
    EXPECT_EQ(grid(8, 40), 3);
    EXPECT_EQ(grid(312, 192), 2);
    EXPECT_EQ(grid(319, 199), 1);
    EXPECT_EQ(grid(0, 0), 3);
    // The points: rings of radius 16 and 17, a dot of radius 6, the letter up and to the right.
    for (int i = 0; i < 3; i++) {
        const Scene07Point& p = scene07_points()[i];
        EXPECT_EQ(sheet(p.x, p.y), 4) << i;
        EXPECT_EQ(sheet(p.x - 6, p.y), 4) << i;
        EXPECT_EQ(sheet(p.x + 16, p.y), 5) << i;
        EXPECT_EQ(sheet(p.x - 17, p.y), 5) << i;
        EXPECT_EQ(sheet(p.x, p.y + 17), 5) << i;
        EXPECT_EQ(sheet(p.x + 10, p.y), 0) << i;
        EXPECT_EQ(sheet(p.x + 14, p.y - 34), 47) << i; // the test font's mark, remapped
        int letter = 0;
        for (int y = p.y - 34; y < p.y - 2; y++)
            for (int x = p.x + 14; x < p.x + 46; x++)
                letter += sheet(x, y) >= 32 && sheet(x, y) <= 47;
        EXPECT_GT(letter, 60) << i;
    }
    int other = 0;
    for (int i = 0; i < 960 * 600; i++) {
        const uint8_t v = s->sheet.pixels[i];
        other += v != 0 && v != 4 && v != 5 && (v < 32 || v > 47);
    }
    EXPECT_EQ(other, 0);
}

TEST_F(Scene07, AtTheStartTheCameraIsOnAWithItsLabel) {
    boot(all_media, false);
    start();
    scene07_frame(0, 0, 0);
    const Camera& c = scene07_state()->camera;
    EXPECT_EQ(c.center_x, 150 << 16);
    EXPECT_EQ(c.center_y, 450 << 16);
    EXPECT_EQ(c.zoom, 768);
    // s = 21845: A's dot (x 144..156 on row 450) on columns 142..180 of row 100, its rings at
    // x 166 and 167 on columns 209..214.
    for (int x = 142; x <= 180; x++) EXPECT_EQ(px(x, 100), 4) << x;
    for (int x = 209; x <= 214; x++) EXPECT_EQ(px(x, 100), 5) << x;
    EXPECT_LE(px(141, 100), 3);
    EXPECT_LE(px(208, 100), 3);
    EXPECT_LE(px(215, 100), 3);
    // The paper from (273.75, 393.75), tiled to (273.75, 193.75): on row 30 (grid row 170,
    // sheet row 426, clear of the rings and the letter) the strong column 280 on 179..181 and
    // the column 272 on 155..157, plain paper beside.
    for (int x = 179; x <= 181; x++) EXPECT_EQ(px(x, 30), 3) << x;
    for (int x = 155; x <= 157; x++) EXPECT_EQ(px(x, 30), 2) << x;
    EXPECT_EQ(px(178, 30), 1);
    EXPECT_EQ(px(182, 30), 1);
    EXPECT_EQ(px(154, 30), 1);
    EXPECT_EQ(px(158, 30), 1);
    // A projects on the centre; its label starts 8 right and 10 below.
    int32_t sx, sy;
    ASSERT_EQ(project(150, 450, &sx, &sy), 1);
    EXPECT_EQ(sx, 160);
    EXPECT_EQ(sy, 100);
    const int label = text_on_frame(168, 110, "A (150,450)", 7, &font_rom8);
    EXPECT_GT(label, 50);
    EXPECT_EQ(count(0, 0, 319, 199, 7, 7), label) << "no other label";
    EXPECT_EQ(count(0, 0, 319, 199, 6, 6), 0) << "no ink yet";
    EXPECT_EQ(count(0, 182, 319, 199, 9, 9), 320 * 18) << "an empty caption band";
}

// The spline path A-B-C: the slope at a key between two spline segments runs through its
// neighbours (B's slopes through A and B's second key, through B's first key and C); the
// segment ending on C and the one leaving A have zero slope there. So the camera arrives at B
// moving, swings past it and comes back before leaving toward C.
TEST_F(Scene07, TheCameraSwingsThroughB) {
    boot(all_media, false);
    start();
    const double bx0 = 330.0 / 266, by0 = -320.0 / 266; // slope at tick 287
    const double bx1 = 340.0 / 266, by1 = 290.0 / 266;  // slope at tick 399
    struct {
        uint32_t t;
        double x, y;
    } const cases[] = {
        {180, hermite(133, 150, 0, 287, 480, bx0, 180), hermite(133, 450, 0, 287, 130, by0, 180)},
        {250, hermite(133, 150, 0, 287, 480, bx0, 250), hermite(133, 450, 0, 287, 130, by0, 250)},
        {287, 480, 130},
        {310, hermite(287, 480, bx0, 399, 480, bx1, 310),
         hermite(287, 130, by0, 399, 130, by1, 310)},
        {343, hermite(287, 480, bx0, 399, 480, bx1, 343),
         hermite(287, 130, by0, 399, 130, by1, 343)},
        {380, hermite(287, 480, bx0, 399, 480, bx1, 380),
         hermite(287, 130, by0, 399, 130, by1, 380)},
        {399, 480, 130},
        {450, hermite(399, 480, bx1, 553, 820, 0, 450), hermite(399, 130, by1, 553, 420, 0, 450)},
        {540, hermite(399, 480, bx1, 553, 820, 0, 540), hermite(399, 130, by1, 553, 420, 0, 540)},
        {553, 820, 420}};
    const Camera& c = scene07_state()->camera;
    for (const auto& k : cases) {
        scene07_frame(k.t, 1, 0);
        EXPECT_NEAR(c.center_x / 65536.0, k.x, 1.0 / 256) << k.t;
        EXPECT_NEAR(c.center_y / 65536.0, k.y, 1.0 / 256) << k.t;
    }
    scene07_frame(310, 1, 0); // past B, further up and right
    EXPECT_GT(c.center_x, 485 << 16);
    EXPECT_LT(c.center_y, 125 << 16);
    scene07_frame(380, 1, 0); // swung back left of B, to leave toward C
    EXPECT_LT(c.center_x, 475 << 16);
}

// The pull-back: on C at zoom 768 until tick 602, then a smoothstep out to zoom 70 over the
// middle of the figure, tilted by -16, held from tick 805 to the end.
TEST_F(Scene07, TheCameraPullsBackOverTheFigure) {
    boot(all_media, false);
    start();
    struct {
        uint32_t t;
        int32_t x, y, zoom, angle;
    } const poses[] = {{553, 820, 420, 768, 0},  {580, 820, 420, 768, 0},
                       {602, 820, 420, 768, 0},  {805, 485, 300, 70, -16},
                       {910, 485, 300, 70, -16}, {1800, 485, 300, 70, -16}};
    const Camera& c = scene07_state()->camera;
    for (const auto& k : poses) {
        scene07_frame(k.t, 1, 0);
        EXPECT_EQ(c.center_x, k.x << 16) << k.t;
        EXPECT_EQ(c.center_y, k.y << 16) << k.t;
        EXPECT_EQ(c.zoom, k.zoom) << k.t;
        EXPECT_EQ(c.angle, k.angle) << k.t;
    }
    // Near halfway: the smoothstep of the time taken in 4096ths; the zoom moves geometrically.
    const int32_t f = 101 * 4096 / 203, e = (((f * f) >> 12) * (12288 - 2 * f)) >> 12;
    scene07_frame(703, 1, 0);
    EXPECT_EQ(c.center_x, 820 * 65536 + (485 - 820) * e * 16);
    EXPECT_EQ(c.center_y, 420 * 65536 + (300 - 420) * e * 16);
    EXPECT_NEAR(c.zoom, 768 * std::exp(std::log(70.0 / 768) * e / 4096), 1.0);
    EXPECT_EQ(c.angle, (-16 * e) >> 12);
}

TEST_F(Scene07, ThePenFollowsTheCameraFromA) {
    boot(all_media, false);
    start();
    run_to(132); // 1885 ms: no ink yet
    EXPECT_EQ(count(0, 0, 319, 181, 6, 6), 0);
    run_to(200); // 2857 ms: the line from A ends where the camera's centre pixel projects
    const Camera& c = scene07_state()->camera;
    int32_t ex, ey, ax, ay;
    project(c.center_x >> 16, c.center_y >> 16, &ex, &ey);
    EXPECT_LE(std::abs(ex - 160) + std::abs(ey - 100), 6);
    EXPECT_TRUE(ink_near(ex, ey));
    project(150, 450, &ax, &ay);
    // Every 10 pixels from the pen toward A, while on the picture.
    const double len = std::sqrt(double(ax - ex) * (ax - ex) + double(ay - ey) * (ay - ey));
    int checked = 0;
    for (int d = 10; d < len; d += 10) {
        const int32_t x = ex + int32_t((ax - ex) * d / len), y = ey + int32_t((ay - ey) * d / len);
        if (x < 0 || x >= 320 || y < 0 || y >= 182) break;
        EXPECT_TRUE(ink_near(x, y)) << d;
        checked++;
    }
    EXPECT_GE(checked, 5);
}

TEST_F(Scene07, APointOutsideTheViewHasNoLabelButKeepsItsLines) {
    boot(all_media, false);
    start();
    run_to(300); // 4285 ms: near B; A far out of the view, side A-B fixed
    int32_t ax, ay, bx, by;
    ASSERT_EQ(project(150, 450, &ax, &ay), 0);
    ASSERT_EQ(project(480, 130, &bx, &by), 1);
    const int label = text_on_frame(bx + 8, by + 10, "B (480,130)", 7, &font_rom8);
    EXPECT_GT(label, 50);
    EXPECT_EQ(count(0, 0, 319, 199, 7, 7), label) << "only B's label";
    // Along the side from B toward A, 30 to 60 pixels out (beyond B's rings).
    const double len = std::sqrt(double(ax - bx) * (ax - bx) + double(ay - by) * (ay - by));
    int checked = 0;
    for (int d = 30; d <= 60; d += 10) {
        const int32_t x = bx + int32_t((ax - bx) * d / len), y = by + int32_t((ay - by) * d / len);
        if (y < 182) {
            EXPECT_TRUE(ink_near(x, y)) << d;
            checked++;
        }
    }
    EXPECT_GE(checked, 2);
}

TEST_F(Scene07, TheThirdSideGrowsFromCToA) {
    struct {
        uint32_t ms;
        int32_t x, y;
    } cases[] = {{8600, 820, 420},  {8601, 820, 420},  {10000, 430, 437},
                 {10999, 151, 449}, {11000, 150, 450}, {20000, 150, 450}};
    for (const auto& k : cases) {
        int32_t x = -1, y = -1;
        scene07_third_side_end(k.ms, &x, &y);
        EXPECT_EQ(x, k.x) << k.ms;
        EXPECT_EQ(y, k.y) << k.ms;
    }

    boot(all_media, false);
    start();
    auto checked = [&](int32_t end_x) {
        int n = 0;
        for (int32_t x = 800; x > 160; x -= 10) {
            const int32_t y = 420 + (450 - 420) * (820 - x) / 670;
            int32_t sx, sy;
            if (project(x, y, &sx, &sy) != 1 || sy >= 182) continue;
            if (x > end_x + 20) {
                EXPECT_TRUE(ink_near(sx, sy)) << x;
                n++;
            } else if (x < end_x - 20) {
                EXPECT_FALSE(ink_near(sx, sy)) << x;
                n++;
            }
        }
        return n;
    };
    run_to(602); // 8600 ms: not yet
    EXPECT_GT(checked(900), 3);
    run_to(700); // 10000 ms: grown to (430, 437), beyond the view
    EXPECT_GT(checked(430), 3);
    run_to(810); // closed, the whole triangle in view
    EXPECT_GT(checked(150), 30);
}

TEST_F(Scene07, CaptionsFollowTheirStartTimes) {
    boot(all_media, false);
    start();
    run_to(40); // 571 ms: the band is empty
    EXPECT_EQ(count(0, 176, 319, 199, 8, 8), 0);
    run_to(42); // 600 ms: "Un point A." at typing time 0, its "U" dropping from 177
    const int x0 = (320 - 11 * 8) / 2;
    EXPECT_GT(text_on_frame(x0, 177, "U", 8, &font_8x16), 8);
    run_to(280); // 4000 ms: "Un point B." already, the camera still on its way to B
    EXPECT_GT(text_on_frame(x0, 177, "U", 8, &font_8x16), 8);
    EXPECT_EQ(count(x0 + 8, 176, 319, 199, 8, 8), 0);
    EXPECT_NE(scene07_state()->camera.center_x, 480 << 16);
    run_to(530); // 7571 ms: "Un point B." whole
    EXPECT_GT(text_on_frame(x0, 183, "Un point B.", 8, &font_8x16), 50);
    run_to(600); // 8571 ms: "Un point C tout." whole
    EXPECT_GT(text_on_frame((320 - 16 * 8) / 2, 183, "Un point C tout.", 8, &font_8x16), 80);
}

// The panel opens at tick 910: no panel colours before, and from then on the picture takes
// the panel's dim level (58,57,52 is entry 1; the body's master level is 256).
TEST_F(Scene07, ThePanelOpensAtTick910AndDimsThePicture) {
    boot(all_media, false);
    start();
    expect_panel_dims_entry(910, 908, 1, {58, 57, 52},
                            {910, 910 + 2, 910 + 20, 910 + 34, 910 + 36, 910 + 300});
}

// The fades: in over ticks 0..55, out over 1826..1895; the master level is the phase's
// share of 256, applied on top of the panel's dim level. Entry 1 is (58,57,52).
TEST_F(Scene07, FadesInAndOutOverTheirTicks) {
    boot(all_media, false);
    start();
    expect_fades(910, 1, {58, 57, 52},
                 {{2, 0, 35},
                  {28, 0, 500},
                  {54, 0, 964},
                  {56, 1, 0},
                  {1824, 1, 0},
                  {1826, 2, 0},
                  {1860, 2, 485},
                  {1894, 2, 971}});
}

// Frames on every second tick, or one frame far past all three times.
class Scene07Glass : public Scene07, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene07Glass, EachGlassRingsOnce) {
    boot(all_media, true);
    start();
    const int glass = scene07_state()->glass;
    ASSERT_GE(glass, 0);
    int starts = 0, was = 0;
    std::vector<uint32_t> at_ticks;
    on_present = [&](uint32_t t) {
        int now = 0;
        for (int v = 0; v < VOICE_COUNT; v++) {
            const Voice* voice = voice_state(v);
            if (voice->active && voice->slot == glass) {
                now++;
                EXPECT_EQ(voice->target, 190);
            }
        }
        for (int k = was; k < now; k++) at_ticks.push_back(t);
        if (now > was) starts += now - was;
        was = now;
    };
    if (GetParam()) {
        jump_to(600); // 8571 ms: all three at once
        EXPECT_EQ(starts, 3);
        EXPECT_EQ(at_ticks, (std::vector<uint32_t>{600, 600, 600}));
    } else {
        run_to(600);
        EXPECT_EQ(at_ticks, (std::vector<uint32_t>{22, 308, 574}));
    }
    run_to(DURATION - 1);
    EXPECT_EQ(starts, 3);
    on_present = nullptr;
    finish();
    EXPECT_EQ(scene07_state()->glass, -1);
    EXPECT_EQ(sfx_info(glass, nullptr), SOUND_BAD_HANDLE) << "the sample is freed";
}

INSTANTIATE_TEST_SUITE_P(Frames, Scene07Glass, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skipped" : "Every"; });

// Setup clears the played flags: a second run of the scene rings all three glasses again.
TEST_F(Scene07, ASecondRunRingsTheGlassesAgain) {
    boot(all_media, true);
    for (int run = 0; run < 2; run++) {
        start();
        const int glass = scene07_state()->glass;
        ASSERT_GE(glass, 0);
        int starts = 0, was = 0;
        on_present = [&](uint32_t) {
            int now = 0;
            for (int v = 0; v < VOICE_COUNT; v++) {
                const Voice* voice = voice_state(v);
                now += voice->active && voice->slot == glass;
            }
            if (now > was) starts += now - was;
            was = now;
        };
        run_to(600);
        EXPECT_EQ(starts, 3) << "run " << run;
        on_present = nullptr;
        finish();
        at = 0;
    }
}

TEST_F(Scene07, WithoutTheGridThePaperIsPlain) {
    boot(all_media, false);
    start();
    scene07_forget_grid();
    scene07_frame(0, 1, 0);
    EXPECT_EQ(count(0, 0, 319, 181, 2, 3), 0);
    EXPECT_EQ(px(179, 30), 1);
    EXPECT_EQ(px(160, 100), 4) << "the sheet is still there";
}

TEST_F(Scene07, WithoutTheSheetTheInkAndLabelsRemain) {
    boot(all_media, false);
    start();
    scene07_forget_sheet();
    run_to(300);
    EXPECT_EQ(count(0, 0, 319, 181, 4, 5), 0);
    EXPECT_EQ(count(0, 0, 319, 181, 32, 47), 0);
    int32_t bx, by;
    ASSERT_EQ(project(480, 130, &bx, &by), 1);
    EXPECT_GT(text_on_frame(bx + 8, by + 10, "B (480,130)", 7, &font_rom8), 50);
    EXPECT_TRUE(ink_near(bx, by)) << "the side A-B ends on B";
}

// Every media file missing, with and without a sound card.
class Scene07Missing : public Scene07, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene07Missing, ThePointsHaveNoLettersAndNoGlassRings) {
    boot(nullptr, GetParam());
    start();
    const Scene07State* s = scene07_state();
    EXPECT_LT(s->glass, 0);
    ASSERT_EQ(s->sheet_made, 1);
    int letters = 0;
    for (int i = 0; i < 960 * 600; i++) letters += s->sheet.pixels[i] >= 32;
    EXPECT_EQ(letters, 0);
    run_to(2); // the labels remain
    EXPECT_GT(text_on_frame(168, 110, "A (150,450)", 7, &font_rom8), 50);
    run_to(DURATION - 1);
    EXPECT_EQ(s->glass_played[0] + s->glass_played[1] + s->glass_played[2], 3);
    finish();
    EXPECT_EQ(s->glass, -1);
    EXPECT_EQ(s->grid.pixels, nullptr);
    EXPECT_EQ(s->sheet.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene07Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene07, TwoRunsGiveTheSameFrames) {
    boot(all_media, false);
    expect_two_runs_alike(SetupFrame::Skip, "scene07", {60, 200, 300, 450, 560, 700, 860, 1200},
                          [] {
                              const Scene07State* s = scene07_state();
                              EXPECT_EQ(s->grid.pixels, nullptr);
                              EXPECT_EQ(s->sheet.pixels, nullptr);
                          });
}

} // namespace
