// scene01_test.cpp -- scene 1: the network its seed builds, the fade-in, the poem's typing times,
// the drops, the router picture and its lights, the panel, missing media, and that two runs of
// the scene draw the same frames.
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "scenes/scene01.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "support/s3m_writer.h"
#include "support/scene01_png.h"
#include "support/test_machine.h"
#include "support/wav_file.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"
#include "video/clock.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The router picture of the tests: every pixel of row y is 64 + y mod 128, so a screen row
// tells which picture row was copied there.
uint8_t picture_row_value(int y) {
    return uint8_t(64 + y % 128);
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Media {
    bool picture = false;
    bool burp = false;
    bool music = false;
};

class Scene01 : public ::testing::Test {
protected:
    fs::path media;
    bool sound_on = false;
    bool set_up = false;

    void boot(Media m, bool sound) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        media = fs::temp_directory_path() /
                ("mode13-scene01-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(media);
        fs::create_directories(media);
        if (m.picture) {
            std::vector<uint8_t> raw(SCREEN_BYTES), pal(768);
            for (int y = 0; y < SCREEN_H; y++)
                std::memset(raw.data() + y * SCREEN_W, picture_row_value(y), SCREEN_W);
            for (int i = 0; i < 256; i++) {
                pal[3 * i] = uint8_t(i % 64);
                pal[3 * i + 1] = uint8_t((i * 2) % 64);
                pal[3 * i + 2] = uint8_t(63 - i % 64);
            }
            write_file(media / "images" / "routeur.raw", raw);
            write_file(media / "images" / "routeur.pal", pal);
        }
        if (m.burp) write_file(media / "audios" / "rot.wav", wav_file_square(4000));
        if (m.music) {
            S3mWriterSong song;
            song.samples.push_back(s3m_constant_sample(20000, 200));
            S3mWriterEvent e;
            e.row = 0;
            e.channel = 0;
            e.note = s3m_note(4, 0);
            e.instrument = 1;
            song.patterns = {{e}};
            fs::create_directories(media / "audios");
            ASSERT_TRUE(s3m_write_file((media / "audios" / "musique.s3m").string(), song));
        }
        MachineConfig c = test_machine_config();
        c.card = sound ? MachineCard::Present : MachineCard::Absent;
        c.media_dir = media.string();
        machine_boot(c);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        sound_on = sound;
        if (sound) {
            ASSERT_EQ(sound_start(), 0);
        }
        clock_set_manual(1);
        clock_set(0);
    }
    void setup() {
        scene01_setup();
        set_up = true;
    }
    void TearDown() override {
        if (set_up) scene01_cleanup();
        music_unload();
        scene_resources_release();
        if (sound_on) sound_stop();
        clock_set_manual(0);
        video_free_back_buffer();
        machine_shutdown();
        fs::remove_all(media);
    }

    // The whole scene through its runner, one call a tick as the main loop makes them; `seen`
    // is called after each frame drawn, with its tick.
    void run_scene(const std::function<void(uint32_t)>& seen) {
        clock_set(0);
        scene01_entry(); // setup
        uint32_t frames = 0;
        for (uint32_t t = 1; t <= scene01_timing.duration; t++) {
            clock_set(t);
            scene01_entry();
            if (t < scene01_timing.duration && t % 2 == 0) {
                seen(t);
                frames++;
            }
        }
        EXPECT_EQ(frames, (scene01_timing.duration - 1) / 2);
        EXPECT_EQ(scene01_has_picture(), 0) << "cleanup frees the picture";
        EXPECT_EQ(scene01_burp_handle(), -1);
    }

    // One frame at tick t with the runner's phase and permille.
    void frame(uint32_t t) {
        uint32_t phase, permille;
        scene_phase(&scene01_timing, t, &phase, &permille);
        scene01_frame(t, phase, permille);
    }

    uint8_t px(int x, int y) const { return back_buffer[y * SCREEN_W + x]; }
    void expect_rgb(int entry, int r, int g, int b) const {
        const uint8_t* p = palette_get_shadow() + 3 * entry;
        EXPECT_EQ(p[0], r) << "entry " << entry;
        EXPECT_EQ(p[1], g) << "entry " << entry;
        EXPECT_EQ(p[2], b) << "entry " << entry;
    }
};

uint64_t frame_hash() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(back_buffer, SCREEN_BYTES);
    mix(palette_get_shadow(), 768);
    return h;
}

} // namespace

