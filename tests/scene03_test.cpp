// scene03_test.cpp -- the overflowing text box: the box's filling, the spilled letters' draws,
// flight, bounces, landing and slumping, the heat of the colours, the shaking box, the lines, the
// ticking clock, the chat panel, missing media, and the same frames on every run.
#include "scenes/scene03.h"

#include "gfx/font.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/scene_harness.h"
#include "support/scene_media.h"
#include "toolkit/chat.h"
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

constexpr uint32_t ORIGIN = 7000; // tick of the scene's setup
const uint32_t DURATION = scene03_timing.duration;

// Palettes A (cold) and B (hot), entries 1..7.
constexpr uint8_t COLD[8][3] = {{0, 0, 0},    {0, 2, 6},    {40, 50, 63}, {24, 36, 52},
                                {34, 46, 60}, {14, 20, 32}, {60, 60, 63}, {22, 26, 36}};
constexpr uint8_t HOT[8][3] = {{0, 0, 0},    {14, 0, 0}, {63, 50, 40}, {63, 30, 20},
                               {63, 48, 30}, {40, 8, 4}, {63, 63, 56}, {36, 18, 14}};

class Scene03 : public SceneHarness {
protected:
    Scene03() : SceneHarness(scene03_entry, DURATION, ORIGIN, HarnessEnd::Jump) {}

    void boot(bool files, bool card) {
        SceneHarness::boot(
            [files](const fs::path& dir) {
                if (!files) return;
                harness_write_wav(dir / "audios" / "tictac.wav", 11025);
                harness_write_wav(dir / "audios" / "clic.wav", 400);
                harness_write_wav(dir / "audios" / "bip.wav", 4000);
                harness_write_wav(dir / "audios" / "bourdon.wav", 22050);
            },
            card);
    }
    static std::vector<uint8_t> rgb(const uint8_t c[3]) { return {c[0], c[1], c[2]}; }
};

// "Débordé. " in display codes: 0x82 is e acute.
const uint8_t FILL[9] = {'D', 0x82, 'b', 'o', 'r', 'd', 0x82, '.', ' '};

TEST_F(Scene03, TheBoxFillsAlongAParabola) {
    struct {
        uint32_t ms;
        int32_t cells;
    } cases[] = {{0, 0},     {799, 0},    {800, 1},    {1000, 1},    {1740, 11},
                 {3000, 55}, {5499, 250}, {5500, 250}, {13000, 250}, {38041, 250}};
    for (const auto& c : cases) EXPECT_EQ(scene03_fill_count(c.ms), c.cells) << c.ms;
}

TEST_F(Scene03, ColumnOfALetterRoundsTowardsZeroAndStaysOnTheScreen) {
    struct {
        int32_t x;
        int column;
    } cases[] = {{0, 0},     {60, 0},  {64, 1},  {943, 7},  {944, 7},   {960, 8},    {4991, 39},
                 {4992, 39}, {-64, 0}, {-79, 0}, {-200, 0}, {-1000, 0}, {100000, 39}};
    // 944 / 16 = 59, (59 + 4) / 8 = 7; -200 / 16 = -12, (-12 + 4) / 8 = -1: column 0.
    for (const auto& c : cases) EXPECT_EQ(scene03_column(c.x), c.column) << c.x;
}

TEST_F(Scene03, SetupResetsTheStateAndStartsBlack) {
    boot(true, false);
    start();
    const Scene03State* s = scene03_state();
    EXPECT_EQ(s->fill_length, 9);
    EXPECT_EQ(0, std::memcmp(s->fill, FILL, 9));
    EXPECT_EQ(std::string(s->lines[3]), "Je suis au bord du d\x82"
                                        "bordement.");
    EXPECT_EQ(s->next_letter, 0);
    EXPECT_EQ(s->volume_step, -1);
    for (const Scene03Letter& l : s->letters) EXPECT_EQ(l.active, 0);
    for (int k = 0; k < SCENE03_COLUMNS; k++) {
        EXPECT_EQ(s->heights[k], 0);
        for (int n = 0; n < SCENE03_COLUMN_CELLS; n++) EXPECT_EQ(s->pile[k][n], ' ');
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rgb(s->cold + 3 * i), rgb(COLD[i])) << i;
        EXPECT_EQ(rgb(s->hot + 3 * i), rgb(HOT[i])) << i;
    }
    for (int i = 8; i < 256; i++) EXPECT_EQ(rgb(s->hot + 3 * i), (std::vector<uint8_t>{0, 0, 0}));
    for (int i = 0; i < SCREEN_BYTES; i++) ASSERT_EQ(back_buffer[i], 0) << i;
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;
}

