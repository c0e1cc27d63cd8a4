// scene09_test.cpp -- the fire: its intensity and cooling, the heat field's source row, rise,
// drift and cooling with the shared random state, the double-size drawing and its flip, the
// sparks, the outlined poem, the crackle, the panel's level floor, missing media, and the same
// frames on every run.
//
// Values were worked out by hand from the sine table (entry i = floor(256 sin(2 pi i / 1024) +
// 0.5)) and the xorshift step (s ^= s << 13, s ^= s >> 17, s ^= s << 5): from state 1 it gives
// 270369, 67634689, 2647435461, 307599695, 2398689233, 745495504; the other states used are
// named where they appear.
#include "scenes/scene09.h"

#include "gfx/font.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/scene01_png.h"
#include "support/scene_harness.h"
#include "support/wav_file.h"
#include "toolkit/effects.h"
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

constexpr uint32_t ORIGIN = 9000; // tick of the scene's setup
const uint32_t DURATION = scene09_timing.duration;
constexpr uint8_t SPARK0 = 180; // the test sheet's spark frame f is a small cross of colour 180 + f

void pal_entry(int i, uint8_t rgb[3]) {
    rgb[0] = uint8_t(i % 64), rgb[1] = uint8_t((3 * i) % 64), rgb[2] = uint8_t((7 * i) % 64);
}

void write_media(const fs::path& dir) {
    fs::create_directories(dir / "images");
    fs::create_directories(dir / "audios");
    std::vector<uint8_t> sheet(256 * 96, 0);
    for (int f = 0; f < 8; f++) {
        const int cx = 192 + 8 * f + 4, cy = 4;
        for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            sheet[size_t((cy + dy) * 256 + cx + dx)] = uint8_t(SPARK0 + f);
    }
    wav_file_write((dir / "images" / "mots.raw").string(), sheet);
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; i++) pal_entry(i, &pal[size_t(3 * i)]);
    wav_file_write((dir / "images" / "mots.pal").string(), pal);
    wav_file_write((dir / "audios" / "crepite.wav").string(), wav_file_square(22050));
    wav_file_write((dir / "audios" / "clic.wav").string(), wav_file_square(400));
    wav_file_write((dir / "audios" / "bip.wav").string(), wav_file_square(4000));
    wav_file_write((dir / "audios" / "bourdon.wav").string(), wav_file_square(22050));
}

class Scene09 : public SceneHarness {
protected:
    Scene09() : SceneHarness(scene09_entry, DURATION, ORIGIN) {}

    void boot(bool files, bool card) {
        SceneHarness::boot(
            [files](const fs::path& dir) {
                if (files) write_media(dir);
            },
            card);
    }
    static void clear_field() {
        std::memset(scene09_state()->heat, 0, sizeof scene09_state()->heat);
    }
    static int heat_total() {
        int n = 0;
        for (const auto& row : scene09_state()->heat)
            for (uint8_t v : row) n += v;
        return n;
    }
    // Every fire pixel of the frame (colours below 64) is its heat cell at double size, the rows
    // upside down when flipped; returns how many pixels were compared.
    static int fire_matches_field(bool flipped) {
        int n = 0, wrong = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                if (px(x, y) >= 64) continue;
                const int r = flipped ? 99 - y / 2 : y / 2;
                if (px(x, y) != scene09_state()->heat[r][x / 2]) wrong++;
                n++;
            }
        EXPECT_EQ(wrong, 0);
        return n;
    }
    // Every set pixel of the glyph of `code` at (x, y) is on the frame in one of two colours;
    // returns how many there are.
    static int glyph_on_frame(int x, int y, uint8_t code, uint8_t c0, uint8_t c1) {
        std::vector<uint8_t> frame(back_buffer, back_buffer + SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        font_draw_char(x, y, code, 255, &font_8x16);
        int n = 0, wrong = 0;
        for (int i = 0; i < SCREEN_BYTES; i++)
            if (back_buffer[i] == 255) {
                n++;
                if (frame[size_t(i)] != c0 && frame[size_t(i)] != c1) wrong++;
            }
        std::memcpy(back_buffer, frame.data(), SCREEN_BYTES);
        EXPECT_EQ(wrong, 0) << int(code) << " at " << x << ", " << y;
        return n;
    }
};