TEST_F(Scene01, SeedBuildsTwoRowsOfNodesAndTwentyFiveLinks) {
    boot({}, false);
    setup();
    ASSERT_EQ(scene01_link_count(), 25);
    const Scene01Link* links = scene01_links();
    const Scene01Node* nodes = scene01_nodes();
    for (int i = 0; i < SCENE01_NODES; i++) {
        EXPECT_NEAR(nodes[i].base_x, (i % 8) * 40 + 20, 12) << "node " << i;
        EXPECT_NEAR(nodes[i].base_y, (i / 8) * 50 + 102, 14) << "node " << i;
        EXPECT_GE(nodes[i].phase, 0);
        EXPECT_LE(nodes[i].phase, 1023);
    }
    // The first nineteen are nearest-neighbour links, made node by node and never twice.
    std::set<std::pair<int, int>> pairs;
    for (int k = 0; k < 19; k++) {
        if (k > 0) {
            EXPECT_GE(links[k].first, links[k - 1].first) << "link " << k;
        }
        const auto p = std::minmax(links[k].first, links[k].second);
        EXPECT_TRUE(pairs.insert(p).second) << "link " << k << " is a duplicate";
        // The second end is the nearest or the second nearest node of the first end.
        int nearer = 0;
        const int i = links[k].first;
        auto d2 = [&](int a) {
            const int dx = nodes[a].base_x - nodes[i].base_x,
                      dy = nodes[a].base_y - nodes[i].base_y;
            return dx * dx + dy * dy;
        };
        for (int n = 0; n < SCENE01_NODES; n++)
            if (n != i && d2(n) < d2(links[k].second)) nearer++;
        EXPECT_LE(nearer, 1) << "link " << k;
    }
    // Node 0 (26, 110) lies nearest to node 8 (19, 140): 949 against 2034 for node 1 (71, 107).
    EXPECT_EQ(links[0].first, 0);
    EXPECT_EQ(links[0].second, 8);
    EXPECT_EQ(links[1].first, 0);
    EXPECT_EQ(links[1].second, 1);
    // Six extra links, each from the upper row to the lower one.
    for (int k = 19; k < 25; k++) {
        EXPECT_GE(links[k].first, 0);
        EXPECT_LE(links[k].first, 7);
        EXPECT_GE(links[k].second, 8);
        EXPECT_LE(links[k].second, 15);
    }
    // Draws: 3 per node, 2 per extra link, nothing else.
    rng_seed(388816);
    for (int i = 0; i < 16 * 3 + 6 * 2; i++) rng_next();
    const uint32_t expected = rng_state();
    scene01_cleanup();
    setup();
    EXPECT_EQ(rng_state(), expected);
    EXPECT_EQ(scene01_link_count(), 25) << "a second setup builds the same network";
}

