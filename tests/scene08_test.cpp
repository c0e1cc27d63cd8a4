// scene08_test.cpp -- the gagged face: its bands, mouth, squint, wobble and falling letters by
// their rules and on the frame, the twang sounds, the chat panel, missing media, and the same
// frames on every run.
//
// Expected pictures were worked out by hand from the shapes' nominal points and the sine table
// (entry i = floor(256 sin(2 pi i / 1024) + 0.5)); the values used are named where they appear.
#include "scenes/scene08.h"

#include "gfx/font.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/scene01_png.h"
#include "support/scene_harness.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ORIGIN = 7000; // tick of the scene's setup
const uint32_t DURATION = scene08_timing.duration;

class Scene08 : public SceneHarness {
protected:
    Scene08() : SceneHarness(scene08_entry, DURATION, ORIGIN) {}

    // files: the twang and the panel's sounds, or nothing.
    void boot(bool files, bool card) {
        SceneHarness::boot(
            [files](const fs::path& dir) {
                fs::create_directories(dir / "audios");
                if (!files) return;
                harness_write_wav(dir / "audios" / "elastiq.wav", 22050);
                harness_write_wav(dir / "audios" / "clic.wav", 400);
                harness_write_wav(dir / "audios" / "bip.wav", 4000);
                harness_write_wav(dir / "audios" / "bourdon.wav", 22050);
            },
            card);
    }
    // The pupil highlight: a colour 3 pixel with pupil (4) to its right and below.
    static bool highlight_at(int x, int y) {
        return px(x, y) == 3 && px(x + 1, y) == 4 && px(x, y + 1) == 4;
    }
};

// The rules alone, with the shared sine table built.
class Scene08Rules : public Scene08 {
protected:
    void SetUp() override {
        boot(false, false);
        scene_resources_acquire(1);
    }
};