TEST_F(Scene03, SpillingDrawsColumnThenSpeedsFromTheBoxsBottomRow) {
    boot(false, false);
    start();
    Scene03State* s = scene03_state();
    s->letters[0].active = 1; // the first free slot is the second
    rng_seed(4242);
    scene03_spill();
    scene03_spill();
    rng_seed(4242);
    for (int i = 1; i <= 2; i++) {
        const int32_t k = rng_range(0, 24);
        const int32_t vx = rng_range(-14, 14) + 3 * (k - 12);
        const int32_t vy = rng_range(-30, 4);
        const Scene03Letter& l = s->letters[i];
        EXPECT_EQ(l.active, 1);
        EXPECT_EQ(l.x, 16 * (60 + 8 * k));
        EXPECT_EQ(l.y, 16 * 128);
        EXPECT_EQ(l.vx, vx);
        EXPECT_EQ(l.vy, vy);
        EXPECT_EQ(l.code, FILL[i - 1]);
    }
    EXPECT_EQ(s->next_letter, 2);
    EXPECT_EQ(s->letters[3].active, 0);

    // All slots in flight: no draw, no letter, the fill text does not advance.
    for (Scene03Letter& l : s->letters) l.active = 1;
    const uint32_t before = rng_state();
    scene03_spill();
    EXPECT_EQ(rng_state(), before);
    EXPECT_EQ(s->next_letter, 2);
    for (Scene03Letter& l : s->letters) l.active = 0;
}

TEST_F(Scene03, LettersFallAndBounceOffBothSides) {
    boot(false, false);
    start();
    Scene03State* s = scene03_state();
    struct {
        int32_t x, vx, next_x, next_vx;
    } cases[] = {
        {4982, 10, 4972, -10}, // reaches 4992 exactly: bounces
        {4981, 10, 4991, 10},  // stays inside
        {5, -10, 15, 10},      // below 0
        {10, -10, 0, -10},     // 0 is inside
        {100, 0, 100, 0},
    };
    for (const auto& c : cases) {
        Scene03Letter& l = s->letters[0];
        l = {1, c.x, 1600, c.vx, -20, 'x'};
        scene03_move_letters();
        EXPECT_EQ(l.x, c.next_x) << c.x;
        EXPECT_EQ(l.vx, c.next_vx) << c.x;
        EXPECT_EQ(l.vy, -15) << c.x;
        EXPECT_EQ(l.y, 1585) << c.x;
        EXPECT_EQ(l.active, 1);
        l.active = 0;
    }
}

