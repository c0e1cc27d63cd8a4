// scene06_test.cpp -- the corseted wall of words: the wall drawn at setup, the full view, the
// repeated caption and the poem, the corset's strip and laces, the cut with its burst, line and
// drops, the wreck's fragments, shake, palette swaps and red flashes, missing media and memory,
// and the same frames on every run.
//
// With the camera at zoom 256 and angle 0 centred on wall point (X, Y) in the viewport
// (0, 0, 320, 178), whose centre is (160, 89), screen pixel (x, y) shows wall texel
// (X + x - 160, Y + y - 89).
#include "scenes/scene06.h"
#include "scenes/scenes.h"

#include "gfx/font.h"
#include "sound/sfx.h"
#include "sound/voices.h"
#include "support/scene_harness.h"
#include "support/scene_media.h"
#include "toolkit/chat.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

const uint32_t DURATION = scene06_timing.duration;

// 320x48 of 16x16 cells, 20 a row, codes 32..91, key 0: each letter a square of levels 1..12.
void write_small_font(const fs::path& dir) {
    std::vector<uint8_t> pic(320 * 48, 0);
    for (int code = 33; code <= 91; code++) {
        const int n = code - 32, cx = (n % 20) * 16, cy = (n / 20) * 16;
        for (int y = 2; y < 14; y++)
            for (int x = 2; x < 14; x++) pic[size_t((cy + y) * 320 + cx + x)] = uint8_t(y - 1);
    }
    harness_write_file(dir / "font2" / "16X16_F2.raw", pic);
}

void all_media(const fs::path& dir) {
    scene_media_write(dir, MEDIA_FONT | MEDIA_BURST | MEDIA_CHAT);
    write_small_font(dir);
}

using V = std::vector<uint8_t>;

class Scene06 : public SceneHarness {
protected:
    Scene06() : SceneHarness(scene06_entry, DURATION) {}
    static uint8_t texel(int x, int y) { return scene06_state()->wall.pixels[y * 640 + x]; }
    static V working(int i) {
        const uint8_t* p = scene06_state()->working + 3 * i;
        return {p[0], p[1], p[2]};
    }
    static V base(int i) {
        const uint8_t* p = scene06_state()->base + 3 * i;
        return {p[0], p[1], p[2]};
    }
    // Counts the burst's starts at the given volume, frame by frame.
    void count_burst_starts(int* starts) {
        const int burst = scene06_state()->burst;
        auto was = std::make_shared<bool>(false);
        on_present = [starts, burst, was](uint32_t) {
            bool now = false;
            for (int v = 0; v < VOICE_COUNT; v++) {
                const Voice* voice = voice_state(v);
                if (voice->active && voice->slot == burst) {
                    now = true;
                    EXPECT_EQ(voice->target, 155);
                }
            }
            if (now && !*was) (*starts)++;
            *was = now;
        };
    }
};

TEST_F(Scene06, TheWallIsDrawnOnceInItsColours) {
    boot(all_media, false);
    start();
    const Scene06State* s = scene06_state();
    ASSERT_EQ(s->wall_made, 1);
    ASSERT_EQ(s->big_loaded, 1);
    ASSERT_EQ(s->small_loaded, 1);
    EXPECT_EQ(s->wall.wrap, WRAP_REPEAT);
    EXPECT_EQ(s->wall.fill, 1);
    // The first row of words starts at y = 2: rows 0 and 1 are background.
    for (int x = 0; x < 640; x++) {
        ASSERT_EQ(texel(x, 0), 1) << x;
        ASSERT_EQ(texel(x, 1), 1) << x;
    }
    int counts[4] = {0, 0, 0, 0}; // background, small sheet, big sheet, word colours
    for (int i = 0; i < 640 * 400; i++) {
        const uint8_t v = s->wall.pixels[i];
        ASSERT_TRUE(v == 1 || (v >= 16 && v <= 63)) << i << " " << int(v);
        counts[v == 1 ? 0 : v < 32 ? 1 : v < 48 ? 2 : 3]++;
    }
    for (int k = 0; k < 4; k++) EXPECT_GT(counts[k], 640 * 4) << k;
}