TEST_F(Scene08Rules, BandsMouthSquintAndWobbleFollowTheTimeline) {
    struct {
        uint32_t ms;
        int bands;
        int32_t wobble, squint;
    } cases[] = {{0, 0, 0, 0},       {2099, 0, 0, 0},    {2100, 1, 0, 0},    {2700, 2, 0, 0},
                 {3299, 2, 0, 0},    {3300, 3, 0, 0},    {4300, 4, 0, 0},    {5099, 4, 0, 0},
                 {5100, 5, 0, 0},    {6900, 5, 0, 0},    {6990, 5, 0, 1},    {7799, 5, 0, 9},
                 {7800, 5, 0, 10},   {8900, 5, 0, 10},   {9059, 5, 0, 10},   {9060, 5, 1, 10},
                 {10819, 5, 11, 10}, {10820, 5, 12, 10}, {13800, 5, 12, 10}, {13801, 5, 11, 10},
                 {14899, 5, 1, 10},  {14901, 5, 0, 10},  {15000, 5, 0, 10},  {37000, 5, 0, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(scene08_bands_on(c.ms), c.bands) << c.ms;
        EXPECT_EQ(scene08_wobble_amplitude(c.ms), c.wobble) << c.ms;
        EXPECT_EQ(scene08_cross_shift(c.ms), c.squint) << c.ms;
    }
}

TEST_F(Scene08Rules, TheMouthClosesByFivePerBandAndStopsFlappingWithTheFifth) {
    // sin(40 * 302 = 12080 -> 816) = -245 < 0, sin(40 * 310 = 12400 -> 112) = 162 > 0.
    struct {
        int bands;
        uint32_t tick;
        int32_t opening;
    } cases[] = {{0, 302, 26}, {0, 310, 30}, {3, 302, 11}, {4, 302, 6},
                 {4, 310, 10}, {5, 302, 1},  {5, 310, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(scene08_mouth_opening(c.bands, c.tick), c.opening) << c.bands << " " << c.tick;
}

TEST_F(Scene08Rules, TheWobbleMovesAPointByItsOwnPlace) {
    // t = 700, w = 6: (116, 100): sin(7700 + 600 -> 108) = 157, cos(4900 + 580) = sin(5736 ->
    // 616) = -152: dx = 942 / 256 = 3, dy = -912 / 512 = -1 (towards zero).
    // (204, 100): sin(108) again: dx = 3; cos(4900 + 1020) = sin(6176 -> 32) = 50: dy = 0.
    struct {
        Point p;
        int32_t t, w;
        Point out;
    } cases[] = {{{116, 100}, 700, 6, {119, 99}},
                 {{204, 100}, 700, 6, {207, 100}},
                 {{116, 100}, 700, 0, {116, 100}},
                 {{-3000, 9000}, 123, 0, {-3000, 9000}}};
    for (const auto& c : cases) {
        const Point out = scene08_wobble(c.p, c.t, c.w);
        EXPECT_EQ(out.x, c.out.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(out.y, c.out.y) << c.p.x << "," << c.p.y;
    }
}

TEST_F(Scene08Rules, ABandTwangsFor900MsAndEndsOnItsStraightLine) {
    // Middle y on the straight line: (left y + right y) / 2 = (156 + 168) / 2 = 162 for band 0,
    // (163 + 160) / 2 = 161 for band 1, (150 + 170) / 2 = 160 for band 4.
    // 100 ms in: sin(300) = 247, 247 * 800 / 900 = 219, / 10 = 21.
    // 700 ms in: sin(2100 -> 52) = 80, 80 * 200 / 900 = 17, / 10 = 1.
    // 450 ms in: sin(1350 -> 326) = 233, 233 * 450 / 900 = 116, / 10 = 11.
    // 600 ms in: sin(1800 -> 776) = -256, -256 * 300 / 900 = -85, / 10 = -8.
    struct {
        int band;
        uint32_t ms;
        int32_t y;
    } cases[] = {{0, 0, 162},    {0, 2100, 162}, {0, 2200, 183}, {0, 2800, 163}, {0, 2550, 173},
                 {0, 2700, 154}, {0, 2999, 162}, {0, 3000, 162}, {1, 2800, 182}, {1, 3600, 161},
                 {4, 5200, 181}, {4, 6000, 160}, {4, 5099, 160}, {4, 9000, 160}};
    for (const auto& c : cases) {
        const Point m = scene08_band_middle(c.band, c.ms);
        EXPECT_EQ(m.x, 160);
        EXPECT_EQ(m.y, c.y) << c.band << " at " << c.ms;
    }
}

TEST_F(Scene08Rules, LettersOfTheLastLineFallAndLeaveAt200) {
    // "les mots sont perdus." has 21 letters: x0 = (320 - 168) / 2 = 76.
    // Letter 0 falls from 12300 ms: u = 1300 gives 12 + 1690000 / 9000 = 199, 1301 gives 200.
    // Letter 1 at 13600 ms: u = 1190, y = 12 + 1416100 / 9000 = 169, x = 84 + 1190 / 60 = 103.
    // Letter 2 at 13600 ms: u = 1080, y = 12 + 129, x = 92 - 18 = 74.
    struct {
        int letter;
        uint32_t ms;
        int shown;
        int32_t x, y;
    } cases[] = {{0, 11099, 0, 0, 0},   {0, 11100, 1, 76, 12},   {1, 11133, 0, 0, 0},
                 {1, 11134, 1, 84, 12}, {20, 11766, 0, 0, 0},    {20, 11767, 1, 236, 12},
                 {0, 12300, 1, 76, 12}, {0, 12360, 1, 75, 12},   {0, 13600, 1, 55, 199},
                 {0, 13601, 0, 0, 0},   {1, 13600, 1, 103, 169}, {2, 13600, 1, 74, 141},
                 {20, 20000, 0, 0, 0},  {21, 11900, 0, 0, 0},    {-1, 11900, 0, 0, 0}};
    for (const auto& c : cases) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(scene08_falling_letter(c.letter, 21, c.ms, &x, &y), c.shown)
            << c.letter << " at " << c.ms;
        if (c.shown) {
            EXPECT_EQ(x, c.x) << c.letter << " at " << c.ms;
            EXPECT_EQ(y, c.y) << c.letter << " at " << c.ms;
        }
    }
}

TEST_F(Scene08, ThePoemAndTheReplyInDisplayCodes) {
    // Code page 850: 0x82 is e acute, 0x85 a grave, 0x8A e grave.
    boot(false, false);
    start();
    const char* const lines[SCENE08_LINES] = {"Quand je mets des \x82"
                                              "lastiques",
                                              "dans ma bouche,",
                                              "il est clair qu'elle se bouche.",
                                              "Tu as beau loucher,",
                                              "te contorsionner,",
                                              "les mots sont perdus."};
    for (int i = 0; i < SCENE08_LINES; i++)
        EXPECT_EQ(std::string(scene08_state()->lines[i]), lines[i]) << i;
    const char* reply =
        "Il semble que vous parlez d'une situation personnelle, lorsque vous mettez des \x82"
        "lastiques dans votre bouche, il semble que votre capacit\x82 \x85 parler est affect\x82"
        "e. Il est important de prendre soin de sa sant\x82 et de ne pas mettre des objets dans sa "
        "bouche qui pourraient causer des dommages. Si vous avez des probl\x8Ames de parole ou de "
        "langage, il est recommand\x82 de consulter un professionnel de la sant\x82.";
    EXPECT_EQ(std::string(scene08_state()->panel.text), reply);
}

TEST_F(Scene08, SetupIsBlackThenThePaletteFollowsItsLayout) {
    boot(true, false);
    start();
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;

    run_to(100); // the body: levels 256 and 256
    const std::vector<std::vector<uint8_t>> colours = {
        {0, 0, 0},    {2, 10, 12},  {12, 6, 4},   {60, 60, 58}, {2, 2, 2},    {14, 30, 22},
        {44, 12, 14}, {58, 30, 30}, {10, 0, 2},   {56, 54, 48}, {58, 46, 26}, {60, 14, 16},
        {18, 30, 60}, {62, 62, 60}, {14, 26, 28}, {0, 0, 0},    {30, 18, 12}, {34, 22, 15},
        {38, 26, 18}, {42, 30, 22}, {47, 34, 25}, {51, 38, 29}, {55, 42, 32}, {60, 46, 36}};
    for (int i = 0; i < 24; i++) EXPECT_EQ(entry(i), colours[size_t(i)]) << i;
    for (int i : {24, 100, 239}) EXPECT_EQ(entry(i), (std::vector<uint8_t>{0, 0, 0})) << i;
    EXPECT_EQ(entry(249), (std::vector<uint8_t>{63, 63, 63}));
}

TEST_F(Scene08, TheTalkingFaceAtTick100) {
    boot(true, false);
    start();
    run_to(100); // 1428 ms: no band, W = 0, mouth 26 (sin(4000 -> 928) < 0), line 0 typing
    EXPECT_EQ(px(5, 190), 1);
    // The head's outline blob reaches x = 160 +- 102 on row 118 (half-open spans: 58..261), the
    // first skin blob 160 +- 100 (58..259 -> 60..259).
    EXPECT_EQ(px(57, 118), 1);
    EXPECT_EQ(px(58, 118), 2);
    EXPECT_EQ(px(59, 118), 2);
    EXPECT_EQ(px(60, 118), 17);
    EXPECT_EQ(px(259, 118), 17);
    EXPECT_EQ(px(261, 118), 2);
    EXPECT_EQ(px(262, 118), 1);
    EXPECT_EQ(px(160, 31), 1);  // above the outline blob's top point, 118 - 86 = 32
    EXPECT_EQ(px(145, 98), 22); // centre of the smallest, lightest blob
    // The eyes: rim 21, white 19, iris 9, pupil 5, highlight at (x - 2, y - 3).
    for (int x : {116, 204}) {
        EXPECT_EQ(px(x, 100), 4) << x;
        EXPECT_EQ(px(x + 7, 100), 5) << x;
        EXPECT_EQ(px(x + 15, 100), 3) << x;
        EXPECT_EQ(px(x + 20, 100), 2) << x;
        EXPECT_EQ(px(x, 79), 2) << x;
        EXPECT_TRUE(highlight_at(x - 2, 97)) << x;
    }
    // The nose from (160, 112) to (152, 138) to (164, 140).
    EXPECT_EQ(px(160, 112), 16);
    EXPECT_EQ(px(152, 138), 16);
    EXPECT_EQ(px(164, 140), 16);
    // The open mouth, h = 13: upper lip from U4 = (160, 147) down to 154, the teeth on rows
    // 152..155 show below it, the inside down to L4 - 8 = 175, the lower lip from 173 to 182
    // with its highlight on row L3.y - 3 = 180 from x = 146 to 174. Above and below it the
    // skin of the blobs (151, 106) radii (64, 51) (colour 20, down to row 157) and (157, 114)
    // radii (88, 73) (colour 18, down to row 187).
    EXPECT_EQ(px(160, 146), 20);
    EXPECT_EQ(px(160, 150), 6);
    EXPECT_EQ(px(160, 155), 9);
    EXPECT_EQ(px(160, 160), 8);
    EXPECT_EQ(px(160, 178), 6);
    EXPECT_EQ(px(146, 180), 7);
    EXPECT_EQ(px(174, 180), 7);
    EXPECT_EQ(px(160, 183), 18);
    // Line 0 typing, no line above it.
    EXPECT_GT(count(0, 0, 319, 30, 13, 13), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 14, 14), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 10, 12), 0) << "no band yet";
}

TEST_F(Scene08, TheFirstLetterDropsInFromItsStartAndThePreviousLineShowsAbove) {
    boot(true, false);
    start();
    // Tick 42 is exactly 600 ms: typing time 0, one letter lifted 6 pixels. Line 0 has 28 letters
    // (the e acute is one byte): x = (320 - 224) / 2 = 48.
    run_to(42);
    int n = glyph_on_frame(48, 6, 'Q', 13, &font_8x16);
    EXPECT_GT(n, 0);
    EXPECT_EQ(count(0, 0, 319, 199, 13, 13), n);
    // Tick 44, 628 ms: typing time (28 * 70 + 500) / 1000 = 2, still one letter, lifted 4.
    run_to(44);
    n = glyph_on_frame(48, 8, 'Q', 13, &font_8x16);
    EXPECT_EQ(count(0, 0, 319, 199, 13, 13), n);

    // The line before the current one at y = 2 in colour 14 with the 8 x 8 font, centred; none
    // above line 0 nor above line 3, which opens the second stanza. (A letter of the current line
    // dropping in may cover some of it.)
    struct {
        uint32_t tick;
        int above; // the line shown above, -1 for none
    } cases[] = {{130, -1}, {134, 0},  {272, 0}, {274, 1}, {482, 1},
                 {484, -1}, {622, -1}, {624, 3}, {776, 3}, {778, 4}};
    for (const auto& c : cases) {
        run_to(c.tick);
        const int shown = count(0, 0, 319, 199, 14, 14);
        if (c.above < 0) {
            EXPECT_EQ(shown, 0) << c.tick;
            continue;
        }
        const char* line = scene08_state()->lines[c.above];
        const int len = int(std::strlen(line));
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        for (int i = 0; i < len; i++)
            font_draw_char((320 - 8 * len) / 2 + 8 * i, 2, uint8_t(line[i]), 255, &font_8x8);
        int covered = 0, wrong = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) {
            const uint8_t f = frame[size_t(i)];
            if (back_buffer[i] == 255) {
                if (f == 14)
                    covered++;
                else if (f != 13)
                    wrong++;
            } else if (f == 14) {
                wrong++;
            }
        }
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        EXPECT_EQ(wrong, 0) << c.tick;
        EXPECT_GT(covered, 30) << c.tick;
        EXPECT_EQ(covered, shown) << c.tick;
    }
}