TEST_F(Scene03, ALandingLetterSlumpsOnceAndPrefersTheLeft) {
    boot(false, false);
    start();
    Scene03State* s = scene03_state();
    struct Case {
        int left, centre, right; // heights of columns 9, 10, 11 before
        int after[3];
    } cases[] = {
        {2, 5, 0, {3, 5, 0}},   // both sides lower by more than two: left, and only one step
        {5, 5, 0, {5, 5, 1}},   // left not low enough: right
        {4, 5, 4, {4, 6, 4}},   // 4 + 2 < 6 fails on both sides: stays
        {3, 5, 25, {4, 5, 25}}, // left
        {0, 25, 0, {0, 25, 0}}, // a full column swallows the letter
    };
    for (const Case& c : cases) {
        std::memset(s->heights, 0, sizeof s->heights);
        std::memset(s->pile, ' ', sizeof s->pile);
        const int before[3] = {c.left, c.centre, c.right};
        for (int j = 0; j < 3; j++) {
            s->heights[9 + j] = before[j];
            for (int n = 0; n < before[j]; n++) s->pile[9 + j][n] = uint8_t('a' + j);
        }
        // Column 10 (pixels 76..83); the letter reaches the row above the column's top.
        const int32_t top = 200 - 8 * (c.centre + 1);
        Scene03Letter& l = s->letters[7];
        l = {1, 80 * 16, top * 16 - 5, 0, 0, 'Z'};
        scene03_move_letters();
        EXPECT_EQ(l.active, 0);
        for (int j = 0; j < 3; j++) EXPECT_EQ(s->heights[9 + j], c.after[j]) << c.left << c.centre;
        for (int j = 0; j < 3; j++) {
            if (c.after[j] > before[j]) {
                EXPECT_EQ(s->pile[9 + j][c.after[j] - 1], 'Z');
            }
        }
        if (c.after[1] == c.centre) {
            EXPECT_NE(s->pile[10][c.centre < 25 ? c.centre : 24], 'Z');
        }
        // One pixel above the column's new landing row it is still flying.
        const int32_t row = 200 - 8 * (s->heights[10] + 1);
        l = {1, 80 * 16, (row - 1) * 16 - 5, 0, 0, 'Y'};
        scene03_move_letters();
        EXPECT_EQ(l.active, 1);
        l.active = 0;
    }
    std::memset(s->heights, 0, sizeof s->heights);
    // Column 0 has no left neighbour.
    s->heights[0] = 4;
    s->heights[1] = 0;
    Scene03Letter& l = s->letters[0];
    l = {1, 0, (200 - 40) * 16 - 5, 0, 0, 'Q'};
    scene03_move_letters();
    EXPECT_EQ(s->heights[0], 4);
    EXPECT_EQ(s->heights[1], 1);
    std::memset(s->heights, 0, sizeof s->heights);
}

TEST_F(Scene03, HeatAddsTheBoxsFillingAndTheHighestColumn) {
    boot(false, false);
    start();
    Scene03State* s = scene03_state();
    struct {
        uint32_t ms;
        int height;
        int32_t heat;
    } cases[] = {{0, 0, 0},      {1428, 0, 2},   {3000, 0, 28},  {5500, 0, 128},
                 {5500, 7, 240}, {5500, 8, 256}, {800, 25, 256}, {0, 3, 48}};
    for (const auto& c : cases) {
        s->heights[17] = c.height;
        EXPECT_EQ(scene03_heat(c.ms), c.heat) << c.ms << " " << c.height;
    }
    s->heights[17] = 0;
}

TEST_F(Scene03, HeatAtItsCapShowsPaletteB) {
    boot(false, false);
    start();
    run_to(384);
    Scene03State* s = scene03_state();
    s->heights[20] = 8;
    for (int n = 0; n < 8; n++) s->pile[20][n] = 'X';
    run_to(386); // 5514 ms: the box is full, 128 + 16 * 8 = 256
    for (int i = 1; i < 8; i++) EXPECT_EQ(entry(i), rgb(HOT[i])) << i;
    EXPECT_EQ(entry(8), (std::vector<uint8_t>{0, 0, 0}));
    // The pile: the X of column 20, cell 7, at (160, 136) in colour 5.
    EXPECT_GT(glyph_on_frame(160, 136, 'X', 5, &font_8x8), 5);
    EXPECT_GT(glyph_on_frame(160, 192, 'X', 5, &font_8x8), 5);
}

TEST_F(Scene03, At800msTheFirstCellAndTheFirstLetterOfLineZeroAppear) {
    boot(false, false);
    start();
    run_to(54); // 771 ms: an empty box, no line
    EXPECT_EQ(count(0, 0, 319, 199, 3, 3), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 6, 7), 0);
    EXPECT_EQ(px(56, 44), 2);
    run_to(56); // 800 ms exactly: one cell; line 0 at typing time 0, one letter lifted 6 pixels
    EXPECT_EQ(count(0, 0, 319, 199, 3, 3), glyph_on_frame(60, 48, FILL[0], 3, &font_8x8));
    const char* line = scene03_state()->lines[0];
    EXPECT_EQ(count(0, 0, 319, 199, 6, 6),
              glyph_on_frame(128, 12, uint8_t(line[0]), 6, &font_8x16));
    EXPECT_EQ(count(0, 0, 319, 199, 7, 7), 0) << "no previous line";
    // Fully faded in, and one cell is not yet any heat: palette A as it stands.
    for (int i = 1; i < 8; i++) EXPECT_EQ(entry(i), rgb(COLD[i])) << i;
}

