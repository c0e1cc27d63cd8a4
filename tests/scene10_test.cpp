// scene10_test.cpp -- the hashtag wall under a tracking camera: the wall and its tiles, the glitch
// level and the random draws it adds, the target and its readout, the tracking frame and markers,
// the row tearing, the bottom line, the panel with the scene going black, the ending and its
// fade, missing wall or font, the cleanup, and the same frames on every run.
//
// Targets are worked out from the sine table's definition (256 sin(2 pi i / 1024), rounded) with
// the test's own arithmetic; random positions by replaying the generator from a known state.
#include "scenes/scene10.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "platform/model/machine.h"
#include "scenes/scenes.h"
#include "sound/s3m_player.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/scene01_png.h"
#include "support/scene_harness.h"
#include "support/test_machine.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ORIGIN = 3000; // tick of the scene's setup
const uint32_t DURATION = scene10_timing.duration;
constexpr uint8_t FONT_KEY = 127;

int32_t sine(int32_t a) {
    return int32_t(std::floor(256.0 * std::sin(2.0 * M_PI * double(a & 1023) / 1024.0) + 0.5));
}

// The target as the scene's rule gives it, from the sine's definition.
void target(uint32_t t, int32_t p, int32_t* cx, int32_t* cy) {
    const int32_t ti = int32_t(t);
    *cx = 320 + sine(2 * ti) * 250 / 256 + sine(37 * ti) * p / 2560;
    *cy = 200 + sine(3 * ti + 300) * 150 / 256 + sine(29 * ti + 256) * p / 2560;
}

// The picture font: 320x192, 32x32 cells, 10 a row, codes 32..91; each glyph a square of value
// 100 (entry 47 once spread over 32..47) inside the key colour.
void write_font(const fs::path& file) {
    std::vector<uint8_t> raw(320 * 192, FONT_KEY);
    for (int cell = 0; cell < 60; cell++)
        for (int y = 4; y < 28; y++)
            for (int x = 4; x < 28; x++)
                raw[size_t((cell / 10 * 32 + y) * 320 + cell % 10 * 32 + x)] = 100;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
}

class Scene10 : public SceneHarness {
protected:
    Scene10() : SceneHarness(scene10_entry, DURATION, ORIGIN, HarnessEnd::Jump) {}

    // With `music`, a sound card, the shared sounds and a small module in the audios folder.
    void boot(bool font = true, bool music = false) {
        SceneHarness::boot(
            [font, music](const fs::path& dir) {
                if (font) write_font(dir / "font2" / "font.raw");
                if (!music) return;
                for (const char* name : {"clic.wav", "bip.wav", "bourdon.wav"})
                    ASSERT_TRUE(harness_write_wav(dir / "audios" / name, 2000));
                ASSERT_TRUE(harness_write_module(dir / "audios" / "musique.s3m"));
            },
            music);
    }
    // The picture as seen (the setup's black screen shows under whatever palette came before
    // it).
    static uint64_t frame_hash() { return seen_frame_hash(); }
    // Every pixel `draw` sets on a black screen is on the frame with that colour; returns how
    // many there are. Leaves back_buffer as it was.
    static int on_frame(const std::function<void()>& draw) {
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        draw();
        int n = 0, wrong = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) {
            if (back_buffer[i] == 0) continue;
            n++;
            if (back_buffer[i] != frame[size_t(i)]) wrong++;
        }
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        EXPECT_EQ(wrong, 0);
        return n;
    }
};

TEST(Scene10Rules, GlitchLevelRisesFrom3500To7000Ms) {
    const struct {
        uint32_t ms;
        int32_t p;
    } cases[] = {{0, 0},      {3499, 0},   {3500, 0},   {3514, 1},    {5250, 128},
                 {5264, 129}, {6999, 255}, {7000, 256}, {25885, 256}, {UINT32_MAX / 70, 256}};
    for (const auto& c : cases) EXPECT_EQ(scene10_glitch(c.ms), c.p) << c.ms;
}