TEST_F(Scene08, TheMusicResumesOnTheFirstFrameOnly) {
    boot(true, true);
    ASSERT_TRUE(harness_write_module(media / "audios" / "musique.s3m"));
    ASSERT_EQ(music_load("audios\\musique.s3m"), 0); // loaded paused
    start();
    EXPECT_EQ(music_is_playing(), 0) << "not in the setup";
    run_to(2);
    EXPECT_EQ(music_is_playing(), 1);
    music_pause();
    run_to(200);
    EXPECT_EQ(music_is_playing(), 0) << "started once per run only";
}

TEST_F(Scene08, TheMouthIsOpenWithFourBandsAndShutWithFive) {
    boot(true, false);
    start();
    struct {
        uint32_t tick;
        int bands;
        bool open;
    } cases[] = {{310, 4, true}, {336, 4, true}, {358, 5, false}, {364, 5, false}, {600, 5, false}};
    for (const auto& c : cases) {
        run_to(c.tick);
        EXPECT_EQ(scene08_bands_on(c.tick * 1000 / 70), c.bands) << c.tick;
        const int inside = count(0, 0, 319, 199, 8, 9);
        if (c.open) {
            EXPECT_GT(inside, 0) << c.tick;
        } else {
            EXPECT_EQ(inside, 0) << c.tick;
            // Shut (h = 0): the upper lip starts at U4 = (160, 160) and the lower lip's top
            // L4 - 10 = 160 meets it; right above is the skin of the blob (154, 110) radii
            // (76, 62), colour 19, and the lower lip shows below the bands down to row 169.
            EXPECT_EQ(px(160, 159), 19) << c.tick;
            EXPECT_EQ(px(160, 169), 6) << c.tick;
            EXPECT_EQ(px(160, 170), 19) << c.tick;
        }
    }
}