TEST_F(Scene03, FrameAtTick100ShowsTheFirstCellsAndTheFirstLine) {
    boot(true, false);
    start();
    run_to(100); // 1428 ms: 628^2 / 88360 + 1 = 5 cells, heat 5 * 128 / 250 = 2
    // The cold palette moved 2/256 of the way to the hot one, truncated.
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{0, 1, 5}));
    EXPECT_EQ(entry(2), (std::vector<uint8_t>{40, 50, 62}));
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{24, 35, 51}));
    EXPECT_EQ(entry(6), (std::vector<uint8_t>{60, 60, 62}));
    // The frame, (56, 44) to (263, 131), with the background inside and out.
    EXPECT_EQ(px(56, 44), 2);
    EXPECT_EQ(px(263, 44), 2);
    EXPECT_EQ(px(56, 131), 2);
    EXPECT_EQ(px(263, 131), 2);
    EXPECT_EQ(px(160, 131), 2);
    EXPECT_EQ(px(57, 45), 1);
    EXPECT_EQ(px(55, 44), 1);
    EXPECT_EQ(px(0, 0), 1);
    // "Débor" in the top row of cells, nothing after.
    for (int i = 0; i < 5; i++) EXPECT_GT(glyph_on_frame(60 + 8 * i, 48, FILL[i], 3, &font_8x8), 0);
    EXPECT_EQ(count(100, 45, 262, 130, 3, 3), 0);
    // Line 0 typed 44 ticks: all 8 letters, centred at x = 128, y = 18, in colour 6.
    const char* line = scene03_state()->lines[0];
    for (int i = 0; i < 8; i++)
        EXPECT_GT(glyph_on_frame(128 + 8 * i, 18, uint8_t(line[i]), 6, &font_8x16), 0) << i;
    EXPECT_EQ(count(0, 0, 319, 16, 7, 7), 0) << "no previous line";
    EXPECT_EQ(count(0, 0, 319, 199, 4, 5), 0) << "no letters flying or piled";
}