TEST(Scene10Rules, TargetFollowsItsSines) {
    // scene_resources_acquire builds the sine table the scene reads.
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Absent;
    machine_boot(c);
    scene_resources_acquire(1);
    for (uint32_t t : {0u, 1u, 100u, 245u, 490u, 777u, 1461u})
        for (int32_t p : {0, 1, 128, 256}) {
            int32_t x = 0, y = 0, ex = 0, ey = 0;
            scene10_target(t, p, &x, &y);
            target(t, p, &ex, &ey);
            EXPECT_EQ(x, ex) << t << " " << p;
            EXPECT_EQ(y, ey) << t << " " << p;
        }
    // Tick 0: (320 + 0, 200 + sin(300) * 150 / 256) = (320, 200 + 247 * 150 / 256) = (320, 344).
    int32_t x = 0, y = 0;
    scene10_target(0, 0, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 344);
    scene_resources_release();
    machine_shutdown();
}

TEST(Scene10Rules, ReadoutHasThreeDigitsPerCoordinate) {
    const struct {
        int32_t x, y;
        const char* text;
    } cases[] = {
        {45, 310, "TRACK 045 310"},    {0, 0, "TRACK 000 000"},
        {-5, 7, "TRACK 000 007"},      {-1000, 999, "TRACK 000 999"},
        {1000, 1234, "TRACK 000 234"}, {INT32_MAX, INT32_MIN, "TRACK 647 000"},
    };
    for (const auto& c : cases) {
        char out[SCENE10_READOUT_SIZE];
        std::memset(out, 'x', sizeof out);
        scene10_readout(out, c.x, c.y);
        EXPECT_STREQ(out, c.text) << c.x << " " << c.y;
    }
}

TEST(Scene10Rules, EndingWordsFadeInHoldAndFadeOut) {
    const struct {
        uint32_t u;
        int level;
    } cases[] = {{0, 0},      {500, 128},  {999, 255}, {1000, 256}, {4700, 256},
                 {4701, 255}, {4850, 128}, {4999, 0},  {5000, 0},   {UINT32_MAX, 0}};
    for (const auto& c : cases) EXPECT_EQ(scene10_ending_level(c.u), c.level) << c.u;
}

class Scene10Tear : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(video_alloc_back_buffer(), 1); }
    void TearDown() override { video_free_back_buffer(); }
};

TEST_F(Scene10Tear, BandsRotateTheirRowsByTheirShiftInsideTheRange) {
    // Row y holds x + y mod 256 at column x, so every rotation shows.
    auto fill = [] {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) back_buffer[y * 320 + x] = uint8_t(x + y);
    };
    for (uint32_t seed : {5u, 77u, 1234u, 99999u}) {
        fill();
        rng_seed(seed);
        scene10_tear_rows(1, 40, 20, 30);
        rng_seed(seed);
        const int32_t s = rng_range(20, 29), h = rng_range(1, 12), d = rng_range(-40, 40);
        for (int y = 0; y < 200; y++) {
            const bool moved = y >= s && y < s + h && y < 30;
            for (int x = 0; x < 320; x++) {
                const int from = moved ? ((x - d) % 320 + 320) % 320 : x;
                ASSERT_EQ(back_buffer[y * 320 + x], uint8_t(from + y))
                    << "seed " << seed << " band " << s << "+" << h << " shift " << d << " at " << x
                    << "," << y;
            }
        }
    }
    // A shift of a whole width and more comes round again: amplitude 700 from a seed whose
    // shift is outside -320..320.
    for (uint32_t seed = 1;; seed++) {
        rng_seed(seed);
        rng_range(0, 199);
        rng_range(1, 12);
        const int32_t d = rng_range(-700, 700);
        if (d > -330 && d < 330) continue;
        fill();
        rng_seed(seed);
        scene10_tear_rows(1, 700, 0, 200);
        rng_seed(seed);
        const int32_t s = rng_range(0, 199), h = rng_range(1, 12);
        rng_range(-700, 700);
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(back_buffer[s * 320 + x], uint8_t(((x - d) % 320 + 320) % 320 + s)) << x;
        (void)h;
        break;
    }
}