// The wall worked out from its draws: per row the style, then the start offset, then one colour
// draw per word whatever the style. Each word's box (the text's width, the row's height) holds
// only the background and the word's own colours; rows are 2 apart.
TEST_F(Scene06, TheWallFollowsItsDraws) {
    boot(all_media, false);
    start();
    struct Style {
        int32_t height, spacing, width;
        int lo, hi; // the sheet's letter levels, or -1
        int colour; // the word colour's base (48 or 49), or -1
    } const styles[6] = {{32, 288, 8 * 32, 32, 47, -1}, {16, 144, 8 * 16, 16, 31, -1},
                         {16, 144, 8 * 16, -1, -1, 48}, {16, 72, 8 * 8, -1, -1, 49},
                         {8, 72, 8 * 8, -1, -1, 48},    {8, 72, 8 * 8, -1, -1, 49}};
    rng_seed(3545892695u);
    int rows = 0, words = 0;
    bool used[6] = {};
    for (int32_t y = 2; y < 400;) {
        const Style& st = styles[rng_range(0, 5)];
        used[&st - styles] = true;
        for (int32_t x = -rng_range(0, st.spacing); x < 640; x += st.spacing) {
            const int32_t m = rng_range(0, 7);
            int own = 0, other = 0;
            for (int32_t v = y; v < y + st.height && v < 400; v++)
                for (int32_t u = std::max(x, 0); u < std::min(x + st.width, 640); u++) {
                    const int c = texel(u, v);
                    if (c == 1) continue;
                    const bool ok =
                        st.colour >= 0 ? c == st.colour + 2 * m : c >= st.lo && c <= st.hi;
                    (ok ? own : other)++;
                }
            EXPECT_EQ(other, 0) << "row " << y << ", word at " << x;
            if (x >= 0 && x + st.width <= 640 && y + st.height <= 400) {
                EXPECT_GT(own, 20) << "row " << y << ", word at " << x;
                words++;
            }
        }
        for (int32_t v = y + st.height; v < y + st.height + 2 && v < 400; v++)
            for (int32_t u = 0; u < 640; u++) ASSERT_EQ(texel(u, v), 1) << u << "," << v;
        y += st.height + 2;
        rows++;
    }
    EXPECT_GT(rows, 15);
    EXPECT_GT(words, 60);
    for (int k = 0; k < 6; k++) EXPECT_TRUE(used[k]) << "style " << k;
}

TEST_F(Scene06, SetupLeavesTheGeneratorOnTheSceneSeed) {
    boot(all_media, false);
    start();
    const uint32_t after = rng_state();
    rng_seed(3381);
    EXPECT_EQ(after, rng_state()) << "the wall's seed is not left behind";
}

TEST_F(Scene06, ThePaletteFollowsItsLayout) {
    boot(all_media, false);
    start();
    run_to(100); // the body, before the wreck and the panel: levels 256 and 256
    EXPECT_EQ(entry(0), (V{0, 0, 0}));
    EXPECT_EQ(entry(1), (V{4, 3, 8}));
    EXPECT_EQ(entry(2), (V{62, 62, 63}));
    EXPECT_EQ(entry(3), (V{1, 1, 3}));
    EXPECT_EQ(entry(4), (V{54, 50, 40}));
    EXPECT_EQ(entry(5), (V{40, 40, 46}));
    EXPECT_EQ(entry(6), (V{63, 4, 4}));
    EXPECT_EQ(entry(7), (V{3, 2, 5}));
    EXPECT_EQ(entry(16), (V{10, 18, 30}));
    EXPECT_EQ(entry(17), (V{12, 20, 32}));
    EXPECT_EQ(entry(31), (V{40, 56, 63}));
    EXPECT_EQ(entry(32), (V{40, 8, 20}));
    EXPECT_EQ(entry(47), (V{63, 50, 40}));
    EXPECT_EQ(entry(48), (V{20, 63, 30}));
    EXPECT_EQ(entry(49), (V{63, 20, 60}));
    EXPECT_EQ(entry(50), (V{25, 59, 33}));
    EXPECT_EQ(entry(62), (V{55, 35, 51}));
    EXPECT_EQ(entry(63), (V{42, 55, 18}));
    for (int i : {8, 15, 64, 239}) EXPECT_EQ(entry(i), (V{0, 0, 0})) << i;
}