TEST_F(Scene03, FrameAtTick600TypesLineThreeUnderLineTwoAndShakesTheBox) {
    boot(true, false);
    start();
    run_to(600); // 8571 ms
    // Line 3 typed 5 ticks: "Je " at x = 36 + 8i, lifted 1 and 3 pixels (and the space 5).
    const char* line = scene03_state()->lines[3];
    EXPECT_GT(glyph_on_frame(36, 17, uint8_t(line[0]), 6, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(44, 15, uint8_t(line[1]), 6, &font_8x16), 0);
    EXPECT_EQ(count(36 + 24, 10, 319, 34, 6, 6), 0);
    // Line 2, 16 letters in 8x8, centred at x = 96, y = 4, in colour 7.
    const char* previous = scene03_state()->lines[2];
    for (int i = 0; i < 16; i++) glyph_on_frame(96 + 8 * i, 4, uint8_t(previous[i]), 7, &font_8x8);
    EXPECT_GT(count(96, 4, 223, 11, 7, 7), 40);
    // The box moved by at most one pixel each way: its top edge is on row 43, 44 or 45.
    int edge_rows = 0;
    for (int y = 43; y <= 45; y++)
        if (count(100, y, 220, y, 2, 2) == 121) edge_rows++;
    EXPECT_EQ(edge_rows, 1);
    // Letters fly and lie.
    EXPECT_GT(count(0, 0, 319, 199, 4, 4), 0);
    EXPECT_GT(count(0, 100, 319, 199, 5, 5), 0);
}

TEST_F(Scene03, TheBoxShakesMoreEvery1500msUntil13000) {
    boot(false, false);
    start();
    int most[4] = {0, 0, 0, 0}; // largest offset of the top edge seen in each stage
    on_present = [&](uint32_t t) {
        const uint32_t ms = t * 1000 / 70;
        int row = -1;
        for (int y = 38; y <= 50; y++)
            if (count(100, y, 220, y, 2, 2) == 121) row = y;
        if (row < 0) return; // hidden behind the pile
        const int off = std::abs(row - 44);
        int stage = 0;
        if (ms >= 8500 && ms < 13000) stage = int((ms - 8500) / 1500) + 1;
        if (off > most[stage]) most[stage] = off;
    };
    run_to(1000);
    on_present = nullptr;
    EXPECT_EQ(most[0], 0);
    EXPECT_EQ(most[1], 1);
    EXPECT_EQ(most[2], 2);
    EXPECT_EQ(most[3], 3);
}

TEST_F(Scene03, AFrameDrawsThreeNumbersALetterThenTheShake) {
    boot(false, false);
    start();
    uint32_t before = 0; // the generator after the previous frame
    int free_slots = 0, checked = 0;
    on_present = [&](uint32_t t) {
        const uint32_t ms = t * 1000 / 70;
        const uint32_t after = rng_state();
        if (ms >= 8500 && ms < 13000 && t % 2 == 0 && before != 0) {
            // Replay the frame's draws: the spills first, in spilling order, then jx and jy.
            rng_seed(before);
            int n = int((ms - 5500) / 900 + 1);
            if (n > 9) n = 9;
            if (n > free_slots) n = free_slots;
            for (int i = 0; i < 3 * n; i++) rng_next();
            const int32_t s = int32_t((ms - 8500) / 1500 + 1);
            const int32_t jx = rng_range(-s, s);
            const int32_t jy = rng_range(-s, s);
            EXPECT_EQ(rng_state(), after) << t;
            rng_seed(after);
            // The frame's top edge and left edge, found where flying letters leave them whole.
            int top = -1, left = -1;
            for (int y = 40; y <= 48; y++)
                if (count(100, y, 220, y, 2, 2) == 121) top = y;
            for (int x = 52; x <= 60; x++)
                if (count(x, 60, x, 110, 2, 2) == 51) left = x;
            if (top >= 0 && left >= 0) {
                EXPECT_EQ(top, 44 + jy) << t;
                EXPECT_EQ(left, 56 + jx) << t;
                checked++;
            }
        }
        before = after;
        free_slots = 0;
        for (const Scene03Letter& l : scene03_state()->letters) free_slots += !l.active;
    };
    run_to(910);
    on_present = nullptr;
    EXPECT_GT(checked, 100);
}

TEST_F(Scene03, SpillsGrowByOneEvery900msUpToNineAndStopAt13000) {
    boot(false, false);
    start();
    int expected = 0;
    on_present = [&](uint32_t t) {
        const uint32_t ms = t * 1000 / 70;
        if (ms >= 5500 && ms < 13000) {
            const int n = int((ms - 5500) / 900 + 1);
            expected += n < 9 ? n : 9;
        }
        EXPECT_EQ(scene03_state()->next_letter, expected) << t;
    };
    run_to(1400);
    on_present = nullptr;
    EXPECT_GT(expected, 1000);
    // Every letter has landed by now; the pile keeps them, at most 25 a column.
    int flying = 0, piled = 0;
    for (const Scene03Letter& l : scene03_state()->letters) flying += l.active;
    for (int h : scene03_state()->heights) {
        EXPECT_LE(h, 25);
        piled += h;
    }
    EXPECT_EQ(flying, 0);
    EXPECT_GT(piled, 500);
    EXPECT_LE(piled, 1000);
}

TEST_F(Scene03, TheTickingGrowsLouderWithEachLineThenFadesOut) {
    boot(true, true);
    start();
    const int handle = scene03_state()->ticking;
    ASSERT_GE(handle, 0);
    auto voice = [&]() -> const Voice* {
        for (int v = 0; v < VOICE_COUNT; v++) {
            const Voice* p = voice_state(v);
            if (p->active && p->slot == handle) return p;
        }
        return nullptr;
    };
    run_to(34); // 485 ms
    EXPECT_EQ(voice(), nullptr);
    run_to(36); // 514 ms
    ASSERT_NE(voice(), nullptr);
    EXPECT_EQ(voice()->flags, VOICE_LOOP | VOICE_KEEP);
    EXPECT_EQ(voice()->target, 40);
    const struct {
        uint32_t tick;
        int volume;
    } steps[] = {{54, 40},   {56, 70},   {208, 70},  {210, 120}, {384, 120},
                 {386, 180}, {594, 180}, {596, 256}, {908, 256}};
    for (const auto& s : steps) {
        run_to(s.tick);
        ASSERT_NE(voice(), nullptr) << s.tick;
        EXPECT_EQ(voice()->target, s.volume) << s.tick;
    }
    run_to(910); // 13000 ms: a fade to 0
    ASSERT_NE(voice(), nullptr);
    EXPECT_EQ(voice()->target, 0);
    // Over 3000 ms of mixed frames, down from 256.
    const int frames = int(3 * samples_mix_rate());
    EXPECT_EQ(voice()->ramp_left, frames);
    EXPECT_EQ(voice()->vol_step, -(256 << 16) / frames);
    EXPECT_EQ(scene03_state()->volume_step, 3);
    // Mixed to its end, the fade ends the ticking; the sample stays loaded until the cleanup.
    std::vector<int16_t> mix(size_t(frames) - 1);
    mix_voices(mix.data(), uint32_t(mix.size()));
    ASSERT_NE(voice(), nullptr);
    int16_t last = 0;
    mix_voices(&last, 1);
    EXPECT_EQ(voice(), nullptr);
    EXPECT_EQ(sfx_info(handle, nullptr), SOUND_OK);
    finish();
    EXPECT_EQ(scene03_state()->ticking, -1);
    EXPECT_EQ(voice(), nullptr);
    EXPECT_EQ(sfx_info(handle, nullptr), SOUND_BAD_HANDLE) << "the sample is freed";
}

TEST_F(Scene03, ThePanelOpensAtTick910OverTheDimmedPile) {
    boot(true, false);
    start();
    run_to(908);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 255), 0);
    run_to(1110); // panel time 200: the scene at level 72
    const ChatPanel& p = scene03_state()->panel;
    EXPECT_EQ(p.y, 200 - p.height - 8);
    EXPECT_EQ(p.height, p.line_count * 10 + 27);
    EXPECT_EQ(px(8, p.y), 241);
    EXPECT_EQ(px(311, p.y + p.height - 1), 241);
    EXPECT_GT(count(16, p.y + 20, 303, p.y + 30, 244, 244), 0) << "the reply is typed";
    ASSERT_EQ(scene03_heat(1110 * 1000 / 70), 256);
    // Palette B at level 72: (14, 0, 0) becomes (3, 0, 0), (63, 50, 40) becomes (17, 14, 11).
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{3, 0, 0}));
    EXPECT_EQ(entry(2), (std::vector<uint8_t>{17, 14, 11}));
    run_to(2628); // the fade-out, halfway: master 128
    EXPECT_EQ(entry(2), (std::vector<uint8_t>{8, 7, 5}));
}