TEST_F(Scene10, TheWallIsTheSameDrawnInOnePieceOrInTiles) {
    boot();
    start();
    const Scene10State* s = scene10_state();
    ASSERT_EQ(s->wall_created, 1);
    ASSERT_NE(s->wall.pixels, nullptr);
    EXPECT_EQ(s->wall.wrap, WRAP_REPEAT);
    EXPECT_EQ(s->wall.fill, 1);
    // Windows across the tiles' joins, each drawn in one piece, match the texture's pixels.
    const int32_t windows[][2] = {{160, 100}, {0, 200}, {320, 0}, {300, 190}, {0, 0}, {320, 200}};
    for (const auto& w : windows) {
        scene10_draw_wall(-w[0], -w[1]);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(px(x, y), s->wall.pixels[(w[1] + y) * 640 + w[0] + x])
                    << "window " << w[0] << "," << w[1] << " at " << x << "," << y;
    }
    // The first cell: "#" at (12, 12) in 16 + the first draw of 0..4 after the wall seed, and
    // nothing but the background around it.
    rng_seed(1958);
    const uint8_t hash = uint8_t(16 + rng_range(0, 4));
    int hash_pixels = 0;
    for (int y = 12; y < 28; y++)
        for (int x = 12; x < 28; x++) {
            const uint8_t v = s->wall.pixels[y * 640 + x];
            EXPECT_TRUE(v == hash || v == 1) << x << "," << y;
            hash_pixels += v == hash;
        }
    EXPECT_GT(hash_pixels, 30);
    for (int x = 0; x < 640; x++) EXPECT_EQ(s->wall.pixels[x], 1) << x; // the top row is empty
}

TEST_F(Scene10, BeforeTheGlitchOnlyTheFramesTwoDrawsAreMade) {
    boot();
    start();
    Scene10State* s = scene10_state();
    run_to(242);
    for (uint32_t t : {244u, 246u, 248u}) {
        const uint32_t before = rng_state();
        rng_seed(before);
        const uint32_t ms = t * 1000 / 70;
        const int draws = ms < 3500 ? 2 : 3; // the tilt's draw joins at glitch level 1
        for (int i = 0; i < draws; i++) rng_next();
        const uint32_t expected = rng_state();
        rng_seed(before);
        run_to(t);
        EXPECT_EQ(rng_state(), expected) << t;
        EXPECT_EQ(s->tilt, 0) << t; // a draw in -0..0
        EXPECT_EQ(s->camera.shake, 0) << t;
        EXPECT_EQ(s->camera.angle_shake, 0) << t;
    }
    // From 4375 ms the extra markers draw too; from 3500 ms the tilt moves.
    run_to(490);
    EXPECT_EQ(s->camera.shake, 12);
    EXPECT_EQ(s->camera.angle_shake, 25);
    EXPECT_TRUE(s->tilt >= -90 && s->tilt <= 90);
}

// The base palette's entry i as the scene's colour table gives it.
std::vector<uint8_t> table_colour(int i) {
    auto ramp = [](int first, int count, const int a[3], const int b[3], int e) {
        const int k = e - first, d = count - 1;
        return std::vector<uint8_t>{uint8_t(a[0] + k * (b[0] - a[0]) / d),
                                    uint8_t(a[1] + k * (b[1] - a[1]) / d),
                                    uint8_t(a[2] + k * (b[2] - a[2]) / d)};
    };
    static const int hash0[3] = {8, 10, 18}, hash1[3] = {14, 18, 30};
    static const int word0[3] = {10, 18, 16}, word1[3] = {18, 30, 24};
    static const int big0[3] = {30, 40, 63}, big1[3] = {63, 63, 63};
    static const uint8_t fixed[7][3] = {{0, 0, 0},    {3, 4, 8},    {20, 60, 40}, {63, 63, 63},
                                        {20, 60, 40}, {62, 62, 63}, {1, 1, 3}};
    if (i < 7) return {fixed[i][0], fixed[i][1], fixed[i][2]};
    if (i >= 16 && i <= 20) return ramp(16, 5, hash0, hash1, i);
    if (i >= 21 && i <= 25) return ramp(21, 5, word0, word1, i);
    if (i >= 32 && i <= 47) return ramp(32, 16, big0, big1, i);
    return {0, 0, 0};
}