TEST_F(Scene01, BlackForOneSecondThenFadesIn) {
    struct Case {
        uint32_t tick, phase, permille;
        int level;
    };
    const Case cases[] = {
        {0, 0, 0, 0},        {69, 0, 492, 0},   {70, 0, 500, 0},     {71, 0, 507, 3},
        {139, 0, 992, 252},  {140, 1, 0, 256},  {1000, 1, 500, 256}, {1857, 2, 0, 256},
        {1892, 2, 500, 128}, {1926, 2, 985, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene01_master_level(c.tick, c.phase, c.permille), c.level) << "tick " << c.tick;

    // The frames themselves: all black at 69, entry 2 at 252/256 of (18, 30, 50) at 139.
    boot({}, false);
    setup();
    frame(69);
    for (int i = 0; i < 256; i++) expect_rgb(i, 0, 0, 0);
    frame(139);
    expect_rgb(2, 17, 29, 49);
    expect_rgb(249, 63 * 252 / 256, 63 * 252 / 256, 63 * 252 / 256);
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

TEST_F(Scene01, TheDisplayNeverShowsTheUndimmedPaletteWhileFadingIn) {
    boot({}, false);
    // The display starts black: the DAC of a fresh machine holds its power-on colours, which the
    // palette's shadow does not know about.
    Palette black;
    std::memset(black, 1, sizeof black);
    palette_set(black);
    std::memset(black, 0, sizeof black);
    palette_set(black);
    setup();
    dac_brightest = dac_retraces = 0;
    machine_set_retrace_observer(watch_dac);
    for (uint32_t t = 2; t < 70; t += 2) frame(t);
    machine_set_retrace_observer(nullptr);
    EXPECT_EQ(dac_brightest, 0) << "black for the first second";
    machine_set_retrace_observer(watch_dac);
    for (uint32_t t = 70; t <= 100; t += 2) frame(t);
    machine_set_retrace_observer(nullptr);
    // The brightest scene colour, 63, at master level 109 (1428 ms) is 26.
    EXPECT_GT(dac_retraces, 0);
    EXPECT_LE(dac_brightest, 26);
}

TEST_F(Scene01, TypingTimeOfAPoemLine) {
    // Tick 105 is exactly 1500 ms: the first letter of line 1 sits 6 pixels above its place.
    boot({}, false);
    setup();
    frame(105);
    std::vector<uint8_t> shown(back_buffer, back_buffer + SCREEN_BYTES);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    font_draw_char(10, 0, 'J', 48, &font_8x16);
    int letter = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            const bool ink = back_buffer[y * SCREEN_W + x] == 48;
            letter += ink;
            EXPECT_EQ(shown[y * SCREEN_W + x] == 48, ink) << x << "," << y;
        }
    EXPECT_GT(letter, 10);
}

TEST_F(Scene01, PoemLinesChangeColourWhenTheNextStarts) {
    boot({}, false);
    setup();
    auto has = [&](int y0, uint8_t c) {
        for (int y = y0 + 2; y < y0 + 10; y++) // the glyph bodies, clear of the lifted letters
            for (int x = 0; x < SCREEN_W; x++)
                if (px(x, y) == c) return true;
        return false;
    };
    frame(908); // 12971 ms: line 4 is still the current one
    EXPECT_TRUE(has(6 + 16 * 3, 48));
    EXPECT_TRUE(has(6 + 16 * 2, 49));
    frame(910); // 13000 ms: line 5 starts, line 4 becomes an earlier line
    EXPECT_TRUE(has(6 + 16 * 3, 49));
    EXPECT_FALSE(has(6 + 16 * 3, 48));
    frame(1200); // long after: line 5 stays the current line
    EXPECT_TRUE(has(6 + 16 * 4, 48));
}

TEST_F(Scene01, LinkLineColoursCountFromTheFirstEnd) {
    boot({}, false);
    // Worked by hand: error starts at 2 - 5 = -3.
    scene01_link_line(0, 0, 2, 5);
    const int expected[][2] = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(px(expected[k][0], expected[k][1]), 16 + k) << "pixel " << k;
    int drawn = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) drawn += px(x, y) != 0;
    EXPECT_EQ(drawn, 6);
    // A long horizontal line repeats the 16 colours; drawn backwards it counts from the right.
    scene01_link_line(300, 50, 260, 50);
    for (int k = 0; k <= 40; k++) EXPECT_EQ(px(300 - k, 50), 16 + k % 16) << "pixel " << k;
    // Clipped ends draw only what is on the screen.
    scene01_link_line(-5, 100, 5, 100);
    EXPECT_EQ(px(0, 100), 16 + 5);
    EXPECT_EQ(px(5, 100), 16 + 10);
}

TEST_F(Scene01, NetworkFrameDrawsLinksNodesAndRotatedPacketColours) {
    boot({}, false);
    setup();
    const Scene01Node* n = scene01_nodes();
    ASSERT_EQ(n[6].base_x, 268);
    ASSERT_EQ(n[6].base_y, 101);
    ASSERT_EQ(n[7].base_x, 291);
    ASSERT_EQ(n[7].base_y, 102);
    frame(140); // 2000 ms: full level, no wobble, one rotation since setup
    // Link (6, 7) from (268, 101) to (291, 102): the error 22 falls by one a step; the step at
    // error 11 also goes down a row, so pixels 0..11 lie on row 101 and 12..23 on row 102.
    for (int k = 5; k <= 18; k++) {
        const int y = k <= 11 ? 101 : 102;
        EXPECT_EQ(px(268 + k, y), 16 + k % 16) << "pixel " << k;
    }
    // Node 6: ring of radius 4, core, highlight.
    EXPECT_EQ(px(268, 101 - 4), 2);
    EXPECT_EQ(px(268, 101), 2);
    EXPECT_EQ(px(267, 100), 3);
    // One rotation down: the packet moved from 29..31 to 28..30, entry 31 took 16's colour.
    expect_rgb(27, 5, 8, 20);
    expect_rgb(28, 20, 50, 63);
    expect_rgb(29, 41, 56, 63);
    expect_rgb(30, 63, 63, 63);
    expect_rgb(31, 5, 8, 20);
    expect_rgb(1, 5, 8, 20);
    expect_rgb(3, 50, 58, 63);
    expect_rgb(48, 60, 60, 63);
    expect_rgb(40, 16 + 8 * 47 / 15, 8 * 30 / 15, 2 + 8 * 32 / 15);
    // From 4500 ms the rotation goes up: the packet moves back from 28..30 to 29..31.
    frame(316);
    expect_rgb(28, 5, 8, 20);
    expect_rgb(29, 20, 50, 63);
    expect_rgb(31, 63, 63, 63);
}