// The fire's rules alone, on the state of a scene set up without media.
class Scene09Fire : public Scene09 {
protected:
    void SetUp() override {
        boot(false, false);
        start();
    }
};

TEST_F(Scene09Fire, IntensityAndCoolingFollowTheTimeline) {
    struct {
        uint32_t ms;
        int32_t intensity, cooling;
    } cases[] = {{0, 0, 256},     {2999, 0, 256},  {3000, 0, 230},  {3019, 0, 230}, {3020, 1, 230},
                 {3040, 2, 229},  {4780, 89, 186}, {4800, 90, 185}, {9000, 90, 80}, {11400, 90, 20},
                 {11440, 90, 20}, {14499, 90, 20}, {14500, 0, 256}, {24000, 0, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(scene09_intensity(c.ms), c.intensity) << c.ms;
        EXPECT_EQ(scene09_cooling(c.ms), c.cooling) << c.ms;
    }
}

TEST_F(Scene09Fire, TheSourceRowIsDarkWithoutIntensityAndPeaksAt63And24) {
    Scene09State* s = scene09_state();
    std::memset(s->heat[100], 9, SCENE09_COLUMNS);
    rng_seed(12345);
    scene09_fire_step(0, 256, 150);
    for (int i = 0; i < SCENE09_COLUMNS; i++) ASSERT_EQ(s->heat[100][i], 0) << i;
    // The source row is made before the rise: row 99 rises from the dark row, and no random
    // number is drawn for a dark cell.
    for (int i = 0; i < SCENE09_COLUMNS; i++) ASSERT_EQ(s->heat[99][i], 0) << i;
    EXPECT_EQ(rng_state(), 12345u);

    // Tick 0: column 0 gives (0 + 0 + 160) * I / 256: 12 at I = 20, 56 at I = 90. Column 55:
    // sin(1265 -> 241) / 3 + sin(3355 -> 283) / 4 + 160 = 85 + 63 + 160 = 308: 308 * 20 / 256 = 24,
    // and 308 * 90 / 256 = 108, capped at 63.
    struct {
        int32_t intensity;
        int column;
        int value;
    } cases[] = {{20, 0, 12}, {90, 0, 56}, {20, 55, 24}, {90, 55, 63}};
    for (const auto& c : cases) {
        scene09_fire_step(c.intensity, 256, 0);
        EXPECT_EQ(s->heat[100][c.column], c.value) << c.intensity << " " << c.column;
    }
    // No column goes above (85 + 64 + 160) * I / 256 on any tick.
    for (uint32_t t = 0; t < 400; t += 7) {
        scene09_fire_step(20, 256, t);
        for (int i = 0; i < SCENE09_COLUMNS; i++) ASSERT_LE(s->heat[100][i], 24) << t << " " << i;
        scene09_fire_step(90, 256, t);
        for (int i = 0; i < SCENE09_COLUMNS; i++) ASSERT_LE(s->heat[100][i], 63) << t << " " << i;
    }
}

TEST_F(Scene09Fire, ACellRisesDriftsAndCoolsByItsDraw) {
    // One burning cell at row 1, column 10, with a stale 7 above it; K = 20. The one draw s:
    // column 10 + 1 - (s mod 4), cooled by s mod 2 and by 1 more when (s >> 8) mod 256 < 20.
    //   state 1  -> 270369:  mod 4 = 1, odd,  (s >> 8) mod 256 = 32: stays, cools by 1
    //   state 16 -> 4325937: mod 4 = 1, odd,  2:  stays, cools by 2
    //   state 2  -> 540738:  mod 4 = 2, even, 64: column 9, cools by 0
    //   state 32 -> 8651874: mod 4 = 2, even, 4:  column 9, cools by 1
    struct {
        uint32_t state;
        int heat;
        int column;
        int value;
    } cases[] = {{1, 5, 10, 4},  {16, 5, 10, 3}, {2, 5, 9, 5},  {32, 5, 9, 4},
                 {16, 1, 10, 0}, {1, 1, 10, 0},  {32, 1, 9, 0}, {2, 1, 9, 1}};
    Scene09State* s = scene09_state();
    for (const auto& c : cases) {
        clear_field();
        s->heat[1][10] = uint8_t(c.heat);
        s->heat[0][9] = s->heat[0][10] = 7;
        rng_seed(c.state);
        scene09_fire_step(0, 20, 0);
        EXPECT_EQ(s->heat[0][c.column], c.value) << c.state << " " << c.heat;
        // Moved to column 9, the cell leaves column 10 of row 0 unwritten: its 7 stays.
        EXPECT_EQ(s->heat[0][10], c.column == 9 ? 7 : c.value) << c.state << " " << c.heat;
        EXPECT_EQ(s->heat[1][10], 0) << "the row below was dark";
        EXPECT_EQ(heat_total(), c.value + (c.column == 9 ? 7 : 0));
    }
}

TEST_F(Scene09Fire, RowsRiseTopFirstOneRowAFrame) {
    // Cells at row 1, column 10 (heat 5) and row 2, column 20 (heat 9); K = 20. Row 0 is made
    // first, from row 1: the first draw 270369 (mod 4 = 1, odd, (s >> 8) mod 256 = 32) leaves
    // 4 in column 10. Then row 1 from row 2: 67634689 (mod 4 = 1, odd, 6 < 20) leaves 7 in
    // column 20. Each cell moves up by one row only.
    Scene09State* s = scene09_state();
    clear_field();
    s->heat[1][10] = 5;
    s->heat[2][20] = 9;
    rng_seed(1);
    scene09_fire_step(0, 20, 0);
    EXPECT_EQ(s->heat[0][10], 4);
    EXPECT_EQ(s->heat[1][20], 7);
    EXPECT_EQ(heat_total(), 11);
    EXPECT_EQ(rng_state(), 67634689u);
}

TEST_F(Scene09Fire, TheDriftWrapsRoundTheField) {
    // Cells at columns 0 (heat 5) and 158 (heat 9) of row 1; state 3 draws 811107 (mod 4 = 3:
    // column 0 - 2 -> 158, odd, (s >> 8) mod 256 = 96 >= 20: 5 - 1 = 4), then 201886211 (mod 4 =
    // 3: column 156, odd, 138: 9 - 1 = 8), which leaves column 158 with the first cell's heat.
    Scene09State* s = scene09_state();
    clear_field();
    s->heat[1][0] = 5;
    s->heat[1][158] = 9;
    rng_seed(3);
    scene09_fire_step(0, 20, 0);
    EXPECT_EQ(s->heat[0][158], 4);
    EXPECT_EQ(s->heat[0][156], 8);
    EXPECT_EQ(heat_total(), 12);
    EXPECT_EQ(rng_state(), 201886211u);

    // A cell at column 159 drifting by +1 lands in column 0: state 4 draws 1081476, mod 4 = 0.
    clear_field();
    s->heat[1][159] = 6;
    rng_seed(4);
    scene09_fire_step(0, 256, 0);
    EXPECT_EQ(s->heat[0][0], 5); // even, (1081476 >> 8) mod 256 = 128 < 256: cooled by 1
    EXPECT_EQ(heat_total(), 5);
}

TEST_F(Scene09Fire, TheFieldIsDrawnAtDoubleSizeAndFlipped) {
    Scene09State* s = scene09_state();
    clear_field();
    s->heat[0][0] = 1;
    s->heat[0][159] = 2;
    s->heat[99][0] = 3;
    s->heat[50][80] = 63;
    s->heat[100][5] = 40; // the source row is never shown
    scene09_fire_draw(0);
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(1, 1), 1);
    EXPECT_EQ(px(318, 0), 2);
    EXPECT_EQ(px(319, 1), 2);
    EXPECT_EQ(px(0, 198), 3);
    EXPECT_EQ(px(1, 199), 3);
    EXPECT_EQ(px(160, 100), 63);
    EXPECT_EQ(px(161, 101), 63);
    EXPECT_EQ(px(162, 100), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 1, 255), 16);
    scene09_fire_draw(1);
    EXPECT_EQ(px(0, 198), 1);
    EXPECT_EQ(px(1, 199), 1);
    EXPECT_EQ(px(319, 199), 2);
    EXPECT_EQ(px(0, 0), 3);
    EXPECT_EQ(px(1, 1), 3);
    EXPECT_EQ(px(160, 98), 63);
    EXPECT_EQ(px(161, 99), 63);
    EXPECT_EQ(count(0, 0, 319, 199, 1, 255), 16);
}

