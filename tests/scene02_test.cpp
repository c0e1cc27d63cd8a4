// scene02_test.cpp -- the test card scene: its volleys, shots, holes, shaking, static, colour
// bars, sight, words, chat panel, missing media, sound, and the same frames on every run.
//
// Positions that depend on the random generator were worked out by hand from the scene seed
// 201527 and the order of the draws: the first shot (frame at tick 162) draws the hole
// (114, 101) of kind 7, the shake (-2, +1), the sight jitter (-2, -2) and the words' offsets
// ("ET TE" at (81, 122), "MITRAILLE" at (16, 160)).
#include "scenes/scene02.h"

#include "gfx/font.h"
#include "platform/model/machine.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/scene_media.h"
#include "support/test_machine.h"
#include "toolkit/resources.h"
#include "video/clock.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ORIGIN = 5000; // tick of the scene's setup
const uint32_t DURATION = scene02_timing.duration;

// Called after every present with the scene's elapsed ticks.
std::function<void(uint32_t)> on_present;

void present_hook() {
    if (on_present) on_present(tick_now() - ORIGIN);
}

constexpr uint8_t BARS[7][3] = {{47, 47, 47}, {47, 47, 0}, {0, 47, 47}, {0, 47, 0},
                                {47, 0, 47},  {47, 0, 0},  {0, 0, 47}};

class Scene02 : public ::testing::Test {
protected:
    fs::path media;
    bool sound = false;
    bool started = false;
    uint32_t at = 0; // elapsed ticks of the last call

    void boot(unsigned files, bool card) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        media =
            fs::temp_directory_path() / ("mode13-scene02-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(media);
        fs::create_directories(media);
        MachineConfig c = test_machine_config();
        c.card = card ? MachineCard::Present : MachineCard::Absent;
        c.media_dir = media.string();
        machine_boot(c);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        scene_media_write(media, files);
        if (card) {
            ASSERT_EQ(sound_start(), 0);
            sound = true;
        }
        clock_set_manual(1);
        video_set_post_present_hook(present_hook);
    }
    // The scene's setup, at tick ORIGIN.
    void start() {
        clock_set(ORIGIN);
        at = 0;
        scene02_entry();
        started = true;
    }
    // One runner call per tick, as the main loop makes, up to elapsed `to`.
    void run_to(uint32_t to) {
        while (at < to) {
            at++;
            clock_set(ORIGIN + at);
            scene02_entry();
        }
    }
    // A call at elapsed `to` after a stall: the pacing restarts from there.
    void jump_to(uint32_t to) {
        at = to;
        clock_set(ORIGIN + at);
        scene02_entry();
    }
    // To the scene's end: the runner cleans up.
    void finish() {
        run_to(DURATION);
        started = false;
    }
    void TearDown() override {
        if (started) finish();
        on_present = nullptr;
        video_set_post_present_hook(nullptr);
        scene_resources_release();
        if (sound) sound_stop();
        clock_set_manual(0);
        video_free_back_buffer();
        machine_shutdown();
        fs::remove_all(media);
    }