// Every media file missing, with and without a sound card.
class Scene03Missing : public Scene03, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene03Missing, EverythingButTheTickingRuns) {
    boot(false, GetParam());
    start();
    EXPECT_LT(scene03_state()->ticking, 0);
    on_present = [&](uint32_t t) {
        if (t == 100) {
            EXPECT_EQ(px(56, 44), 2);
            EXPECT_GT(glyph_on_frame(60, 48, 'D', 3, &font_8x8), 0);
            EXPECT_EQ(entry(1), (std::vector<uint8_t>{0, 1, 5}));
        }
        if (t == 600) {
            EXPECT_GT(count(0, 0, 319, 199, 4, 4), 0);
            EXPECT_EQ(scene03_state()->volume_step, 3);
        }
        if (t == 1110) {
            const ChatPanel& p = scene03_state()->panel;
            EXPECT_EQ(px(8, p.y), 241);
        }
    };
    run_to(DURATION - 1);
    on_present = nullptr;
    EXPECT_EQ(sfx_active_count(), 0);
    finish();
    EXPECT_EQ(scene03_state()->ticking, -1);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene03Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene03, TwoRunsGiveTheSameFrames) {
    boot(true, false);
    expect_two_runs_alike(SetupFrame::Skip, "scene03", {100, 300, 400, 600, 800, 1000, 2000, 2620},
                          [] { EXPECT_EQ(scene03_state()->ticking, -1); });
}

} // namespace