TEST_F(Scene09Fire, SparksAreBornMoveAndDie) {
    Scene09State* s = scene09_state();
    std::memset(s->sparks, 0, sizeof s->sparks);
    s->sparks[0].active = 1;
    rng_seed(1);
    scene09_sparks_spawn();
    // Slot 0 is taken: slots 1 and 2. x = (20 + 270369 mod 281 = 47) * 16 = 1072, vx = -24 +
    // 67634689 mod 49 = 14, vy = -(40 + 2647435461 mod 51) = -52; then x = (20 + 235) * 16,
    // vx = -24 + 24 = 0, vy = -(40 + 46).
    const Scene09Spark a = s->sparks[1], b = s->sparks[2];
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(a.x, 1072);
    EXPECT_EQ(a.y, 2720);
    EXPECT_EQ(a.vx, 14);
    EXPECT_EQ(a.vy, -52);
    EXPECT_EQ(a.age, 0);
    EXPECT_EQ(b.x, 4080);
    EXPECT_EQ(b.vx, 0);
    EXPECT_EQ(b.vy, -86);
    EXPECT_EQ(s->sparks[3].active, 0);

    // All slots full: nothing is drawn from the generator.
    for (auto& p : s->sparks) p.active = 1;
    const uint32_t before = rng_state();
    scene09_sparks_spawn();
    EXPECT_EQ(rng_state(), before);

    // One spark: moves, ages, falls back by its gravity; dies at age 32 or above the top.
    std::memset(s->sparks, 0, sizeof s->sparks);
    s->sparks[0] = {1, 1600, 1600, 16, -32, 3};
    scene09_sparks_step(0);
    EXPECT_EQ(s->sparks[0].x, 1616);
    EXPECT_EQ(s->sparks[0].y, 1568);
    EXPECT_EQ(s->sparks[0].vy, -30);
    EXPECT_EQ(s->sparks[0].age, 4);
    s->sparks[0] = {1, 1600, 1600, 0, 0, 30};
    scene09_sparks_step(0);
    EXPECT_EQ(s->sparks[0].active, 1);
    scene09_sparks_step(0);
    EXPECT_EQ(s->sparks[0].active, 0) << "age 32";
    s->sparks[0] = {1, 1600, 10, 0, -11, 0};
    scene09_sparks_step(0);
    EXPECT_EQ(s->sparks[0].active, 0) << "y < 0";
    s->sparks[0] = {1, 1600, 10, 0, -10, 0};
    scene09_sparks_step(0);
    EXPECT_EQ(s->sparks[0].active, 1) << "y = 0 stays";
}