TEST_F(Scene08, BandsSnapOnTwangAndSettle) {
    boot(true, false);
    start();
    run_to(196); // 2800 ms: band 0 700 ms and band 1 100 ms into their twang
    EXPECT_EQ(count(0, 0, 319, 199, 12, 12), 0) << "band 2 not yet";
    EXPECT_EQ(px(160, 163), 10);
    EXPECT_EQ(px(160, 164), 10);
    EXPECT_EQ(px(160, 182), 11);
    EXPECT_EQ(px(160, 183), 11);
    EXPECT_EQ(px(86, 156), 10); // the ends stay: (86, 156), (234, 168), (86, 163), (234, 160)
    EXPECT_EQ(px(234, 168), 10);
    EXPECT_EQ(px(86, 163), 11);
    EXPECT_EQ(px(234, 160), 11);

    run_to(364); // 5200 ms: band 3's twang ended on its line, band 4 100 ms in
    // At x = 160, in drawing order: band 0 on 162, 163; band 1 on 161, 162; band 2 on 161, 162;
    // band 3 on 160, 161; band 4 on 181, 182.
    EXPECT_EQ(px(160, 160), 10);
    EXPECT_EQ(px(160, 161), 10);
    EXPECT_EQ(px(160, 162), 12);
    EXPECT_EQ(px(160, 163), 10);
    EXPECT_EQ(px(160, 181), 11);
    EXPECT_EQ(px(160, 182), 11);
}