TEST_F(Scene10, EveryFramesDrawsComeInOrderAndOnlyTheWallsColoursSwap) {
    boot();
    start();
    const Scene10State* s = scene10_state();
    // Calm, the tilt's first draw, extra markers from 4375 ms, the full glitch, the panel, the
    // whole screen tearing.
    for (uint32_t t : {100u, 246u, 300u, 400u, 490u, 500u, 700u, 1300u, 1400u}) {
        run_to(t - 2);
        const uint32_t before = rng_state();
        const uint32_t ms = t * 1000 / 70;
        const int32_t p = ms < 3500 ? 0 : std::min<int32_t>(256, int32_t((ms - 3500) * 256 / 3500));
        std::vector<uint8_t> pal(768);
        for (int i = 0; i < 256; i++) {
            const auto c = table_colour(i);
            std::copy(c.begin(), c.end(), pal.begin() + 3 * i);
        }
        rng_seed(before);
        int32_t tilt = s->tilt;
        if (p > 0) tilt = std::clamp(tilt + rng_range(-p / 16, p / 16), -90, 90);
        rng_range(-p / 24, p / 24); // the frame's left side
        rng_range(-p / 24, p / 24); // and its right side
        for (int32_t i = 1; i <= p / 64; i++) {
            rng_range(-60, 60);
            rng_range(-40, 40);
        }
        if (p > 0) {
            for (int32_t i = 0; i < p / 16; i++) {
                const int32_t e = rng_range(16, 25), f = rng_range(16, 25);
                for (int k = 0; k < 3; k++)
                    std::swap(pal[size_t(3 * e + k)], pal[size_t(3 * f + k)]);
            }
            for (int32_t i = 0; i < p / 10; i++) {
                rng_range(0, 181);
                rng_range(1, 12);
                rng_range(-p / 6, p / 6);
            }
        }
        const int32_t m = 1462 - int32_t(t);
        if (t >= 630 && m < 175)
            for (int32_t i = 0; i < (175 - m) / 3; i++) {
                rng_range(0, 199);
                rng_range(1, 12);
                rng_range(-(175 - m) / 2, (175 - m) / 2);
            }
        const uint32_t expected = rng_state();
        rng_seed(before);
        run_to(t);
        EXPECT_EQ(rng_state(), expected) << t;
        EXPECT_EQ(s->tilt, tilt) << t;
        EXPECT_EQ(s->camera.zoom, 320 + (p > 0 ? sine(23 * int32_t(t)) * p / 300 : 0)) << t;
        // Level 256 before the panel, then the panel's dimming (72 once it is open).
        const uint32_t level = t < 630 ? 256 : 72;
        for (int i = 1; i < 240; i++) {
            const std::vector<uint8_t> want = {uint8_t(pal[size_t(3 * i)] * level >> 8),
                                               uint8_t(pal[size_t(3 * i + 1)] * level >> 8),
                                               uint8_t(pal[size_t(3 * i + 2)] * level >> 8)};
            ASSERT_EQ(entry(i), want) << t << " " << i;
        }
    }
}

TEST_F(Scene10, TheGlitchTearsTheViewButNotTheBottomBar) {
    boot();
    start();
    run_to(500); // full glitch: 25 bands of up to 42 pixels over rows 0..181
    char second[24];
    text_to_display(second, "et #Détraquer.", sizeof second);
    std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    gfx_fill_rect(0, 182, 319, 199, SCENE10_C_BAR);
    font_draw_text(68, 183, "#Traquer", SCENE10_C_LINE, &font_8x16);
    font_draw_text(140, 183, second, SCENE10_C_LINE, &font_8x16);
    for (int i = 182 * 320; i < SCREEN_BYTES; i++)
        ASSERT_EQ(frame[size_t(i)], back_buffer[i]) << i % 320 << "," << i / 320;
}