// The sparks' frames on the frame, with the test sheet.
TEST_F(Scene09, SparksShowTheirFrameByAgeAndFlip) {
    boot(true, false);
    start();
    Scene09State* s = scene09_state();
    ASSERT_EQ(s->sheet_loaded, 1);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    std::memset(s->sparks, 0, sizeof s->sparks);
    // After the step: x = 1616 (101), y = 1568 (98), age 4: frame 1 with its centre on
    // (101, 98), or on row 199 - 98 = 101 when flipped.
    s->sparks[0] = {1, 1600, 1600, 16, -32, 3};
    scene09_sparks_step(0);
    EXPECT_EQ(px(101, 98), SPARK0 + 1);
    EXPECT_EQ(px(100, 98), SPARK0 + 1);
    EXPECT_EQ(px(101, 97), SPARK0 + 1);
    EXPECT_EQ(count(0, 0, 319, 199, 1, 255), 5);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    s->sparks[0] = {1, 1600, 1600, 16, -32, 30};
    scene09_sparks_step(1);
    EXPECT_EQ(px(101, 101), SPARK0 + 7);
    EXPECT_EQ(count(0, 0, 319, 199, 1, 255), 5);
}

TEST_F(Scene09, ThePoemAndTheReplyInDisplayCodes) {
    // Code page 850: 0x82 is e acute, 0x85 a grave.
    boot(false, false);
    start();
    const char* const lines[SCENE09_LINES] = {
        "Il y a comme une urgence.", "Une urgence \x85 atteindre le feu.",
        "Tout fluide se doit de parvenir", "au cr\x82pitement, \x85 l'\x82tincelle",
        "qui se d\x82verse et qui renverse."};
    for (int i = 0; i < SCENE09_LINES; i++)
        EXPECT_EQ(std::string(scene09_state()->lines[i]), lines[i]) << i;
    EXPECT_EQ(std::string(scene09_state()->panel.text),
              "Je ne comprends pas vraiment ce que vous voulez dire. Pouvez-vous reformuler votre "
              "question ou pr\x82"
              "ciser ce que vous voulez exprimer ?");
}