TEST_F(Scene08, EyesCrossThenTheFaceWrithesFrom8900Ms) {
    boot(true, false);
    start();
    run_to(480); // 6857 ms: still looking ahead
    EXPECT_TRUE(highlight_at(114, 97));
    EXPECT_TRUE(highlight_at(202, 97));
    // 8885 ms: pupils 10 towards the nose and 2 down; W = 0, so the head stays on its points.
    run_to(622);
    EXPECT_EQ(scene08_state()->wobble_w, 0);
    EXPECT_TRUE(highlight_at(124, 99));
    EXPECT_TRUE(highlight_at(192, 99));
    EXPECT_EQ(px(58, 118), 2);
    EXPECT_EQ(px(57, 118), 1);
    EXPECT_EQ(px(261, 118), 2);
    EXPECT_EQ(px(262, 118), 1);
    EXPECT_EQ(px(160, 112), 16);
    // 10000 ms: W = 6; the eye centres moved to (119, 99) and (207, 100).
    run_to(700);
    EXPECT_EQ(scene08_state()->wobble_w, 6);
    EXPECT_EQ(scene08_state()->wobble_t, 700);
    EXPECT_TRUE(highlight_at(127, 98));
    EXPECT_TRUE(highlight_at(195, 99));
    // The bands writhe with the face. Band 4, drawn last: its left end (86, 150) moves to
    // (89, 150) (sin(8600 -> 408) = 152: dx = 912 / 256 = 3; cos(5330) = sin(466) = 71: dy =
    // 426 / 512 = 0), its middle (160, 160) to (161, 158) (sin(8660 -> 468) = 68: dx = 1;
    // cos(5700) = sin(836) = -234: dy = -1404 / 512 = -2) and its right end (234, 170) to
    // (234, 172) (sin(8720 -> 528) = -25: dx = 0; cos(6070) = sin(182) = 230: dy = 2).
    for (Point p : {Point{89, 150}, Point{161, 158}, Point{234, 172}}) {
        EXPECT_EQ(px(p.x, p.y), 11) << p.x << "," << p.y;
        EXPECT_EQ(px(p.x, p.y + 1), 11) << p.x << "," << p.y;
    }
    EXPECT_NE(px(86, 150), 11);
}