TEST_F(Scene10, FirstFrameSnapsToTheTargetInsideTheTrackingFrame) {
    boot();
    start();
    run_to(2);
    // The first follow snaps: the target is at the screen's centre, under marker 0.
    for (int d = -10; d <= 10; d++) {
        EXPECT_EQ(px(160 + d, 100), SCENE10_C_MARKER) << d;
        EXPECT_EQ(px(160, 100 + d), SCENE10_C_MARKER) << d;
    }
    // Its circle of radius 6: the top and bottom points.
    EXPECT_EQ(px(160, 94), SCENE10_C_MARKER);
    EXPECT_EQ(px(160, 106), SCENE10_C_MARKER);
    // The top brackets, no jitter at glitch level 0.
    for (int x = 115; x <= 123; x++) EXPECT_EQ(px(x, 75), SCENE10_C_FRAME) << x;
    for (int y = 75; y <= 81; y++) EXPECT_EQ(px(115, y), SCENE10_C_FRAME) << y;
    for (int x = 197; x <= 205; x++) EXPECT_EQ(px(x, 75), SCENE10_C_FRAME) << x;
    for (int y = 75; y <= 81; y++) EXPECT_EQ(px(205, y), SCENE10_C_FRAME) << y;
    // "#TRAQUER" under the marker: 8 cells of 32 from (32, 112), each a square of entry 47.
    for (int c = 0; c < 8; c++) {
        EXPECT_EQ(px(32 + 32 * c + 4, 116), 47) << c;
        EXPECT_EQ(px(32 + 32 * c + 27, 139), 47) << c;
    }
    // The readout of the target at tick 2.
    int32_t cx = 0, cy = 0;
    target(2, 0, &cx, &cy);
    char text[32]; // room for any two ints; the readout the scene draws must fit its own size
    ASSERT_LT(std::snprintf(text, sizeof text, "TRACK %03d %03d", int(cx), int(cy)),
              SCENE10_READOUT_SIZE);
    EXPECT_GT(on_frame([&] { font_draw_text(4, 4, text, SCENE10_C_READOUT, &font_rom8); }), 40);
    // The bar, no line typed yet (28 ms).
    for (int y = 182; y < 200; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(px(x, y), SCENE10_C_BAR) << x << "," << y;
    // Fading in: tick 2 of 56, level 2 * 1000 / 56 = 35 permille, 35 * 256 / 1000 = 8;
    // marker white 63 * 256 * 8 >> 16 = 1.
    EXPECT_EQ(entry(SCENE10_C_MARKER), (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(Scene10, TheBottomLineAndTheLevelsOfTheBody) {
    boot();
    start();
    run_to(200); // 2857 ms: the first line typed whole, at full level
    EXPECT_GT(on_frame([] { font_draw_text(68, 183, "#Traquer", SCENE10_C_LINE, &font_8x16); }),
              40);
    EXPECT_EQ(entry(SCENE10_C_LINE), (std::vector<uint8_t>{62, 62, 63}));
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{3, 4, 8}));
    EXPECT_EQ(entry(16), (std::vector<uint8_t>{8, 10, 18}));
    EXPECT_EQ(entry(20), (std::vector<uint8_t>{14, 18, 30}));
    EXPECT_EQ(entry(47), (std::vector<uint8_t>{63, 63, 63}));
    run_to(300); // 4285 ms: both lines; the second at x = 68 + 64 + 8
    char second[24];
    text_to_display(second, "et #Détraquer.", sizeof second);
    EXPECT_GT(on_frame([&] {
                  font_draw_text(68, 183, "#Traquer", SCENE10_C_LINE, &font_8x16);
                  font_draw_text(140, 183, second, SCENE10_C_LINE, &font_8x16);
              }),
              100);
}

TEST_F(Scene10, SignalLostAboveGlitchLevel128) {
    boot();
    start();
    auto signal = [] {
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        font_draw_text(4, 14, "SIGNAL PERDU", SCENE10_C_READOUT, &font_rom8);
        int n = 0, found = 0;
        for (int i = 0; i < 320 * 22; i++)
            if (back_buffer[i]) n++, found += frame[size_t(i)] == SCENE10_C_READOUT;
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        return double(found) / n;
    };
    run_to(366); // 5228 ms: p 126
    EXPECT_LT(signal(), 0.5);
    run_to(370); // 5285 ms: p 130 (the rows may be torn, most of the text shows)
    EXPECT_GT(signal(), 0.5);
}

TEST_F(Scene10, ThePanelStaysAloneFromTick1421ThenTheEndingFadesInFromZero) {
    boot();
    start();
    // Up to tick 1420 (42 ticks before the ending) the scene is dimmed to 72, not black.
    for (uint32_t t : {1418u, 1420u}) {
        run_to(t);
        EXPECT_EQ(entry(5), (std::vector<uint8_t>{17, 17, 17})) << t; // 62 * 72 >> 8
    }
    for (uint32_t t = 1422; t <= 1460; t += 2) {
        run_to(t);
        for (int i = 0; i < 240 * 3; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << t << " " << i;
        int panel = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) panel += back_buffer[i] >= 240;
        EXPECT_GT(panel, 2000) << t;
        for (int i = 240; i < 256; i++)
            EXPECT_EQ(entry(i), std::vector<uint8_t>(ui_palette + 3 * (i - 240),
                                                     ui_palette + 3 * (i - 240) + 3))
                << t << " " << i;
    }
    // Tick 1462: 20885 ms, u = 0: the words drawn at level 0.
    run_to(1462);
    const Scene10State* s = scene10_state();
    EXPECT_EQ(s->music_again, 1);
    for (int i = 0; i < 240 * 3; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
    const int words = on_frame([&] {
        sheet_draw_text_centred(&s->font, "JE TE", 62);
        sheet_draw_text_centred(&s->font, "ROUTE", 106);
    });
    EXPECT_EQ(words, 10 * 24 * 24);
    int lit = 0;
    for (int i = 0; i < SCREEN_BYTES; i++) lit += back_buffer[i] != 0;
    EXPECT_EQ(lit, words); // nothing else on the black screen
    // "JE TE" starts at (320 - 5 * 32) / 2 = 80; its J's square from (84, 66).
    EXPECT_EQ(px(84, 66), 47);
    EXPECT_EQ(px(83, 66), 0);
    // Tick 1464: 20914 ms, u = 26, level 6: entry 47 = 63 * 6 * 256 >> 16 = 1.
    run_to(1464);
    EXPECT_EQ(entry(47), (std::vector<uint8_t>{1, 1, 1}));
    // Tick 1540: 22000 ms, u = 1112: full.
    run_to(1540);
    EXPECT_EQ(entry(47), (std::vector<uint8_t>{63, 63, 63}));
    EXPECT_EQ(entry(32), (std::vector<uint8_t>{30, 40, 63}));
}

TEST_F(Scene10, TheMusicFadesInOnTheFirstFrameAndComesBackAtTheEnding) {
    boot(true, true);
    ASSERT_EQ(music_load("audios\\musique.s3m"), 0);
    start();
    EXPECT_EQ(music_is_playing(), 0); // the setup leaves it as it was
    run_to(2);
    EXPECT_EQ(music_is_playing(), 1);
    EXPECT_EQ(s3m_song.music_fade.start, 0);
    EXPECT_EQ(s3m_song.music_fade.target, 127);
    EXPECT_EQ(s3m_song.music_fade.length, 1500u * 22050u / 1000u);
    // The panel pauses it; it stays paused up to the ending.
    run_to(1460);
    EXPECT_EQ(music_is_playing(), 0);
    run_to(1462);
    EXPECT_EQ(music_is_playing(), 1);
    EXPECT_EQ(s3m_song.music_fade.start, 0);
    EXPECT_EQ(s3m_song.music_fade.target, 127);
    EXPECT_EQ(s3m_song.music_fade.length, 1500u * 22050u / 1000u);
    // Once only: the next frames leave the fade running.
    music_fade_out(0);
    music_fade_in(3000);
    run_to(1470);
    EXPECT_EQ(s3m_song.music_fade.length, 3000u * 22050u / 1000u);
}

TEST_F(Scene10, WithoutWallOrFontTheScenePlaysOn) {
    boot(false);
    start();
    EXPECT_EQ(scene10_state()->font_loaded, 0);
    scene10_forget_wall();
    run_to(100);
    int32_t cx = 0, cy = 0;
    target(100, 0, &cx, &cy);
    char text[32]; // room for any two ints; the readout the scene draws must fit its own size
    ASSERT_LT(std::snprintf(text, sizeof text, "TRACK %03d %03d", int(cx), int(cy)),
              SCENE10_READOUT_SIZE);
    EXPECT_GT(on_frame([&] { font_draw_text(4, 4, text, SCENE10_C_READOUT, &font_rom8); }), 40);
    // Only the background, the frame, the marker, the readout and the bar's colours.
    for (int i = 0; i < 182 * 320; i++)
        ASSERT_TRUE(back_buffer[i] >= 1 && back_buffer[i] <= 4) << i;
    run_to(1500);
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i; // a black ending
}

TEST_F(Scene10, TwoRunsGiveTheSameFramesAndTheCleanupFreesAll) {
    boot();
    expect_two_runs_alike(
        SetupFrame::Whole, "scene10", {100, 300, 500, 800, 1300, 1440, 1600},
        [] {
            const Scene10State* s = scene10_state();
            EXPECT_EQ(s->wall.pixels, nullptr);
            EXPECT_EQ(s->wall_created, 0);
            EXPECT_EQ(s->font.pixels, nullptr);
            EXPECT_EQ(s->font_loaded, 0);
        },
        FrameHash::Seen);
}

} // namespace