TEST_F(Scene09, SetupIsBlackThenThePaletteFollowsItsLayout) {
    boot(true, false);
    start();
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
    run_to(100); // levels 256 and 256
    struct {
        int index;
        std::vector<uint8_t> rgb;
    } cases[] = {{0, {0, 0, 0}},    {1, {1, 0, 0}},     {21, {34, 3, 0}},   {22, {36, 4, 0}},
                 {23, {37, 5, 0}},  {41, {63, 30, 0}},  {42, {63, 32, 0}},  {43, {63, 33, 0}},
                 {57, {63, 58, 8}}, {58, {63, 60, 20}}, {59, {63, 60, 27}}, {63, {63, 63, 56}},
                 {64, {0, 0, 0}},   {70, {63, 63, 60}}, {71, {0, 0, 0}},    {159, {0, 0, 0}},
                 {240, {5, 7, 11}}, {249, {63, 63, 63}}};
    for (const auto& c : cases) EXPECT_EQ(entry(c.index), c.rgb) << c.index;
    for (int i = 160; i < 240; i++) {
        uint8_t rgb[3];
        pal_entry(i, rgb);
        EXPECT_EQ(entry(i), std::vector<uint8_t>(rgb, rgb + 3)) << i;
    }
}

TEST_F(Scene09, BeforeTheFireOnlyTheOutlinedFirstLineShows) {
    boot(true, false);
    start();
    run_to(200); // 2857 ms: line 0 whole, "Il y a comme une urgence." (25 letters): m = 60
    EXPECT_EQ(heat_total(), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 1, 69), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 72, 255), 0);
    EXPECT_EQ(count(0, 0, 319, 80, 1, 255), 0);
    EXPECT_EQ(count(0, 112, 319, 199, 1, 255), 0);
    // White letters at (m, 90) over the outline passes at (m +- 1, 91), y 92 and y 93.
    const char* line = scene09_state()->lines[0];
    for (int i = 0; i < 25; i++) {
        const int x = 60 + 8 * i;
        glyph_on_frame(x, 90, uint8_t(line[i]), 70, 70);
        glyph_on_frame(x - 1, 91, uint8_t(line[i]), 70, 71);
        glyph_on_frame(x + 1, 91, uint8_t(line[i]), 70, 71);
        glyph_on_frame(x, 93, uint8_t(line[i]), 70, 71);
    }
    EXPECT_GT(glyph_on_frame(60, 90, 'I', 70, 70), 10);
    EXPECT_GT(count(0, 80, 319, 111, 71, 71), count(0, 80, 319, 111, 70, 70) / 2);
}