TEST_F(Scene08, TheLastLineTypesThenFallsLetterByLetter) {
    boot(true, false);
    start();
    run_to(778); // 11114 ms: "l" only, standing; line 4 above it in colour 14
    const char* line = scene08_state()->lines[5];
    ASSERT_STREQ(line, "les mots sont perdus.");
    EXPECT_GT(glyph_on_frame(76, 12, 'l', 13, &font_8x16), 0);
    EXPECT_EQ(count(84, 0, 319, 30, 13, 13), 0);
    EXPECT_GT(count(0, 2, 319, 9, 14, 14), 0);
    run_to(952); // 13600 ms
    EXPECT_GT(glyph_on_frame(103, 169, 'e', 13, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(74, 141, 's', 13, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(236, 12, '.', 13, &font_8x16), 0); // u = -900: still standing
}

TEST_F(Scene08, ThePanelOpensAtTick1050OverADimmedFace) {
    boot(true, false);
    start();
    run_to(1048);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 248), 0);
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{2, 10, 12}));
    run_to(1050);
    EXPECT_GT(count(0, 0, 319, 199, 241, 241), 0);
    EXPECT_EQ(scene08_state()->panel.duration, 1544); // (22052 * 70 + 500) / 1000
    run_to(1070); // panel time 20: level 256 - 20 * 184 / 35 = 151
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{1, 5, 7}));
    run_to(1200);                                            // level 72 from panel time 35
    EXPECT_EQ(entry(22), (std::vector<uint8_t>{15, 11, 9})); // (55, 42, 32) * 72 / 256
    EXPECT_EQ(entry(244), (std::vector<uint8_t>{52, 54, 58}));
    EXPECT_EQ(scene08_state()->panel.y, 200 - scene08_state()->panel.height - 8);
}

TEST_F(Scene08, EachBandPlaysItsTwangOnce) {
    boot(true, true);
    start();
    const int twang = scene08_state()->twang;
    ASSERT_GE(twang, 0);
    int plays = 0;
    std::vector<uint32_t> ticks;
    int last_played[SCENE08_BANDS] = {};
    on_present = [&](uint32_t t) {
        const Scene08State* s = scene08_state();
        for (int j = 0; j < SCENE08_BANDS; j++) {
            if (s->band_played[j] && !last_played[j]) {
                ticks.push_back(t);
                plays++;
            }
            last_played[j] = s->band_played[j];
        }
    };
    run_to(146);
    EXPECT_EQ(plays, 0);
    run_to(148); // 2114 ms
    int voices = 0;
    for (int v = 0; v < VOICE_COUNT; v++) {
        const Voice* voice = voice_state(v);
        if (voice->active && voice->slot == twang && voice->target == 190 && voice->flags == 0)
            voices++;
    }
    EXPECT_EQ(voices, 1);
    run_to(DURATION - 1);
    // The first frames at or after 2100, 2700, 3300, 4300 and 5100 ms.
    EXPECT_EQ(ticks, (std::vector<uint32_t>{148, 190, 232, 302, 358}));
    finish();
    EXPECT_EQ(scene08_state()->twang, -1);
    EXPECT_EQ(sfx_info(twang, nullptr), SOUND_BAD_HANDLE);
}

class Scene08Missing : public Scene08, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene08Missing, WithoutTheTwangTheBandsStillSnapAndTwang) {
    boot(false, GetParam());
    start();
    EXPECT_LT(scene08_state()->twang, 0);
    run_to(196);
    EXPECT_EQ(px(160, 182), 11);
    EXPECT_EQ(px(160, 163), 10);
    run_to(DURATION - 1);
    for (int j = 0; j < SCENE08_BANDS; j++) EXPECT_EQ(scene08_state()->band_played[j], 1) << j;
    finish();
    EXPECT_EQ(scene08_state()->twang, -1);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene08Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

// The setup's black frame still shows the palette the screen had before (the last fade-out
// level of a previous run), so its hash leaves the palette out.
TEST_F(Scene08, TwoRunsGiveTheSameFrames) {
    boot(true, false);
    expect_two_runs_alike(SetupFrame::Pixels, "scene08",
                          {100, 196, 364, 560, 700, 860, 952, 1300, 2560},
                          [] { EXPECT_EQ(scene08_state()->twang, -1); });
}

} // namespace