TEST_F(Scene01, HeartRisesTurnsGreenAndDrips) {
    boot({}, false);
    setup();
    // 12000 ms: the heart has risen to y 130 and is fully green; drops start 36 px below it.
    frame(840);
    const uint8_t* pal = scene01_palette();
    EXPECT_EQ(pal[3 * 32], 6);
    EXPECT_EQ(pal[3 * 32 + 1], 10);
    EXPECT_EQ(pal[3 * 47 + 1], 56);
    bool heart = false;
    for (int y = 90; y < 140; y++)
        for (int x = 120; x < 200; x++) heart |= px(x, y) >= 34 && px(x, y) <= 45;
    EXPECT_TRUE(heart);
    const Scene01Drop* d = scene01_drops();
    ASSERT_EQ(d[0].active, 1);
    EXPECT_EQ(d[0].y, 130 * 16 + 576 + 3) << "spawned, then fell once";
    EXPECT_EQ(scene01_next_drop_ms(), 12000u + 260);
    EXPECT_EQ(px(d[0].x, d[0].y / 16), 50);
    EXPECT_EQ(px(d[0].x, d[0].y / 16 - 3), 50);
}

TEST_F(Scene01, DropsAreFreedBelowTheScreenAndLimitedToTwelve) {
    boot({}, false);
    setup();
    Scene01Drop* d = scene01_drops();
    // y/16 reaches 205: still falling (off the screen); the next fall passes it: freed.
    d[0] = {1, 100, 205 * 16 + 12, 0};
    scene01_drops_step();
    EXPECT_EQ(d[0].active, 1);
    EXPECT_EQ(d[0].y, 205 * 16 + 15);
    d[1] = {1, 100, 196 * 16, 0};
    std::memset(back_buffer, 0, SCREEN_BYTES);
    scene01_drops_step();
    EXPECT_EQ(d[0].active, 0) << "y/16 = 206: freed";
    // d[1] is at 196 + 3/16: drawn, its top pixel at row 193.
    EXPECT_EQ(px(100, 196), 50);
    EXPECT_EQ(px(100, 193), 50);
    d[2] = {1, 60, 205 * 16 + 13, 0};
    std::memset(back_buffer, 0, SCREEN_BYTES);
    scene01_drops_step();
    EXPECT_EQ(d[2].active, 0) << "206 * 16 > 205: freed before drawing";
    for (int y = 190; y < 200; y++) EXPECT_EQ(px(60, y), 0);

    // All twelve in use: the spawn time passes (next time moves on) without a new drop.
    for (int i = 0; i < SCENE01_DROPS; i++) d[i] = {1, 10 + i, 1600, 5};
    const uint32_t before = rng_state();
    scene01_drops_spawn(11000, 130);
    EXPECT_EQ(scene01_next_drop_ms(), 11260u);
    EXPECT_EQ(rng_state(), before) << "no drop, no draw";
    for (int i = 0; i < SCENE01_DROPS; i++) EXPECT_EQ(d[i].y, 1600);
    // Before its time nothing happens; once a record is free the next spawn takes it.
    d[5].active = 0;
    scene01_drops_spawn(11259, 130);
    EXPECT_EQ(d[5].active, 0);
    scene01_drops_spawn(11260, 130);
    EXPECT_EQ(d[5].active, 1);
    EXPECT_EQ(d[5].y, 130 * 16 + 576);
    EXPECT_EQ(d[5].speed, 0);
    EXPECT_GE(d[5].x, 160 - 26);
    EXPECT_LE(d[5].x, 160 + 26);
    EXPECT_EQ(scene01_next_drop_ms(), 11520u);
}