    static uint8_t px(int x, int y) { return back_buffer[y * 320 + x]; }
    static int count(int x0, int y0, int x1, int y1, uint8_t lo, uint8_t hi) {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (px(x, y) >= lo && px(x, y) <= hi) n++;
        return n;
    }
    // Checks that a text in font_rom8 and colour 10 is on the frame: every set pixel of its
    // glyphs is there; returns how many there are. Leaves back_buffer as it was.
    static int text_on_frame(int x, int y, const char* text) {
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        font_draw_text(x, y, text, 10, &font_rom8);
        int n = 0, wrong = 0;
        for (int i = 0; i < SCREEN_BYTES; i++)
            if (back_buffer[i] == 10) {
                n++;
                if (frame[size_t(i)] != 10) wrong++;
            }
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        EXPECT_EQ(wrong, 0) << text;
        return n;
    }
    static std::vector<uint8_t> entry(int i) {
        const uint8_t* p = palette_get_shadow() + 3 * i;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(Scene02, VolleysTargetsAndStaticFollowTheTimeline) {
    boot(0, false);
    start();
    struct {
        uint32_t ms;
        int volley;
        int32_t noise;
    } cases[] = {{0, 0, 0},         {599, 0, 0},      {600, 0, 0},          {4699, 0, 0},
                 {4700, 1, 0},      {8399, 1, 0},     {8400, 2, 0},         {10099, 2, 0},
                 {10100, 2, 0},     {10106, 2, 20},   {11499, 2, 20 * 233}, {11500, 2, 20000},
                 {13000, 2, 20000}, {25813, 2, 20000}};
    for (const auto& c : cases) {
        EXPECT_EQ(scene02_volley(c.ms), c.volley) << c.ms;
        EXPECT_EQ(scene02_static_pixels(c.ms), c.noise) << c.ms;
    }
    EXPECT_EQ(scene02_target_x(0), 140);
    EXPECT_EQ(scene02_target_x(1), 139);
    EXPECT_EQ(scene02_target_x(2), 198);
}

TEST_F(Scene02, SetupIsBlackThenThePaletteFollowsItsLayout) {
    boot(MEDIA_ALL, false);
    start();
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
    EXPECT_EQ(scene02_state()->sheet_loaded, 1);
    EXPECT_EQ(scene02_state()->font_loaded, 1);

    run_to(100); // the body, before any shot or panel: levels 256 and 256
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(entry(i + 1), std::vector<uint8_t>(BARS[i], BARS[i] + 3)) << i;
    EXPECT_EQ(entry(0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(entry(8), (std::vector<uint8_t>{30, 30, 32}));
    EXPECT_EQ(entry(9), (std::vector<uint8_t>{16, 16, 18}));
    EXPECT_EQ(entry(10), (std::vector<uint8_t>{60, 60, 60}));
    EXPECT_EQ(entry(11), (std::vector<uint8_t>{3, 3, 3}));
    EXPECT_EQ(entry(12), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(entry(13), (std::vector<uint8_t>{4, 4, 4}));
    EXPECT_EQ(entry(20), (std::vector<uint8_t>{32, 32, 32}));
    EXPECT_EQ(entry(27), (std::vector<uint8_t>{60, 60, 60}));
    EXPECT_EQ(entry(32), (std::vector<uint8_t>{63, 20, 4}));
    EXPECT_EQ(entry(33), (std::vector<uint8_t>{63, 22, 7}));
    EXPECT_EQ(entry(47), (std::vector<uint8_t>{63, 63, 50}));
    for (int i : {28, 31, 48, 100, 159}) EXPECT_EQ(entry(i), (std::vector<uint8_t>{0, 0, 0})) << i;
    for (int i = 160; i < 240; i++) {
        uint8_t rgb[3];
        scene_media_pal_entry(i, rgb);
        EXPECT_EQ(entry(i), std::vector<uint8_t>(rgb, rgb + 3)) << i;
    }
    for (int i = 240; i < 256; i++)
        EXPECT_EQ(entry(i),
                  std::vector<uint8_t>(ui_palette + 3 * (i - 240), ui_palette + 3 * (i - 240) + 3))
            << i;
}

TEST_F(Scene02, BeforeTheFirstVolleyTheSightSweepsAtFullWidth) {
    boot(MEDIA_ALL, false);
    start();
    run_to(20); // 285 ms: volley 0 with no time into it, so the sweep's amplitude is whole
    EXPECT_EQ(scene02_state()->shots[0], 0);
    EXPECT_GT(text_on_frame(288, 44, "1/3"), 10);
    // x = 140 + 110 * 256 * sin(180) / 65536 = 140 + 98, y = 100 + cos(260) * 256 * 70 / 65536
    // = 100 - 1 (sin(180) = 229, cos(260) = -6).
    EXPECT_EQ(px(238, 99), S2_SIGHT);
    EXPECT_EQ(px(250, 99), S2_SIGHT);
    EXPECT_EQ(count(0, 0, 319, 199, S2_SIGHT, S2_SIGHT),
              count(222, 83, 253, 114, S2_SIGHT, S2_SIGHT));
}

TEST_F(Scene02, TestCardBeforeTheFirstShot) {
    boot(MEDIA_ALL, false);
    start();
    run_to(100); // 1428 ms: no shake; the sight sweeps with its centre at (87, 95)

    // Colour bars, 18 wide, rows 52..106, and the background beside them.
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(px(98 + 18 * i, 52), i + 1) << i;
        EXPECT_EQ(px(115 + 18 * i, 52), i + 1) << i;
        if (i > 0) {
            EXPECT_EQ(px(115 + 18 * i, 106), i + 1) << i;
        }
    }
    EXPECT_EQ(px(97, 52), 9);
    EXPECT_EQ(px(224, 52), 9);
    EXPECT_EQ(px(98, 51), 9);
    EXPECT_EQ(px(200, 107), 11); // the disc between the bars and the steps
    // Grey steps, 16 wide, rows 108..124, in every second grey.
    for (int i = 0; i < 8; i++) EXPECT_EQ(px(99 + 16 * i, 120), 12 + 2 * i) << i;
    EXPECT_EQ(px(100, 125), 11);
    // The grid, the rings of radius 72 and 73, the cross, the corner circles.
    EXPECT_EQ(px(20, 60), 8);
    EXPECT_EQ(px(21, 61), 9);
    EXPECT_EQ(px(10, 180), 8);
    EXPECT_EQ(px(160, 173), 10);
    EXPECT_EQ(px(160, 174), 8);
    EXPECT_EQ(px(161, 174), 9);
    EXPECT_EQ(px(233, 100), 10);
    EXPECT_EQ(px(160, 150), 10);
    EXPECT_EQ(px(200, 100), 10);
    EXPECT_EQ(px(44, 170), 10);
    EXPECT_EQ(px(30, 184), 10);
    EXPECT_EQ(px(276, 170), 10);
    EXPECT_EQ(px(290, 156), 10);
    // The label box with "CANAL  13H", and the volley counter.
    EXPECT_EQ(px(118, 130), 11);
    EXPECT_EQ(px(202, 142), 11);
    EXPECT_GT(text_on_frame(124, 133, "CANAL  13H"), 20);
    EXPECT_GT(text_on_frame(288, 44, "1/3"), 10);
    // The sight (cell 0 while sweeping) centred at (87, 95): its dot and ring.
    EXPECT_EQ(px(87, 95), S2_SIGHT);
    EXPECT_EQ(px(99, 95), S2_SIGHT);
    EXPECT_EQ(count(0, 0, 319, 199, S2_LOCKED, S2_LOCKED), 0);
    // "JE TE MIRE" on its band (rows 3..41); each letter's cell marked at its top-left pixel.
    EXPECT_EQ(px(1, 2), 9);
    EXPECT_EQ(px(1, 3), 11);
    EXPECT_EQ(px(1, 41), 11);
    EXPECT_EQ(px(1, 42), 9);
    for (int k = 0; k < 10; k++) EXPECT_EQ(px(32 * k, 6), k == 2 || k == 5 ? 11 : 47) << k;
    // Not yet the lower band or its words.
    EXPECT_EQ(px(1, 119), 9);
    EXPECT_EQ(count(0, 119, 319, 199, 32, 47), 0);
}

TEST_F(Scene02, FirstShotDrawsInTheStatedOrder) {
    boot(MEDIA_ALL, false);
    start();
    run_to(160);
    EXPECT_EQ(scene02_state()->shots[0], 0);
    run_to(162); // 2314 ms: the first frame at or after 2300 ms
    const Scene02State* s = scene02_state();
    ASSERT_EQ(s->shots[0], 1);
    ASSERT_EQ(s->hole_count, 1);
    EXPECT_EQ(s->holes[0].x, 114);
    EXPECT_EQ(s->holes[0].y, 101);
    EXPECT_EQ(s->holes[0].kind, 7);
    EXPECT_EQ(s->shake, 1);
    EXPECT_EQ(s->flash, 1);
    // The card shaken by (-2, +1).
    EXPECT_EQ(px(18, 60), 8);
    EXPECT_EQ(px(20, 60), 9);
    EXPECT_EQ(px(10, 61), 8);
    EXPECT_EQ(px(10, 60), 9);
    // The flash's first frame on the hole, the locked sight jittered to (136, 99) with the shake.
    EXPECT_EQ(px(112, 102), S2_FLASH0);
    EXPECT_EQ(px(136, 99), S2_LOCKED);
    EXPECT_EQ(count(0, 0, 319, 199, S2_SIGHT, S2_SIGHT), 0);
    // The bands move with the shake, the lower words do not.
    EXPECT_EQ(px(1, 3), 9);
    EXPECT_EQ(px(1, 4), 11);
    EXPECT_EQ(px(1, 119), 9);
    EXPECT_EQ(px(1, 120), 11);
    EXPECT_EQ(px(1, 196), 11);
    EXPECT_EQ(px(81, 122), 47);
    EXPECT_EQ(px(80, 122), 11);
    EXPECT_EQ(px(16, 160), 47);
    EXPECT_EQ(px(15, 160), 11);

    run_to(164); // the flash's second frame
    EXPECT_GT(count(0, 0, 319, 199, S2_FLASH1, S2_FLASH1), 0);
    EXPECT_EQ(count(0, 0, 319, 199, S2_FLASH0, S2_FLASH0), 0);
    run_to(166); // still and without flash: the hole itself, keyed over the bar
    EXPECT_EQ(s->shake, 0);
    EXPECT_EQ(px(114, 101), S2_HOLE0 + 7);
    EXPECT_EQ(px(106, 93), 1);
    EXPECT_EQ(count(0, 0, 319, 199, S2_FLASH0, S2_FLASH1), 0);
}

// Frames on even elapsed ticks (every tick called) or on odd ones (after a stall to tick 5).
class Scene02Alignment : public Scene02, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene02Alignment, EachVolleyFiresFromTheFirstFrameAtOrAfterItsStartPlus1700) {
    const bool odd = GetParam();
    boot(MEDIA_ALL, false);
    start();
    std::vector<uint32_t> first(3, 0), shot_ms;
    int shots[3] = {0, 0, 0};
    uint32_t last_ms = 0;
    on_present = [&](uint32_t t) {
        const Scene02State* s = scene02_state();
        for (int r = 0; r < 3; r++) {
            if (s->shots[r] > shots[r] && shots[r] == 0) first[size_t(r)] = t;
            EXPECT_LE(s->shots[r], shots[r] + 1) << "one shot a frame at most";
            shots[r] = s->shots[r];
        }
        if (s->last_shot_ms != last_ms) {
            last_ms = s->last_shot_ms;
            shot_ms.push_back(last_ms);
            EXPECT_EQ(last_ms, t * 1000 / 70);
        }
    };
    if (odd) jump_to(5);
    run_to(DURATION - 1);
    if (odd) {
        EXPECT_EQ(first, (std::vector<uint32_t>{161, 449, 707}));
    } else {
        EXPECT_EQ(first, (std::vector<uint32_t>{162, 448, 708}));
    }
    const Scene02State* s = scene02_state();
    EXPECT_EQ(s->shots[0], 7);
    EXPECT_EQ(s->shots[1], 12);
    EXPECT_EQ(s->shots[2], 26);
    EXPECT_EQ(s->hole_count, 45);
    ASSERT_EQ(shot_ms.size(), 45u);
    const uint32_t gaps[3] = {120, 85, 55};
    for (size_t i = 1; i < shot_ms.size(); i++) {
        const int r = scene02_volley(shot_ms[i]);
        EXPECT_GE(shot_ms[i] - shot_ms[i - 1], gaps[r]) << i;
        EXPECT_LT(shot_ms[i], 13000u);
    }
    // Every hole lies within its volley's spread around the target.
    const int bounds[3][2] = {{30, 20}, {70, 46}, {110, 73}};
    int first_hole = 0;
    for (int r = 0; r < 3; r++) {
        for (int i = first_hole; i < first_hole + s->shots[r]; i++) {
            EXPECT_LE(std::abs(s->holes[i].x - scene02_target_x(r)), bounds[r][0]) << i;
            EXPECT_LE(std::abs(s->holes[i].y - 100), bounds[r][1]) << i;
            EXPECT_GE(s->holes[i].kind, 0);
            EXPECT_LE(s->holes[i].kind, 7);
        }
        first_hole += s->shots[r];
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Scene02Alignment, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Odd" : "Even"; });

TEST_F(Scene02, HolesStopAt64WhileShotsGoOn) {
    boot(MEDIA_ALL, false);
    start();
    run_to(700);
    Scene02State* s = scene02_state();
    ASSERT_EQ(s->hole_count, 19);
    for (int i = 19; i < 63; i++) s->holes[i] = {20 + i, 60, i % 8};
    s->hole_count = 63;
    run_to(708); // the first shot of volley 2 makes the 64th hole
    ASSERT_EQ(s->shots[2], 1);
    ASSERT_EQ(s->hole_count, 64);
    const Scene02Hole last = s->holes[63];
    EXPECT_EQ(s->last_hole_x, last.x);
    EXPECT_EQ(s->last_hole_y, last.y);
    run_to(712); // the next shot adds nothing, but counts, shakes and flashes at the last hole
    ASSERT_EQ(s->shots[2], 2);
    EXPECT_EQ(s->hole_count, 64);
    EXPECT_EQ(s->last_hole_x, last.x);
    EXPECT_EQ(s->last_hole_y, last.y);
    EXPECT_EQ(s->shake, 5);
    EXPECT_EQ(s->flash, 1);
    run_to(DURATION - 1);
    EXPECT_EQ(s->shots[2], 26);
    EXPECT_EQ(s->hole_count, 64);
}

TEST_F(Scene02, BarsCycleAndStaticGrowsInTheThirdVolley) {
    boot(MEDIA_ALL, false);
    start();
    auto bars_rotated_by = [](int k) {
        const Scene02State* s = scene02_state();
        for (int i = 0; i < 7; i++)
            for (int c = 0; c < 3; c++)
                if (s->palette[3 * (i + 1) + c] != BARS[(i + k) % 7][c]) return false;
        return true;
    };
    run_to(586); // 8371 ms: the counter of the second volley
    EXPECT_GT(text_on_frame(288, 44, "2/3"), 10);
    run_to(588); // 8400 ms: the third volley
    EXPECT_GT(text_on_frame(288, 44, "3/3"), 10);
    run_to(706); // 10085 ms
    EXPECT_TRUE(bars_rotated_by(0));
    EXPECT_EQ(count(0, 50, 319, 99, 12, 27), 0) << "no static yet";
    run_to(708);
    EXPECT_TRUE(bars_rotated_by(1));
    EXPECT_EQ(entry(1), std::vector<uint8_t>(BARS[1], BARS[1] + 3)) << "on the screen too";
    run_to(710); // only 2 ticks later: no rotation
    EXPECT_TRUE(bars_rotated_by(1));
    run_to(712);
    EXPECT_TRUE(bars_rotated_by(2));

    // Light static just before 11500 ms, heavy from there (rows clear of the bands).
    run_to(804); // 11485 ms: 20 * 230 pixels
    const int light = count(0, 50, 319, 99, 12, 27);
    run_to(806); // 11514 ms: 20000 pixels
    const int heavy = count(0, 50, 319, 99, 12, 27);
    EXPECT_GT(light, 0);
    EXPECT_LT(light, 320 * 50 / 10);
    EXPECT_GT(heavy, 320 * 50 / 5);
}

TEST_F(Scene02, From13000MsTheSightAndWordsAreGoneAndThePanelOpens) {
    boot(MEDIA_ALL, false);
    start();
    run_to(908); // 12971 ms
    EXPECT_GT(count(0, 3, 319, 27, 11, 11), 320 * 20);
    EXPECT_GT(count(0, 175, 319, 195, 11, 11), 320 * 15);
    EXPECT_GT(count(0, 0, 319, 199, S2_LOCKED, S2_LOCKED), 0);
    EXPECT_GT(count(0, 0, 319, 199, 32, 47), 0);
    EXPECT_GT(text_on_frame(288, 44, "3/3"), 10);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 248), 0) << "no panel before tick 910";
    run_to(910); // 13000 ms
    EXPECT_EQ(count(0, 0, 319, 199, S2_SIGHT, S2_LOCKED), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 32, 47), 0);
    // Colour 11 above and below the disc only came from the word bands.
    EXPECT_EQ(count(0, 3, 319, 27, 11, 11), 0);
    EXPECT_EQ(count(0, 175, 319, 195, 11, 11), 0);
    EXPECT_GT(count(0, 50, 319, 99, 12, 27), 320 * 50 / 5) << "static stays";
    EXPECT_GT(count(0, 0, 319, 199, S2_HOLE0, S2_HOLE0 + 7), 0) << "holes stay";
    // The panel at its time 0: a band of 87 / 9 = 9 rows in the middle of its place (rows
    // 105..191): rows 144..152, its shadow 3 pixels lower and to the right.
    EXPECT_EQ(px(8, 144), 241);
    EXPECT_EQ(px(100, 144), 241);
    EXPECT_EQ(px(100, 145), 240);
    EXPECT_EQ(px(311, 152), 241);
    EXPECT_EQ(px(314, 155), 248);
    EXPECT_NE(px(100, 143), 241);
    EXPECT_NE(px(100, 153), 241);
}

TEST_F(Scene02, ThePanelTypesTheReplyOverADimmedCard) {
    boot(MEDIA_ALL, false);
    start();
    run_to(930); // panel time 20: dim level 256 - 20 * 184 / 35 = 151
    EXPECT_EQ(entry(9), (std::vector<uint8_t>{9, 9, 10}));
    EXPECT_EQ(entry(240), (std::vector<uint8_t>{5, 7, 11}));
    run_to(1110); // panel time 200: 43 characters typed, lines of 28 and 33 characters
    // Six lines: height 6 * 10 + 27 = 87, at y = 200 - 87 - 8 = 105, x = 8, width 304.
    EXPECT_EQ(scene02_state()->panel.line_count, 6);
    EXPECT_EQ(scene02_state()->panel.total, 191);
    EXPECT_EQ(scene02_state()->panel.duration, 897);
    EXPECT_EQ(px(8, 105), 241);
    EXPECT_EQ(px(311, 191), 241);
    EXPECT_EQ(px(100, 190), 240);
    EXPECT_EQ(px(314, 194), 248);
    EXPECT_EQ(px(100, 106), 242);
    EXPECT_EQ(px(16, 112), 246);
    EXPECT_GT(count(16, 125, 16 + 8 * 28 - 1, 132, 244, 244), 0);
    EXPECT_GT(count(16, 135, 16 + 8 * 15 - 1, 142, 244, 244), 0);
    EXPECT_EQ(count(16, 145, 303, 152, 244, 244), 0);
    EXPECT_EQ(px(137, 135), 247); // the cursor after 15 characters of the second line
    EXPECT_EQ(px(142, 142), 247);
    EXPECT_EQ(entry(9), (std::vector<uint8_t>{4, 4, 5})); // level 72
    run_to(1772);                                         // the fade-out, halfway: master 128
    EXPECT_EQ(entry(9), (std::vector<uint8_t>{2, 2, 2}));
    EXPECT_EQ(entry(240), (std::vector<uint8_t>{2, 3, 5}));
}

// Without a locked tick timer every palette upload goes straight to the DAC at the next retrace;
// what the display shows at each retrace is noted.
int dac_brightest = 0, dac_retraces = 0;
void watch_dac(uint64_t) {
    uint8_t pixels[SCREEN_BYTES], dac[768];
    machine_snapshot(pixels, dac);
    dac_retraces++;
    for (int i = 0; i < 240 * 3; i++)
        if (dac[i] > dac_brightest) dac_brightest = dac[i];
}

TEST_F(Scene02, CyclingBarsNeverShowTheUndimmedPalette) {
    boot(MEDIA_ALL, false);
    // The display starts black: the DAC of a fresh machine holds its power-on colours, which the
    // palette's shadow does not know about.
    Palette black;
    std::memset(black, 1, sizeof black);
    palette_set(black);
    std::memset(black, 0, sizeof black);
    palette_set(black);
    start();
    run_to(1000); // under the panel, level 72: the brightest colour, 63, becomes 17
    dac_brightest = dac_retraces = 0;
    machine_set_retrace_observer(watch_dac);
    run_to(1040);
    machine_set_retrace_observer(nullptr);
    EXPECT_GT(dac_retraces, 0);
    EXPECT_LE(dac_brightest, 17);
}

// Every media file missing, with and without a sound card.
class Scene02Missing : public Scene02, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene02Missing, TheCardIsShotAtWithoutSheetFontOrSound) {
    boot(0, GetParam());
    start();
    const Scene02State* s = scene02_state();
    EXPECT_EQ(s->sheet_loaded, 0);
    EXPECT_EQ(s->font_loaded, 0);
    EXPECT_LT(s->burst, 0);
    int sheet_colours = 0, letters = 0;
    on_present = [&](uint32_t t) {
        if (t == 0) return;
        sheet_colours += count(0, 0, 319, 199, 160, 239);
        letters += count(0, 0, 319, 199, 32, 47);
        if (t == 100) {
            EXPECT_EQ(px(1, 10), 9) << "no word band";
            EXPECT_EQ(count(288, 45, 311, 51, 10, 10), 0) << "no volley counter";
            EXPECT_GT(text_on_frame(124, 133, "CANAL  13H"), 20);
            EXPECT_EQ(entry(200), (std::vector<uint8_t>{0, 0, 0}));
            EXPECT_EQ(entry(1), std::vector<uint8_t>(BARS[0], BARS[0] + 3));
        }
        // Without holes or word bands the label stays in sight: it changes with the third
        // volley.
        if (t == 586) {
            EXPECT_GT(text_on_frame(124, 133, "CANAL  13H"), 20);
        }
        if (t == 588) {
            EXPECT_GT(text_on_frame(124, 133, "CANAL  ???"), 20);
        }
        if (t == 162) { // the first shot still shakes by (-2, +1)
            EXPECT_EQ(px(18, 60), 8);
            EXPECT_EQ(px(10, 61), 8);
        }
        if (t == 1110) {
            EXPECT_EQ(px(8, 105), 241) << "the panel";
        }
    };
    run_to(DURATION - 1);
    EXPECT_EQ(sheet_colours, 0);
    EXPECT_EQ(letters, 0);
    EXPECT_EQ(s->shots[0] + s->shots[1] + s->shots[2], 45);
    finish();
    EXPECT_EQ(s->burst, -1);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene02Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene02, EachShotPlaysTheBurstAtItsVolleysVolume) {
    boot(MEDIA_ALL, true);
    start();
    const int burst = scene02_state()->burst;
    ASSERT_GE(burst, 0);
    auto playing = [&](int volume) {
        int n = 0;
        for (int v = 0; v < VOICE_COUNT; v++) {
            const Voice* voice = voice_state(v);
            if (voice->active && voice->slot == burst && voice->target == volume) n++;
        }
        return n;
    };
    run_to(160);
    EXPECT_EQ(playing(200), 0);
    run_to(162);
    EXPECT_EQ(playing(200), 1);
    run_to(448);
    EXPECT_EQ(playing(230), 1);
    run_to(708);
    EXPECT_EQ(playing(255), 1);
    finish();
    EXPECT_EQ(scene02_state()->burst, -1);
    EXPECT_EQ(sfx_info(burst, nullptr), SOUND_BAD_HANDLE) << "the sample is freed";
}

uint64_t frame_hash() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(back_buffer, SCREEN_BYTES);
    mix(palette_get_shadow(), 768);
    return h;
}