TEST_F(Scene09, EachLineTypesFromItsExactStartMillisecond) {
    // The frames at 3000, 6200 and 10400 ms (ticks 210, 434, 728) show the new line's first
    // letter alone, lifted 6 pixels: white at (m, 84); two ticks later typing time 2, lifted 4.
    // The lines have 31 letters each (the accented letters are one byte): m = 36.
    boot(true, false);
    start();
    struct {
        uint32_t tick;
        int line;
        int lift;
    } frames[] = {{210, 1, 6}, {212, 1, 4}, {434, 2, 6}, {436, 2, 4}, {728, 4, 6}, {730, 4, 4}};
    for (const auto& f : frames) {
        run_to(f.tick);
        const char* line = scene09_state()->lines[f.line];
        ASSERT_EQ(std::strlen(line), 31u);
        const int n = glyph_on_frame(36, 90 - f.lift, uint8_t(line[0]), 70, 70);
        EXPECT_GT(n, 0) << f.tick;
        EXPECT_EQ(count(0, 0, 319, 199, 70, 70), n) << f.tick;
        EXPECT_GT(glyph_on_frame(36, 93 - f.lift, uint8_t(line[0]), 70, 71), 0) << f.tick;
    }
}

TEST_F(Scene09, TheFireBurnsUprightThenHangsUpsideDown) {
    boot(true, false);
    start();
    run_to(210); // 3000 ms: the source lights, the rows above are still dark
    EXPECT_EQ(scene09_state()->heat[100][0], 0) << "I = 0 at 3000 ms";
    run_to(400); // 5714 ms: full intensity
    EXPECT_GT(heat_total(), 0);
    EXPECT_GT(fire_matches_field(false), 30000);
    EXPECT_GT(count(0, 190, 319, 199, 20, 63), 320 * 5) << "burning at the bottom edge";
    run_to(768); // 10971 ms
    EXPECT_GT(fire_matches_field(false), 30000);
    run_to(770); // 11000 ms
    EXPECT_GT(fire_matches_field(true), 30000);
    EXPECT_GT(count(0, 0, 319, 9, 20, 63), 320 * 5) << "burning at the top edge";
}

TEST_F(Scene09, SparksFlyFrom8000MsUntilTheSourceGoesOut) {
    boot(true, false);
    start();
    auto active = [] {
        int n = 0;
        for (const auto& p : scene09_state()->sparks) n += p.active;
        return n;
    };
    run_to(558); // 7971 ms
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(count(0, 0, 319, 199, SPARK0, SPARK0 + 7), 0);
    run_to(560); // 8000 ms: two born and stepped once
    EXPECT_EQ(active(), 2);
    for (int i = 0; i < 2; i++) {
        const Scene09Spark& p = scene09_state()->sparks[i];
        EXPECT_EQ(p.age, 1);
        EXPECT_EQ(p.y - p.vy + 2, 2720) << i;
        EXPECT_EQ((p.x - p.vx) % 16, 0) << i;
        EXPECT_GE(p.x - p.vx, 20 * 16) << i;
        EXPECT_LE(p.x - p.vx, 300 * 16) << i;
        EXPECT_GE(p.vy - 2, -90) << i;
        EXPECT_LE(p.vy - 2, -40) << i;
    }
    EXPECT_GT(count(0, 0, 319, 199, SPARK0, SPARK0), 0);
    // Two a frame, living 31 frames: every slot is taken before each step, in which up to two
    // reach age 32.
    for (uint32_t t = 700; t <= 720; t += 2) {
        run_to(t);
        EXPECT_GE(active(), SCENE09_SPARKS - 2) << t;
    }
    run_to(1012);
    EXPECT_GT(active(), 0);
    run_to(1015 + 64); // none born from 14500 ms, and none lives past 32 frames
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(count(0, 0, 319, 199, SPARK0, SPARK0 + 7), 0);
}