TEST_F(Scene06, TheFirstViewShowsTheWallOneToOne) {
    boot(all_media, false);
    start();
    run_to(2); // key 0: (160, 100) at zoom 256
    for (int y = 0; y < 178; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(px(x, y), texel(x, y + 11)) << x << "," << y;
    EXPECT_EQ(count(0, 178, 319, 199, 3, 3), 320 * 22) << "an empty caption band";
    run_to(42); // the first cut: (120, 60) at zoom 640
    EXPECT_EQ(scene06_state()->camera.center_x, 120 << 16);
    EXPECT_EQ(scene06_state()->camera.zoom, 640);
}

// The path: seven held close-ups cut from one to the next (each held to the tick before the
// next key), a smoothstep from the distant view, then a linear stretch to zoom 700 and angle 300,
// held at the end; the zoom moves geometrically.
TEST_F(Scene06, TheCameraCutsThenMovesIn) {
    boot(all_media, false);
    start();
    struct {
        uint32_t t;
        int32_t x, y, zoom, angle;
    } const keys[] = {{0, 160, 100, 256, 0},     {42, 120, 60, 640, 0},   {105, 470, 250, 420, 40},
                      {168, 300, 330, 900, -60}, {231, 560, 90, 300, 0},  {294, 200, 200, 1400, 90},
                      {357, 420, 140, 520, -24}, {420, 320, 200, 200, 0}, {749, 320, 210, 380, 0},
                      {980, 330, 200, 700, 300}};
    const Camera& c = scene06_state()->camera;
    for (size_t i = 0; i < std::size(keys); i++) {
        const auto& k = keys[i];
        // At the key, and on the tick before the next one while the key holds.
        std::vector<uint32_t> ticks = {k.t};
        if (i < 7) ticks.push_back(keys[i + 1].t - 1);
        if (i == 9) ticks.push_back(1500);
        for (uint32_t t : ticks) {
            scene06_frame(t, 1, 0);
            EXPECT_EQ(c.center_x, k.x << 16) << t;
            EXPECT_EQ(c.center_y, k.y << 16) << t;
            EXPECT_EQ(c.zoom, k.zoom) << t;
            EXPECT_EQ(c.angle, k.angle) << t;
        }
    }
    scene06_frame(864, 1, 0); // halfway from 749 to 980: 380 * (700 / 380)^(115 / 231)
    EXPECT_NEAR(c.zoom, 380 * std::pow(700.0 / 380, 115.0 / 231), 1.0);
    EXPECT_NEAR(c.angle, 300 * 115 / 231, 1);
    EXPECT_NEAR(c.center_x / 65536.0, 320 + 10 * 115.0 / 231, 1.0 / 256);
    // Tick 584 of the smoothstep from 420 to 749: the zoom is geometric there too.
    const double h = 164.0 / 329, e = 3 * h * h - 2 * h * h * h;
    scene06_frame(584, 1, 0);
    EXPECT_NEAR(c.zoom, 200 * std::pow(380.0 / 200, e), 1.0);
    EXPECT_NEAR(c.center_y / 65536.0, 200 + 10 * e, 1.0 / 32);
}

TEST_F(Scene06, TheCaptionRepeatsDesMotsThenTypesThePoem) {
    struct {
        uint32_t ms;
        int copies;
    } cases[] = {{0, 0},    {599, 0},  {600, 1},  {1499, 1}, {1500, 2},
                 {4200, 5}, {5999, 6}, {6000, 7}, {6999, 7}};
    for (const auto& c : cases) EXPECT_EQ(scene06_copies(c.ms), c.copies) << c.ms;

    boot(all_media, false);
    start();
    run_to(104); // 1485 ms: once, centred at y = 185 (x = (320 - 80) / 2)
    EXPECT_GT(text_on_frame(120, 185, "Des mots. ", 2, &font_8x8), 40);
    EXPECT_EQ(count(0, 178, 119, 199, 2, 2), 0);
    EXPECT_EQ(count(200, 178, 319, 199, 2, 2), 0);
    run_to(294); // 4200 ms: five copies, 40 bytes on row 181 and 10 on row 190
    EXPECT_GT(text_on_frame(0, 181, "Des mots. Des mots. Des mots. Des mots. ", 2, &font_8x8), 160);
    EXPECT_GT(text_on_frame(0, 190, "Des mots. ", 2, &font_8x8), 40);
    EXPECT_EQ(count(80, 189, 319, 199, 2, 2), 0);
    run_to(490); // 7000 ms: line 1 types, centred, its first character dropping from 175
    EXPECT_GT(text_on_frame(80, 175, "D", 2, &font_8x8), 5);
    EXPECT_EQ(count(0, 178, 79, 199, 2, 2), 0);
    EXPECT_EQ(count(88, 178, 319, 199, 2, 2), 0);
    run_to(780); // 11142 ms: all three lines whole
    EXPECT_GT(text_on_frame(80, 181, scene06_state()->captions[0], 2, &font_8x8), 100);
    EXPECT_GT(text_on_frame(64, 190, scene06_state()->captions[1], 2, &font_8x8), 30);
    EXPECT_GT(text_on_frame(128, 190, scene06_state()->captions[2], 2, &font_8x8), 60);
}

TEST_F(Scene06, TheCorsetSqueezesTheViewIntoALacedStrip) {
    struct {
        uint32_t ms;
        int32_t width;
    } cases[] = {{7900, 320}, {8571, 224}, {9485, 93}, {9499, 91}};
    for (const auto& c : cases) EXPECT_EQ(scene06_strip_width(c.ms), c.width) << c.ms;

    boot(all_media, false);
    start();
    run_to(552);
    // 7900 ms: the strip is the whole width; the eyelets at x = -3 and 322 are off the screen
    // but the laces cross the picture from side to side.
    scene06_frame(553, 1, 0);
    EXPECT_EQ(count(0, 0, 319, 177, 5, 5), 0);
    EXPECT_EQ(count(0, 0, 319, 177, 7, 7), 0);
    EXPECT_GT(count(0, 0, 5, 177, 4, 4), 10);
    EXPECT_GT(count(314, 0, 319, 177, 4, 4), 10);
    EXPECT_EQ(px(0, 8), 4);
    EXPECT_EQ(px(319, 8), 4);

    run_to(664); // 9485 ms: 93 wide from x = 114, edges 114 and 205, eyelets at 111 and 208
    const Camera& c = scene06_state()->camera;
    EXPECT_EQ(c.view_x, 114);
    EXPECT_EQ(c.view_w, 93);
    EXPECT_EQ(c.view_h, 178);
    for (int y = 8; y < 170; y += 16) {
        EXPECT_EQ(px(111, y), 5) << y;
        EXPECT_EQ(px(208, y), 5) << y;
    }
    EXPECT_EQ(count(0, 0, 108, 177, 7, 7), 109 * 178);
    EXPECT_EQ(count(211, 0, 319, 177, 7, 7), 109 * 178);
    EXPECT_EQ(count(114, 0, 206, 177, 7, 7), 0) << "the wall has no colour 7";
}

TEST_F(Scene06, TheCutHalvesTheStripWithARedLineAndDrops) {
    boot(all_media, false);
    start();
    run_to(666); // 9514 ms: the lower half blanked, no burst yet
    EXPECT_EQ(scene06_state()->burst_played, 0);
    EXPECT_EQ(count(0, 89, 319, 177, 7, 7), 320 * 89);
    EXPECT_EQ(count(0, 0, 319, 177, 6, 6), 0);
    run_to(700); // 10000 ms: q = 50
    EXPECT_EQ(scene06_state()->burst_played, 1);
    const Camera& c = scene06_state()->camera;
    EXPECT_EQ(c.view_x, 115);
    EXPECT_EQ(c.view_w, 90);
    EXPECT_EQ(c.view_h, 89);
    for (int x = 85; x <= 235; x++) EXPECT_EQ(px(x, 89), 6) << x;
    EXPECT_EQ(px(84, 89), 7);
    EXPECT_EQ(px(236, 89), 7);
    // Drop i at (115 + 8i, 91 + ((i mod 4) + 1) * 50 / 3): rows 107, 124, 141, 157.
    const int rows[4] = {107, 124, 141, 157};
    for (int i = 0; i < 12; i++) EXPECT_EQ(px(115 + 8 * i, rows[i % 4]), 6) << i;
    EXPECT_EQ(count(0, 90, 319, 177, 7, 7), 320 * 88 - 12);
    EXPECT_EQ(count(115, 0, 204, 88, 7, 7), 0);
}

TEST_F(Scene06, TheBurstPlaysOnceWithTheWall) {
    boot(all_media, true);
    start();
    ASSERT_GE(scene06_state()->burst, 0);
    int starts = 0;
    count_burst_starts(&starts);
    run_to(678); // 9685 ms
    EXPECT_EQ(starts, 0);
    run_to(680); // 9714 ms: the first frame at or after 9700 ms
    EXPECT_EQ(starts, 1);
    run_to(1200);
    EXPECT_EQ(starts, 1);
}

TEST_F(Scene06, NoBurstWithoutTheWall) {
    boot(all_media, true);
    start();
    ASSERT_GE(scene06_state()->burst, 0);
    scene06_forget_wall();
    int starts = 0;
    count_burst_starts(&starts);
    run_to(1200);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(scene06_state()->burst_played, 0);
}

TEST_F(Scene06, TheWreckShakesBreaksAndScramblesOnlyTheWordColours) {
    struct {
        uint32_t e;
        int fragments, swaps;
    } cases[] = {{0, 1, 0},     {119, 1, 0},   {120, 1, 1},   {699, 1, 5},   {700, 2, 5},
                 {2799, 4, 23}, {2800, 5, 23}, {4799, 5, 39}, {4800, 5, 40}, {20000, 5, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(scene06_fragment_count(c.e), c.fragments) << c.e;
        EXPECT_EQ(scene06_swap_count(c.e), c.swaps) << c.e;
    }

    boot(all_media, false);
    start();
    const Scene06State* s = scene06_state();
    // Every wreck frame: entries below 16 keep their colours, except 7 turning red; 16..63 are
    // a permutation of the base; the screen shows the caption colour unchanged before the panel.
    int flashes = 0, frames = 0;
    on_present = [&](uint32_t t) {
        if (t < 750) return; // 10700 ms
        frames++;
        for (int i = 0; i < 16; i++)
            if (i != 7) {
                EXPECT_EQ(working(i), base(i)) << t << " " << i;
            }
        if (working(7) == base(6))
            flashes++;
        else
            EXPECT_EQ(working(7), base(7)) << t;
        std::vector<std::array<uint8_t, 3>> a, b;
        for (int i = 16; i < 64; i++) {
            a.push_back({s->working[3 * i], s->working[3 * i + 1], s->working[3 * i + 2]});
            b.push_back({s->base[3 * i], s->base[3 * i + 1], s->base[3 * i + 2]});
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << t;
        for (int i = 64; i < 256; i++) EXPECT_EQ(working(i), V({0, 0, 0})) << t << " " << i;
        if (t < 980) { // the body, before the panel
            EXPECT_EQ(entry(2), (V{62, 62, 63})) << t;
        }
    };
    const Camera& c = s->camera;
    run_to(750); // 10714 ms: e = 14
    EXPECT_EQ(s->fragments, 1);
    EXPECT_EQ(s->swaps, 0);
    EXPECT_EQ(c.shake, 6);
    EXPECT_EQ(c.angle_shake, 10);
    run_to(944); // 13485 ms: e = 2785
    EXPECT_EQ(s->fragments, 4);
    run_to(946); // 13514 ms: e = 2814
    EXPECT_EQ(s->fragments, 5);
    EXPECT_EQ(s->swaps, 23);
    run_to(1294); // 18485 ms: e = 7785, shake 31
    EXPECT_EQ(c.shake, 31);
    run_to(1296); // 18514 ms: e = 7814, at the limit
    EXPECT_EQ(c.shake, 32);
    EXPECT_EQ(c.angle_shake, 7814 / 150 + 10);
    run_to(1800);
    EXPECT_EQ(c.shake, 32);

    EXPECT_EQ(frames, (1800 - 750) / 2 + 1);
    EXPECT_GT(flashes, frames / 8 - 30);
    EXPECT_LT(flashes, frames / 8 + 30);
}

// A wreck frame replayed from the generator's state before it: per fragment w, h, x, y (the last
// one leaves its viewport on the camera), then a and b per swap, then one draw for the flash.
TEST_F(Scene06, TheWreckDrawsInItsOrder) {
    boot(all_media, false);
    start();
    run_to(880);
    const Scene06State* s = scene06_state();
    int fragment_counts[6] = {}, flashes = 0;
    for (uint32_t t = 882; t < 980; t += 2) {
        const uint32_t before = rng_state();
        scene06_frame(t, 1, 0);
        const uint32_t after = rng_state();
        rng_seed(before);
        const uint32_t e = t * 1000 / 70 - 10700;
        const int fragments = int(std::min<uint32_t>(5, e / 700 + 1));
        Camera view;
        camera_init(&view);
        for (int n = 0; n < fragments; n++) {
            const int32_t w = rng_range(40, 220), h = rng_range(20, 140);
            const int32_t x = rng_range(-20, 300 - w / 2), y = rng_range(0, 178 - h);
            camera_set_viewport(&view, x, y, w, h);
        }
        EXPECT_EQ(s->fragments, fragments) << t;
        fragment_counts[fragments]++;
        EXPECT_EQ(s->camera.view_x, view.view_x) << t;
        EXPECT_EQ(s->camera.view_y, view.view_y) << t;
        EXPECT_EQ(s->camera.view_w, view.view_w) << t;
        EXPECT_EQ(s->camera.view_h, view.view_h) << t;
        Palette expected;
        std::memcpy(expected, s->base, sizeof expected);
        const uint32_t swaps = std::min<uint32_t>(40, e / 120);
        for (uint32_t n = 0; n < swaps; n++) {
            const int32_t a = rng_range(16, 63), b = rng_range(16, 63);
            for (int c = 0; c < 3; c++) std::swap(expected[3 * a + c], expected[3 * b + c]);
        }
        if ((rng_next() & 7) == 0) {
            flashes++;
            for (int c = 0; c < 3; c++) expected[3 * 7 + c] = expected[3 * 6 + c];
        }
        EXPECT_EQ(rng_state(), after) << t;
        EXPECT_EQ(std::memcmp(expected, s->working, sizeof expected), 0) << t;
    }
    EXPECT_GT(fragment_counts[4], 0);
    EXPECT_GT(fragment_counts[5], 0);
    EXPECT_GT(flashes, 0);
}

// The panel opens at tick 980: no panel colours before, and from then on the picture takes
// the panel's dim level (62,62,63 is entry 2; the body's master level is 256).
TEST_F(Scene06, ThePanelOpensAtTick980AndDimsThePicture) {
    boot(all_media, false);
    start();
    expect_panel_dims_entry(980, 978, 2, {62, 62, 63},
                            {980, 980 + 2, 980 + 20, 980 + 34, 980 + 36, 980 + 300});
}

// The fades: in over ticks 0..34, out over 2106..2175; the master level is the phase's
// share of 256, applied on top of the panel's dim level. Entry 2 is (62,62,63).
TEST_F(Scene06, FadesInAndOutOverTheirTicks) {
    boot(all_media, false);
    start();
    expect_fades(980, 2, {62, 62, 63},
                 {{2, 0, 57},
                  {16, 0, 457},
                  {34, 0, 971},
                  {36, 1, 0},
                  {2104, 1, 0},
                  {2106, 2, 0},
                  {2140, 2, 485},
                  {2174, 2, 971}});
}

TEST_F(Scene06, WithoutTheWallTheScreenStaysColour7) {
    boot(all_media, false);
    start();
    scene06_forget_wall();
    on_present = [&](uint32_t t) {
        if (t == 0) return;
        // Above the band, but for the poem's characters dropping from 6 pixels higher.
        ASSERT_EQ(count(0, 0, 319, 174, 7, 7), 320 * 175) << t;
    };
    run_to(979);
    EXPECT_EQ(scene06_state()->fragments, 0);
    EXPECT_EQ(working(7), base(7));
    EXPECT_GT(text_on_frame(128, 190, scene06_state()->captions[2], 2, &font_8x8), 60);
    on_present = nullptr;
    run_to(1300);
    EXPECT_GT(count(0, 0, 319, 199, 240, 255), 1000) << "the panel";
}

// Every media file missing, with and without a sound card.
class Scene06Missing : public Scene06, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene06Missing, TheWallLosesItsSheetRowsAndTheSceneRunsOn) {
    boot(nullptr, GetParam());
    start();
    const Scene06State* s = scene06_state();
    EXPECT_EQ(s->big_loaded, 0);
    EXPECT_EQ(s->small_loaded, 0);
    EXPECT_LT(s->burst, 0);
    ASSERT_EQ(s->wall_made, 1);
    int letters = 0, words = 0;
    for (int i = 0; i < 640 * 400; i++) {
        letters += s->wall.pixels[i] >= 16 && s->wall.pixels[i] < 48;
        words += s->wall.pixels[i] >= 48;
    }
    EXPECT_EQ(letters, 0);
    EXPECT_GT(words, 1000);
    run_to(DURATION - 1);
    EXPECT_EQ(s->burst_played, 1);
    finish();
    EXPECT_EQ(s->burst, -1);
    EXPECT_EQ(s->wall.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene06Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene06, TwoRunsGiveTheSameFrames) {
    boot(all_media, false);
    expect_two_runs_alike(SetupFrame::Skip, "scene06",
                          {60, 104, 294, 520, 600, 664, 700, 800, 900, 1100}, [] {
                              const Scene06State* s = scene06_state();
                              EXPECT_EQ(s->wall.pixels, nullptr);
                              EXPECT_EQ(s->big.pixels, nullptr);
                              EXPECT_EQ(s->small.pixels, nullptr);
                              EXPECT_EQ(s->wall_made, 0);
                          });
}

} // namespace