TEST_F(Scene01, RouterSlidesUpSquashesAndBlinks) {
    boot({true, false}, false);
    setup();
    ASSERT_EQ(scene01_has_picture(), 1);
    const uint8_t* pal = scene01_palette();
    EXPECT_EQ(pal[3 * 100], 100 % 64) << "router colours 64..199 come from its palette";
    EXPECT_EQ(pal[3 * 63], 0);
    EXPECT_EQ(pal[3 * 200], 0);

    // 13100 ms: r0 = 200 - 100^2 * 200 / 640000 = 197, picture rows 0..2 on rows 197..199.
    frame(917);
    for (int y = 197; y < 200; y++) EXPECT_EQ(px(5, y), picture_row_value(y - 197)) << y;
    EXPECT_NE(px(5, 196), picture_row_value(0));
    // Lights, not flickering yet: n = 917 / 9 = 101; light j is on when (101 + 5j) mod 7 > 1.
    for (int j = 0; j < 8; j++) {
        const bool on = (101 + 5 * j) % 7 > 1;
        const int e = 192 + j;
        if (on) {
            EXPECT_EQ(pal[3 * e], e % 64) << j;
            EXPECT_EQ(pal[3 * e + 2], 63 - e % 64) << j;
        } else {
            EXPECT_EQ(pal[3 * e], 2) << j;
            EXPECT_EQ(pal[3 * e + 1], 6) << j;
            EXPECT_EQ(pal[3 * e + 2], 3) << j;
        }
    }
    // 13800 ms: the picture is in place, row for row, below the poem.
    frame(966);
    for (int y = 90; y < 200; y++) EXPECT_EQ(px(317, y), picture_row_value(y)) << y;
    // 14000 ms: u = 100, g = 256 + ((247 * 800) / 900) / 6 = 292; row y shows picture row
    // (-38400 + 256 y) / 292 + 150: row 199 shows 192, row 150 shows 150, row 100 shows 107.
    frame(980);
    EXPECT_EQ(px(317, 199), picture_row_value(192));
    EXPECT_EQ(px(317, 150), picture_row_value(150));
    EXPECT_EQ(px(317, 100), picture_row_value(107));
    // 15000 ms: the network is gone, the picture is still again.
    frame(1050);
    for (int y = 90; y < 200; y++) EXPECT_EQ(px(2, y), picture_row_value(y)) << y;
}

TEST_F(Scene01, LightsFlickerAtRandomAfterTheBurp) {
    boot({true, false}, false);
    setup();
    frame(974); // 13914 ms: burp played, flickering until 14800
    const uint32_t after = rng_state();
    frame(976);
    // Each flickering frame draws one number per light.
    rng_seed(after);
    uint32_t draws[8];
    for (uint32_t& v : draws) v = rng_next();
    const uint8_t* pal = scene01_palette();
    for (int j = 0; j < 8; j++) {
        const int e = 192 + j;
        if (draws[j] & 1)
            EXPECT_EQ(pal[3 * e], e % 64) << j;
        else
            EXPECT_EQ(pal[3 * e], 2) << j;
    }
}

TEST_F(Scene01, PanelAnswersWithTheReplyAndDimsTheScene) {
    boot({true, false}, false);
    setup();
    // The reply wraps into 4 lines (31, 35, 36 and 7 characters): height 4 * 10 + 27 = 67,
    // y = 200 - 67 - 8 = 125, x 8..311.
    frame(1294);
    EXPECT_NE(px(8, 125), 241) << "no panel before tick 1295";
    frame(1296 + 40);
    EXPECT_EQ(px(8, 125), 241);
    EXPECT_EQ(px(311, 191), 241);
    EXPECT_EQ(px(100, 126), 242); // header band
    EXPECT_EQ(px(314, 194), 248); // shadow
    EXPECT_EQ(px(5, 150), picture_row_value(150)) << "beside the panel the picture stays";
    EXPECT_EQ(px(100, 196), picture_row_value(196)) << "below the panel the picture stays";
    // Scene colours at level 72, interface colours at full level.
    const uint8_t* pal = scene01_palette();
    EXPECT_EQ(palette_get_shadow()[3 * 100], (pal[3 * 100] * (72 * 256)) >> 16);
    expect_rgb(249, 63, 63, 63);
}

TEST_F(Scene01, EveryMediaFileMissingWithoutSound) {
    boot({}, false);
    std::vector<uint32_t> black_rows_checked;
    run_scene([&](uint32_t t) {
        if (t == 960 || t == 1100) {
            // A black rectangle has slid up over the network: below the poem, all colour 0.
            for (int y = 6 + 16 * 4 + 16; y < SCREEN_H; y++)
                for (int x = 0; x < SCREEN_W; x++)
                    ASSERT_EQ(px(x, y), 0) << t << ": " << x << "," << y;
            // The picture's colours stay black; only the lights' own "off" colour is set, on
            // entries no pixel shows.
            for (int e = 64; e < 192; e++) expect_rgb(e, 0, 0, 0);
            black_rows_checked.push_back(t);
        }
        if (t == 1400) {
            EXPECT_EQ(px(8, 125), 241) << "the panel still opens";
        }
    });
    EXPECT_EQ(black_rows_checked.size(), 2u);
}

TEST_F(Scene01, WithoutAPictureBufferOnlyThePoemAndThePanelRemain) {
    boot({true, true}, true);
    setup();
    scene01_forget_picture();
    frame(966); // 13800 ms: the network is still there, no router over it
    bool network = false;
    for (int i = 0; i < SCREEN_BYTES; i++) network |= back_buffer[i] == 2;
    EXPECT_TRUE(network);
    frame(980); // 14000 ms: the network is gone and nothing takes its place
    for (int y = 6 + 16 * 4 + 16; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) ASSERT_EQ(px(x, y), 0) << x << "," << y;
    bool poem = false;
    for (int i = 0; i < 86 * SCREEN_W; i++) poem |= back_buffer[i] == 48;
    EXPECT_TRUE(poem);
    EXPECT_EQ(sfx_is_playing(scene01_burp_handle()), 0) << "the burp goes with the picture";
    frame(1400);
    EXPECT_EQ(px(8, 125), 241);
}

TEST_F(Scene01, BurpPlaysOnceWithSound) {
    boot({true, true}, true);
    setup();
    ASSERT_GE(scene01_burp_handle(), 0);
    frame(972); // 13885 ms
    EXPECT_EQ(sfx_is_playing(scene01_burp_handle()), 0);
    frame(974); // 13914 ms
    EXPECT_EQ(sfx_is_playing(scene01_burp_handle()), 1);
    sfx_stop(scene01_burp_handle());
    frame(976);
    EXPECT_EQ(sfx_is_playing(scene01_burp_handle()), 0) << "played once only";
    scene01_cleanup();
    set_up = false;
    EXPECT_EQ(scene01_burp_handle(), -1);
    EXPECT_EQ(scene01_has_picture(), 0);
}

TEST_F(Scene01, MusicStaysSilentForASecondThenStartsOnce) {
    boot({false, false, true}, true);
    setup();
    EXPECT_EQ(music_is_playing(), 0) << "loaded paused";
    frame(69);
    EXPECT_EQ(music_is_playing(), 0);
    frame(70); // 1000 ms
    EXPECT_EQ(music_is_playing(), 1);
    music_pause();
    frame(72);
    EXPECT_EQ(music_is_playing(), 0) << "started once per run only";
    // A second run of the scene starts it again.
    scene01_cleanup();
    setup();
    frame(70);
    EXPECT_EQ(music_is_playing(), 1);
    // The panel pauses it 35 ticks after it opens.
    frame(1295 + 34);
    EXPECT_EQ(music_is_playing(), 1);
    frame(1295 + 36);
    EXPECT_EQ(music_is_playing(), 0);
}

TEST_F(Scene01, TwoRunsDrawTheSameFrames) {
    boot({true, true}, true);
    std::vector<uint64_t> first, second;
    const char* png_dir = std::getenv("MODE13_SCENE01_PNG");
    run_scene([&](uint32_t t) {
        first.push_back(frame_hash());
        if (png_dir)
            for (uint32_t k : {140u, 400u, 700u, 840u, 930u, 980u, 1400u, 1800u})
                if (t == k)
                    scene_png_write(std::string(png_dir) + "/scene01_" + std::to_string(t) +
                                    ".png");
    });
    run_scene([&](uint32_t) { second.push_back(frame_hash()); });
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++)
        ASSERT_EQ(first[i], second[i]) << "frame " << i << " (tick " << 2 * (i + 1) << ")";
    EXPECT_NE(first[100], first[500]) << "the frames do change";
}