TEST_F(Scene09, TheFireDiesOutUnderThePanelWhichDimsNoLowerThan140) {
    boot(true, false);
    start();
    run_to(1014);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 248), 0);
    run_to(1016); // frames fall on even ticks: panel time 1
    EXPECT_GT(count(0, 0, 319, 199, 241, 241), 0);
    EXPECT_EQ(scene09_state()->panel.duration, 700); // (9996 * 70 + 500) / 1000
    run_to(1036); // panel time 21: level 256 - 21 * 184 / 35 = 146
    EXPECT_EQ(entry(63), (std::vector<uint8_t>{35, 35, 31}));
    run_to(1100); // panel time 85: 72, held at 140: (63, 63, 56) * 140 / 256
    EXPECT_EQ(entry(63), (std::vector<uint8_t>{34, 34, 30}));
    EXPECT_EQ(entry(244), (std::vector<uint8_t>{52, 54, 58}));
    EXPECT_EQ(scene09_scene_level(1015 + 35), 140);
    EXPECT_EQ(scene09_scene_level(1015 + 23), 140); // 256 - 23 * 184 / 35 = 136
    EXPECT_EQ(scene09_scene_level(1015 + 22), 141);
    EXPECT_EQ(scene09_scene_level(1014), 256);
    run_to(1016 + 200); // the field rises a row a frame: dark after 100 frames
    EXPECT_EQ(heat_total(), 0);
}

TEST_F(Scene09, TheMusicResumesOnTheFirstFrameOnly) {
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

TEST_F(Scene09, TheCrackleLoopsFadesInAndOut) {
    boot(true, true);
    start();
    const int crackle = scene09_state()->crackle;
    ASSERT_GE(crackle, 0);
    auto voice = [&]() -> const Voice* {
        for (int v = 0; v < VOICE_COUNT; v++)
            if (voice_state(v)->active && voice_state(v)->slot == crackle) return voice_state(v);
        return nullptr;
    };
    run_to(208);
    EXPECT_EQ(voice(), nullptr);
    run_to(210); // 3000 ms
    const Voice* v = voice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags, VOICE_LOOP | VOICE_KEEP);
    EXPECT_EQ(v->target, 150);
    EXPECT_GT(v->ramp_left, 0);
    run_to(1000);
    v = voice();
    ASSERT_NE(v, nullptr) << "still looping";
    EXPECT_EQ(v->target, 150);
    run_to(1016); // the first frame from 14500 ms
    v = voice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->target, 0);
    finish();
    EXPECT_EQ(scene09_state()->crackle, -1);
    EXPECT_EQ(sfx_info(crackle, nullptr), SOUND_BAD_HANDLE);
}

// Without sheet, palette file or sounds the fire and the sparks' motion are the same.
TEST_F(Scene09, WithoutMediaTheFireAndSparksRunTheSame) {
    std::vector<uint8_t> heat[2];
    std::vector<int32_t> sparks[2];
    for (int run = 0; run < 2; run++) {
        boot(run == 0, run == 1);
        start();
        EXPECT_EQ(scene09_state()->sheet_loaded, run == 0 ? 1 : 0);
        int sheet_colours = 0;
        on_present = [&](uint32_t) { sheet_colours += count(0, 0, 319, 199, 160, 239); };
        run_to(900);
        const Scene09State* s = scene09_state();
        heat[run].assign(&s->heat[0][0], &s->heat[0][0] + sizeof s->heat);
        for (const auto& p : s->sparks)
            sparks[run].insert(sparks[run].end(), {p.active, p.x, p.y, p.vx, p.vy, p.age});
        if (run == 1) {
            EXPECT_EQ(sheet_colours, 0);
            EXPECT_LT(s->crackle, 0);
        } else {
            EXPECT_GT(sheet_colours, 0);
        }
        if (run == 0) TearDown(); // the fixture's own TearDown closes the second run
    }
    EXPECT_EQ(heat[0], heat[1]);
    EXPECT_EQ(sparks[0], sparks[1]);
}

// The setup's black frame still shows the palette the screen had before, so its hash leaves the
// palette out.
TEST_F(Scene09, TwoRunsGiveTheSameFrames) {
    boot(true, false);
    expect_two_runs_alike(SetupFrame::Pixels, "scene09",
                          {150, 300, 600, 760, 800, 1000, 1100, 1300}, [] {
                              EXPECT_EQ(scene09_state()->sheet.pixels, nullptr);
                              EXPECT_EQ(scene09_state()->sheet_loaded, 0);
                              EXPECT_EQ(scene09_state()->crackle, -1);
                          });
}

} // namespace