TEST_F(Scene02, TwoRunsGiveTheSameFrames) {
    boot(MEDIA_ALL, false);
    // MODE13_SCENE02_PNG=folder writes a few frames of the first run as PNG files.
    const char* png_dir = std::getenv("MODE13_SCENE02_PNG");
    const std::vector<uint32_t> shown = {100, 162, 330, 470, 760, 850, 1000, 1300, 1780};
    std::vector<uint64_t> runs[2];
    for (int run = 0; run < 2; run++) {
        on_present = [&](uint32_t t) {
            runs[run].push_back(frame_hash());
            if (run == 0 && png_dir) {
                for (uint32_t s : shown)
                    if (s == t) {
                        const fs::path file =
                            fs::path(png_dir) / ("scene02_" + std::to_string(t) + ".png");
                        EXPECT_TRUE(scene_media_write_png(file, back_buffer, palette_get_shadow()));
                    }
            }
        };
        start();
        finish();
        on_present = nullptr;
        const Scene02State* s = scene02_state();
        EXPECT_EQ(s->sheet.pixels, nullptr);
        EXPECT_EQ(s->font.pixels, nullptr);
        EXPECT_EQ(s->sheet_loaded, 0);
        EXPECT_EQ(s->font_loaded, 0);
        at = 0;
    }
    EXPECT_EQ(runs[0].size(), 1u + (DURATION - 1) / 2);
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace
