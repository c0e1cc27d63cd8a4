// scene04_test.cpp -- the toast: the glasses and their drink, the clinks with their approach,
// sound and sparks, the shimmer, the emoticons' births, rise, cells and tags, the poem, the chat
// panel, missing media, and the same frames on every run.
#include "scenes/scene04.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "scenes/scenes.h"
#include "sound/sfx.h"
#include "sound/sound.h"
#include "sound/voices.h"
#include "support/scene04_media.h"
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

constexpr uint32_t ORIGIN = 9000; // tick of the scene's setup
const uint32_t DURATION = scene04_timing.duration;
// The tests that replay random draws seed with this value, so it has to equal the seed the scene
// itself uses; if the two differ, the expected times, sides and speeds no longer match.
constexpr uint32_t SEED = 31354;

// Fixture shared by the tests below. A test calls boot, which writes the chosen media files, then
// start, and then steps with run_to, reading both the frame and the live scene04_state(). Changing
// that state between two run_to calls affects the next frame, and several tests rely on this to
// stage a situation.
class Scene04 : public SceneHarness {
protected:
    Scene04() : SceneHarness(scene04_entry, DURATION, ORIGIN, HarnessEnd::Jump) {}

    // files selects which media files get written: S4_ALL in most tests, 0 for none. card says
    // whether the machine has a sound card.
    void boot(unsigned files, bool card) {
        SceneHarness::boot([files](const fs::path& dir) { scene04_write_media(dir, files); }, card);
    }
    // Where slot i's emoticon is drawn at tick t: its sway and its row.
    static int32_t sway_x(const Scene04Emoticon& e, uint32_t t) {
        // This repeats the scene's own formula, so the two must change together. The
        // multiplication comes before the division by 256; dividing first would lose most of the
        // swing.
        return e.base_x + sin1024(9 * int32_t(t) + e.phase) * 14 / 256;
    }
};

// The clinks are at 1500, 3700 and 5900 ms. With d the distance in ms to a clink, the approach is
// 0 from d = 700 outwards, (700 - d) * 34 / 360 truncated in between, and a constant 33 from d =
// 350 inwards. So 1149 ms gives 349 * 34 / 360 = 32 and 1150 ms gives 33.
TEST_F(Scene04, GlassesMeetFrom350msBeforeToAfterEachClink) {
    struct {
        uint32_t ms;
        int32_t a;
    } cases[] = {{0, 0},     {800, 0},   {801, 0},   {1000, 18}, {1149, 32}, {1150, 33}, {1500, 33},
                 {1850, 33}, {1851, 32}, {2199, 0},  {2200, 0},  {3000, 0},  {3350, 33}, {3300, 28},
                 {4050, 33}, {5550, 33}, {6250, 33}, {6599, 0},  {9000, 0}};
    // 1000 ms: (700 - 500) * 34 / 360 = 18; 3300 ms: 300 * 34 / 360 = 28.
    for (const auto& c : cases) EXPECT_EQ(scene04_approach(c.ms), c.a) << c.ms;
}

TEST_F(Scene04, AGlassIsDrawnBowlFirstThenOutlineHighlightStemAndFoot) {
    boot(0, false);
    start();
    // Clearing to colour 1 removes whatever start drew, so any other colour read below comes from
    // the single glass drawn next.
    gfx_clear(1);
    scene04_draw_glass(100, 50, 0);
    // Drink rows: d = 10 is 15 wide each side in colour 16 + (60 / 2) mod 8 = 22; d = 37 is 11
    // (15 - 135 / 28) in colour 16 + 43 mod 8 = 19; d = 38 is 10; d = 50 is 2 (10 - 96 / 12).
    struct {
        int row, half, colour;
    } rows[] = {{60, 15, 22}, {87, 11, 19}, {88, 10, 20}, {100, 2, 18}};
    // Both probes sit one pixel inside the drink's edge. The colour follows the screen row, not
    // the depth in the glass: row 87 gives 87 / 2 = 43, 43 mod 8 = 3, so 19, although its depth is
    // 37.
    for (const auto& r : rows) {
        EXPECT_EQ(px(100 - r.half + 1, r.row), r.colour) << r.row;
        EXPECT_EQ(px(100 + r.half - 1, r.row), r.colour) << r.row;
    }
    // Inside the rim's width but left of the bowl at this row: the background must stay untouched.
    EXPECT_EQ(px(82, 60), 1);
    // Bubbles at t = 0: (94, 98), (97, 75), (100, 90), (103, 67), (106, 82).
    EXPECT_EQ(px(94, 98), 24);
    EXPECT_EQ(px(97, 75), 24);
    EXPECT_EQ(px(100, 90), 24);
    EXPECT_EQ(px(103, 67), 24);
    EXPECT_EQ(px(106, 82), 24);
    // Exactly five pixels in the whole frame, so a bubble is a single pixel and none falls outside
    // the listed places.
    EXPECT_EQ(count(0, 0, 319, 199, 24, 24), 5);
    // Rim, bowl corners, highlight, stem, foot.
    for (int x = 83; x <= 117; x++) EXPECT_EQ(px(x, 50), 2) << x;
    EXPECT_EQ(px(111, 88), 2);
    EXPECT_EQ(px(89, 88), 2);
    EXPECT_EQ(px(103, 102), 2);
    EXPECT_EQ(px(97, 102), 2);
    EXPECT_EQ(px(87, 53), 3);
    EXPECT_EQ(px(91, 84), 3);
    // The stem is two pixels wide, columns 100 and 101, so it leans one pixel right of the glass's
    // centre; column 99 stays background.
    for (int y = 103; y <= 128; y++) {
        EXPECT_EQ(px(100, y), 2) << y;
        EXPECT_EQ(px(101, y), 2) << y;
        EXPECT_EQ(px(99, y), 1) << y;
    }
    EXPECT_EQ(px(86, 130), 2);
    EXPECT_EQ(px(114, 130), 2);
    EXPECT_EQ(px(85, 130), 1);
    EXPECT_EQ(px(90, 129), 3);
    EXPECT_EQ(px(100, 129), 3);
    EXPECT_EQ(px(110, 129), 3);
    EXPECT_EQ(px(89, 129), 1);
    // The first count takes in all colours and the second only the background, so a difference of
    // 0 means nothing is drawn below the foot's last row, 130.
    EXPECT_EQ(count(0, 131, 319, 199, 0, 255) - count(0, 131, 319, 199, 1, 1), 0);
}

TEST_F(Scene04, ATagLabelPointsAtItsPoint) {
    boot(0, false);
    start();
    gfx_clear(1);
    const char* tag = scene04_state()->tags[1]; // "#émail", 6 codes
    ASSERT_EQ(std::strlen(tag), 6u);
    // With the point at (100, 150), the box runs from x + 18 to x + 23 + 8 * length, here 118 to
    // 171 for 6 codes, and from y - 14 to y - 4, here 136 to 146. The text starts at x + 24, y -
    // 13. Length counts bytes, one glyph to a byte.
    scene04_draw_tag(100, 150, tag);
    EXPECT_EQ(px(100, 154), 8);
    EXPECT_EQ(px(109, 149), 8);
    for (int x : {118, 171})
        for (int y : {136, 146}) EXPECT_EQ(px(x, y), 6) << x << "," << y;
    EXPECT_EQ(px(172, 140), 1);
    EXPECT_EQ(px(118, 147), 1);
    EXPECT_EQ(px(121, 141), 7);
    for (int i = 0; i < 6; i++) glyph_on_frame(124 + 8 * i, 137, uint8_t(tag[i]), 7, &font_8x8);
    EXPECT_GT(count(124, 137, 171, 144, 7, 7), 30);
}

// The blink comes from (t + phase) / 10: quotients 0, 9 and 18 show cell 9, while 1 and 17 show
// cell 8. Kinds 2 and 3 keep cells 10 and 11 even at quotient 9. From email_ms on, the cell is 12
// for even kinds and 13 for odd ones. From demon_ms on, kind no longer matters and 14 and 15
// alternate, with neighbouring slots out of step: at t = 6 slot 0 shows 15 and slot 1 shows 14.
TEST_F(Scene04, CellsBlinkThenTurnIntoEmailsThenFlashingDemons) {
    Scene04Emoticon e = {1, 100, 0, 10, 5, 0, 9000, 12000};
    struct {
        int kind, i;
        uint32_t t, ms;
        int cell;
    } cases[] = {
        {0, 0, 5, 8999, 8},   // (5 + 5) / 10 = 1: open
        {0, 0, 85, 8999, 9},  // 90 / 10 = 9: blinking
        {1, 0, 175, 8999, 9}, // 180 / 10 = 18
        {1, 0, 174, 8999, 8}, // 179 / 10 = 17
        {0, 0, 4, 8999, 9},   // 9 / 10 = 0
        {2, 0, 85, 8999, 10}, {3, 0, 85, 8999, 11},  {0, 0, 85, 9000, 12},  {1, 0, 85, 9000, 13},
        {2, 0, 85, 9000, 12}, {3, 0, 85, 11999, 13}, {3, 0, 0, 12000, 14},  {3, 0, 6, 12000, 15},
        {3, 1, 6, 12000, 14}, {0, 1, 5, 12000, 15},  {0, 4, 12, 20000, 14},
    };
    for (const auto& c : cases) {
        e.kind = c.kind;
        EXPECT_EQ(scene04_cell(e, c.i, c.t, c.ms), c.cell) << c.kind << " " << c.t << " " << c.ms;
    }
}

TEST_F(Scene04, SetupDrawsEmailAndDemonTimesInSlotOrderAndSetsThePalette) {
    boot(S4_ALL, false);
    start();
    const Scene04State* s = scene04_state();
    EXPECT_EQ(s->sheet_loaded, 1);
    // The replay runs on the same generator as the scene, so its state is saved here and put back
    // after the loop; otherwise the births later in the run would draw other numbers.
    const uint32_t saved = rng_state();
    rng_seed(SEED);
    for (int i = 0; i < SCENE04_EMOTICONS; i++) {
        // Two draws for a slot, email before demon. Swapping them, or drawing all emails first,
        // would give every value from a different place in the sequence.
        const uint32_t email = uint32_t(8800 + rng_range(0, 2200));
        const uint32_t demon = uint32_t(11300 + rng_range(0, 1800));
        EXPECT_EQ(s->emoticons[i].email_ms, email) << i;
        EXPECT_EQ(s->emoticons[i].demon_ms, demon) << i;
        EXPECT_EQ(s->emoticons[i].active, 0);
    }
    rng_seed(saved);
    // Setup must leave the palette fully black, so that the fade-in starts from nothing.
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_get_shadow()[i], 0) << i;

    run_to(100); // body, no panel: levels 256; 25 shimmer steps so far (every 4 ticks)
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{7, 3, 10}));
    EXPECT_EQ(entry(2), (std::vector<uint8_t>{34, 44, 54}));
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{58, 62, 63}));
    EXPECT_EQ(entry(4), (std::vector<uint8_t>{62, 60, 56}));
    EXPECT_EQ(entry(5), (std::vector<uint8_t>{30, 24, 34}));
    EXPECT_EQ(entry(6), (std::vector<uint8_t>{58, 54, 40}));
    EXPECT_EQ(entry(7), (std::vector<uint8_t>{6, 4, 4}));
    EXPECT_EQ(entry(8), (std::vector<uint8_t>{34, 30, 26}));
    EXPECT_EQ(entry(24), (std::vector<uint8_t>{63, 63, 50}));
    // The drink's two gradients, rotated down by 25 mod 8 = 1 place.
    const std::vector<std::vector<uint8_t>> drink = {{34, 20, 0},  {42, 29, 3},  {51, 38, 6},
                                                     {60, 48, 10}, {63, 56, 24}, {55, 46, 17},
                                                     {47, 35, 10}, {38, 24, 2}};
    for (int i = 0; i < 8; i++) EXPECT_EQ(entry(16 + i), drink[size_t((i + 1) % 8)]) << i;
    // Tick 102 is still step 102 / 4 = 25, so the gradient stands still; tick 104 is step 26 and
    // moves it one more place.
    run_to(102);
    for (int i = 0; i < 8; i++) EXPECT_EQ(entry(16 + i), drink[size_t((i + 1) % 8)]) << i;
    run_to(104);
    for (int i = 0; i < 8; i++) EXPECT_EQ(entry(16 + i), drink[size_t((i + 2) % 8)]) << i;
    // Samples of entries the scene leaves unset, in the gaps around its own colours, the drink,
    // the bubbles and the sheet, which begins at 160. The interface colours follow from 240.
    for (int i : {0, 9, 15, 25, 159}) EXPECT_EQ(entry(i), (std::vector<uint8_t>{0, 0, 0})) << i;
    EXPECT_EQ(entry(160), (std::vector<uint8_t>{160 % 64, 40, 33}));
    EXPECT_EQ(entry(239), (std::vector<uint8_t>{239 % 64, 59, 33}));
    EXPECT_EQ(entry(240), std::vector<uint8_t>(ui_palette, ui_palette + 3));
}

// Without a locked tick timer every palette upload goes straight to the DAC at the next retrace;
// what the display shows at each retrace is noted.
int dac_brightest = 0, dac_retraces = 0;
// Runs at a retrace and keeps the largest colour component seen so far. It stops before entry 240
// because the interface colours from there on are not part of the dimmed picture.
void watch_dac(uint64_t) {
    uint8_t pixels[SCREEN_BYTES], dac[768];
    machine_snapshot(pixels, dac);
    dac_retraces++;
    for (int i = 0; i < 240 * 3; i++)
        if (dac[i] > dac_brightest) dac_brightest = dac[i];
}

TEST_F(Scene04, TheShimmerNeverShowsTheUndimmedPalette) {
    boot(S4_ALL, false);
    // The display starts black: the DAC of a fresh machine holds its power-on colours, which the
    // palette's shadow does not know about.
    Palette black;
    // Ones first, then zeros: the second palette differs from the first in every byte, so even an
    // upload that skips entries unchanged in the shadow has to send all of them.
    std::memset(black, 1, sizeof black);
    palette_set(black);
    std::memset(black, 0, sizeof black);
    palette_set(black);
    start();
    dac_brightest = dac_retraces = 0;
    machine_set_retrace_observer(watch_dac);
    run_to(40); // the fade-in up to master 714 * 256 / 1000 = 182: 63 becomes 44
    // Detached before the long run to the panel, which passes through full brightness and would
    // spoil the maximum.
    machine_set_retrace_observer(nullptr);
    // Without this the brightness check would also pass if the observer had not run at all, since
    // the maximum starts at 0.
    EXPECT_GT(dac_retraces, 0);
    EXPECT_LE(dac_brightest, 44);
    run_to(1216); // under the panel, level 72: 63 becomes 17
    // The maximum has to restart here, as a value left from the fade-in may already lie above 17.
    dac_brightest = dac_retraces = 0;
    // The 24 ticks watched span several shimmer steps, which come every 4 ticks. An upload of the
    // full palette followed by a dimmed one would show up as a component above 17.
    machine_set_retrace_observer(watch_dac);
    run_to(1240);
    machine_set_retrace_observer(nullptr);
    EXPECT_GT(dac_retraces, 0);
    EXPECT_LE(dac_brightest, 17);
}

TEST_F(Scene04, ThreeClinksPlayTheGlassAndThrowSparks) {
    boot(S4_ALL, true);
    start();
    // Copied before the run because the teardown sets the state's handle to -1, and the last check
    // needs the old value to ask whether the sample is gone.
    const int clink = scene04_state()->clink;
    ASSERT_GE(clink, 0);
    // Counts voices playing the clink sample whose target is still 256; a voice with another
    // target is left out even while it is active.
    auto playing = [&]() {
        int n = 0;
        for (int v = 0; v < VOICE_COUNT; v++) {
            const Voice* p = voice_state(v);
            if (p->active && p->slot == clink && p->target == 256) n++;
        }
        return n;
    };
    std::vector<uint32_t> started;
    int before = 0;
    int most_frame = -1;
    // A start is noted when the count rises from one frame to the next. This needs the voices of
    // one clink to end before the next begins, and the clinks lie 2200 ms, or 154 ticks, apart.
    on_present = [&](uint32_t t) {
        const int n = playing();
        if (n > before) started.push_back(t);
        before = n;
        const int f = scene04_spark_frame(t);
        if (f > most_frame) most_frame = f;
    };
    run_to(104);
    EXPECT_EQ(scene04_spark_frame(104), -1);
    EXPECT_EQ(count(0, 0, 319, 199, S4_SPARK0, S4_SPARK0 + 7), 0);
    run_to(106); // 1514 ms: the first clink; the glasses touch at x 160
    // At approach 33 the glass centres are 110 + 33 = 143 and 210 - 33 = 177. The rims reach 17
    // pixels to either side, so they cover 126 to 160 and 160 to 194 and share column 160.
    EXPECT_EQ(px(150, 112), 2);
    EXPECT_EQ(px(170, 112), 2);
    EXPECT_EQ(px(126, 112), 2);
    EXPECT_EQ(px(125, 112), 1);
    EXPECT_EQ(px(194, 112), 2);
    EXPECT_EQ(px(195, 112), 1);
    // Frame 0: all five sparks on (156, 110).
    EXPECT_EQ(count(0, 0, 319, 199, S4_SPARK0, S4_SPARK0 + 7), 64);
    // The five 8 by 8 sparks lie exactly on top of one another, so 64 pixels show instead of 320.
    EXPECT_EQ(count(156, 110, 163, 117, S4_SPARK0, S4_SPARK0), 64);
    run_to(120); // frame 7: (156, 124), (176, 109), (168, 87), (144, 87), (137, 109)
    EXPECT_EQ(scene04_spark_frame(120), 7);
    for (auto [x, y] : {std::pair{156, 124}, {176, 109}, {168, 87}, {144, 87}, {137, 109}}) {
        EXPECT_EQ(px(x, y), S4_SPARK0 + 7) << x << "," << y;
        // The opposite corner of the 8 by 8 cell, which shows that the whole spark is there and
        // not just its first pixel.
        EXPECT_EQ(px(x + 7, y + 7), S4_SPARK0 + 7) << x << "," << y;
    }
    // A frame's sparks use one colour, S4_SPARK0 plus the frame number, so no trace of an earlier
    // frame may remain.
    EXPECT_EQ(count(0, 0, 319, 199, S4_SPARK0, S4_SPARK0 + 6), 0);
    run_to(122); // 16 ticks after: no more sparks
    EXPECT_EQ(scene04_spark_frame(122), -1);
    EXPECT_EQ(count(0, 0, 319, 199, S4_SPARK0, S4_SPARK0 + 7), 0);
    run_to(170); // apart again: a = 0, bowls end at 127 and 193
    EXPECT_EQ(px(127, 112), 2);
    EXPECT_EQ(px(160, 112), 1);
    run_to(500);
    on_present = nullptr;
    // Frames come every second tick, so a clink sounds on the first frame at or after its time:
    // 1500 ms is tick 105, heard at 106, and 3700 ms is tick 259, heard at 260.
    EXPECT_EQ(started, (std::vector<uint32_t>{106, 260, 414}));
    EXPECT_EQ(most_frame, 7);
    const Scene04State* s = scene04_state();
    EXPECT_EQ(s->clink_tick, 414u);
    for (int c : s->clinked) EXPECT_EQ(c, 1);
    finish();
    EXPECT_EQ(scene04_state()->clink, -1);
    EXPECT_EQ(sfx_info(clink, nullptr), SOUND_BAD_HANDLE) << "the sample is freed";
}

TEST_F(Scene04, EmoticonsAreBornAlternatingSidesAndRiseSwaying) {
    boot(S4_ALL, false);
    start();
    const Scene04State* s = scene04_state();
    run_to(418);
    for (const Scene04Emoticon& e : s->emoticons) EXPECT_EQ(e.active, 0);
    // The draws after the setup's 40: side offset, speed, phase, kind, slot after slot.
    const uint32_t saved = rng_state();
    rng_seed(SEED);
    // Setup draws twice for each of the 20 slots; skipping 40 steps brings the replay to the first
    // birth.
    for (int i = 0; i < 40; i++) rng_next();
    struct Born {
        int32_t base_x, speed, phase, kind;
    };
    std::vector<Born> born;
    for (int i = 0; i < 4; i++) {
        Born b;
        // One statement for each draw keeps the order side offset, speed, phase, kind. The bases
        // 110 and 210 are the resting centres of the two glasses.
        b.base_x = (i % 2 ? 210 : 110) + rng_range(-8, 8);
        b.speed = rng_range(9, 18);
        b.phase = rng_range(0, 1023);
        b.kind = rng_range(0, 3);
        born.push_back(b);
    }
    rng_seed(saved);
    run_to(420); // 6000 ms: the first birth, risen once
    // A reference, not a copy: the later checks on e0.y read the slot as it stands after further
    // frames.
    const Scene04Emoticon& e0 = s->emoticons[0];
    ASSERT_EQ(e0.active, 1);
    EXPECT_EQ(e0.base_x, born[0].base_x);
    EXPECT_EQ(e0.speed, born[0].speed);
    EXPECT_EQ(e0.phase, born[0].phase);
    EXPECT_EQ(e0.kind, born[0].kind);
    // Heights are in sixteenths of a pixel, so 1632 is row 102. A newborn already rises on the
    // frame of its birth.
    EXPECT_EQ(e0.y, 1632 - born[0].speed);
    EXPECT_EQ(s->next_emoticon_ms, 6480u);
    const int cell0 = scene04_cell(e0, 0, 420, 6000);
    // The test sheet gives each cell its own colour. Emoticon cells are numbered from 8, hence the
    // 8 taken off.
    EXPECT_EQ(px(sway_x(e0, 420), e0.y / 16), S4_CELL0 + cell0 - 8);
    EXPECT_EQ(count(0, 0, 319, 199, 6, 6), 0) << "no labels before 6300 ms";
    run_to(452);
    EXPECT_EQ(s->emoticons[1].active, 0);
    run_to(454); // 6485 ms: the second, on the right
    EXPECT_EQ(s->emoticons[1].base_x, born[1].base_x);
    EXPECT_EQ(s->emoticons[1].kind, born[1].kind);
    // The next birth is counted from the frame that made this one, 6485 + 480 = 6965, not from the
    // planned 6480, so the rounding to frames adds up.
    EXPECT_EQ(s->next_emoticon_ms, 6965u);
    run_to(488); // 6971 ms: the third
    EXPECT_EQ(s->emoticons[2].base_x, born[2].base_x);
    EXPECT_EQ(s->emoticons[2].speed, born[2].speed);
    EXPECT_EQ(s->emoticon_count, 3);
    // Frames 420 to 488, two ticks apart and both ends included, make 68 / 2 + 1 = 35 rises.
    EXPECT_EQ(e0.y, 1632 - 35 * born[0].speed);
}

TEST_F(Scene04, LabelsOnlyOnEvenSlotsBelowRow100From6300ms) {
    boot(S4_ALL, false);
    start();
    int labelled_frames = 0;
    on_present = [&](uint32_t t) {
        const uint32_t ms = t * 1000 / 70;
        const Scene04State* s = scene04_state();
        int expected = 0;
        for (int i = 0; i < SCENE04_EMOTICONS; i++) {
            const Scene04Emoticon& e = s->emoticons[i];
            // A newborn starts at 1632 and a label needs y of at least 1616, so a slot keeps its
            // label for very few frames. At speed 9 it goes to 1623, row 101, labelled, then 1614,
            // row 100, not labelled; at speed 17 it is at 1615 on its first frame and gets none.
            if (e.active && ms >= 6300 && i % 2 == 0 && e.y / 16 > 100) {
                expected++;
                // Inside the label's box, left of the dot (line 4's box hides it from 8800).
                const int32_t x = sway_x(e, t) + 10, y = e.y / 16 - 8;
                if (ms < 8800) {
                    EXPECT_EQ(px(x + 19, y - 13), 6) << t << " slot " << i;
                }
            }
        }
        if (expected == 0) {
            EXPECT_EQ(count(0, 0, 319, 199, 6, 6), 0) << t;
        } else {
            labelled_frames++;
        }
    };
    run_to(1000);
    on_present = nullptr;
    // Guards against a run in which no label was ever due, which would satisfy the checks above
    // without testing them.
    EXPECT_GT(labelled_frames, 3);
}

TEST_F(Scene04, ATagNamesWhatTheEmoticonHasBecome) {
    boot(S4_ALL, false);
    start();
    run_to(450);
    Scene04State* s = scene04_state();
    struct {
        int32_t email, demon; // relative to the frame's ms
        int tag;
    } cases[] = {
        {1, 2000, 0},     // an emoticon until its email time
        {0, 1, 1},        // an email from its email time on
        {-100, 1000, 1},  // still an email
        {-1000, 0, 2},    // a demon from its demon time on
        {-2000, -100, 2}, // still a demon
    };
    for (const auto& c : cases) {
        const uint32_t t = at + 2, ms = t * 1000 / 70;
        // With the other slots empty and births put off, the staged emoticon's label is the only
        // one on the frame, so colour counts can be exact.
        for (Scene04Emoticon& e : s->emoticons) e.active = 0;
        // Emptied slots are free for births, and at tick 450 the next one is close; a time far
        // beyond the scene prevents it.
        s->next_emoticon_ms = 100000; // no births
        // Slot 0, row 110 once risen: the label lies between the poem and the glasses.
        s->emoticons[0] = {1,
                           150,
                           110 * 16 + 1,
                           1,
                           0,
                           2,
                           uint32_t(int32_t(ms) + c.email),
                           uint32_t(int32_t(ms) + c.demon)};
        run_to(t);
        const Scene04Emoticon& e = s->emoticons[0];
        ASSERT_EQ(e.y / 16, 110);
        const int32_t x = sway_x(e, t) + 10, y = 110 - 8;
        const char* tag = s->tags[c.tag];
        EXPECT_EQ(px(x + 18, y - 14), 6) << c.tag;
        EXPECT_EQ(px(x + 23 + 8 * int32_t(std::strlen(tag)), y - 4), 6) << c.tag;
        // The column just past the box is background, so the box's width follows the length of
        // this tag and not a fixed size.
        EXPECT_EQ(px(x + 24 + 8 * int32_t(std::strlen(tag)), y - 4), 1) << c.tag;
        int pixels = 0;
        for (size_t i = 0; tag[i]; i++)
            pixels += glyph_on_frame(x + 24 + 8 * int(i), y - 13, uint8_t(tag[i]), 7, &font_8x8);
        // Equality with the sum over the tag's own glyphs rules out stray text pixels, such as
        // those of a longer tag.
        EXPECT_EQ(count(x + 24, y - 13, x + 23 + 8 * int32_t(std::strlen(tag)), y - 6, 7, 7),
                  pixels)
            << c.tag;
    }
    for (Scene04Emoticon& e : s->emoticons) e.active = 0;
}

// The limit is -40 * 16 = -640, tested after the rise and exclusive: -630 - 10 = -640 stays, -630
// - 11 = -641 leaves. The height is still updated on the frame that frees the slot.
TEST_F(Scene04, AnEmoticonLeavesOnceMoreThan40PixelsAboveTheTop) {
    boot(S4_ALL, false);
    start();
    run_to(100);
    Scene04State* s = scene04_state();
    struct {
        int32_t y, speed;
        int active;
    } cases[] = {{-630, 10, 1}, {-630, 11, 0}, {-600, 9, 1}, {-640, 1, 0}, {0, 18, 1}};
    for (const auto& c : cases) {
        // Slot 3 is staged directly because no births happen this early. Email and demon times of
        // 20000 keep it an emoticon throughout.
        s->emoticons[3] = {1, 150, c.y, c.speed, 0, 0, 20000, 20000};
        run_to(at + 2);
        EXPECT_EQ(s->emoticons[3].active, c.active) << c.y << " " << c.speed;
        EXPECT_EQ(s->emoticons[3].y, c.y - c.speed);
    }
    s->emoticons[3].active = 0;
}

TEST_F(Scene04, PoemLinesTwoAndThreeStayLitTogetherUntilLineFour) {
    boot(S4_ALL, false);
    start();
    const Scene04State* s = scene04_state();
    // Colour 4 marks the lines being typed and colour 5 the finished ones. Lines are 16 rows
    // apart, starting at row 6.
    run_to(614); // 8771 ms: lines 0 and 1 done, 2 and 3 current
    EXPECT_GT(glyph_on_frame(10, 6, 'J', 5, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(10, 22, 'J', 5, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(10, 38, 'J', 4, &font_8x16), 0);
    EXPECT_GT(glyph_on_frame(10, 54, 'l', 4, &font_8x16), 0);
    EXPECT_EQ(count(0, 70, 319, 90, 4, 5), 0);
    run_to(616); // 8800 ms exactly: line 4 at typing time 0, its first letter 6 pixels up
    EXPECT_GT(glyph_on_frame(10, 38, 'J', 5, &font_8x16), 0);
    // Line 3's second letter: the first one lies under line 4's lifted letter.
    EXPECT_GT(glyph_on_frame(18, 54, 'e', 5, &font_8x16), 0);
    EXPECT_EQ(uint8_t(s->lines[4][0]), 0x82);
    EXPECT_GT(glyph_on_frame(10, 64, 0x82, 4, &font_8x16), 0);
    EXPECT_EQ(count(18, 58, 319, 90, 4, 4), 0);
    EXPECT_EQ(count(0, 0, 319, 199, 4, 4), glyph_on_frame(10, 64, 0x82, 4, &font_8x16));
    // The line boxes, in the background colour, hide what passes behind them: line 4's box
    // spans (6, 68) to (8 * 33 + 14, 85).
    EXPECT_EQ(std::strlen(s->lines[4]), 33u);
    // Colours 160 to 239 belong to the sheet, so an emoticon passing behind the line would show
    // here if the box were not drawn over it.
    EXPECT_EQ(count(6, 68, 278, 85, 160, 239), 0);
}

TEST_F(Scene04, ThePanelOpensAtTick1015OverTheDimmedToast) {
    boot(S4_ALL, false);
    start();
    run_to(1014);
    EXPECT_EQ(count(0, 0, 319, 199, 240, 255), 0);
    run_to(1216); // panel time 201: level 72
    const ChatPanel& p = scene04_state()->panel;
    // The panel keeps an 8 pixel margin at the bottom, as it does left and right, where its border
    // columns are 8 and 311.
    EXPECT_EQ(p.y, 200 - p.height - 8);
    EXPECT_EQ(px(8, p.y), 241);
    EXPECT_EQ(px(311, p.y + p.height - 1), 241);
    EXPECT_GT(count(16, p.y + 20, 303, p.y + 30, 244, 244), 0);
    // (7, 3, 10) at 72/256 is (1, 0, 2); (58, 62, 63) is (16, 17, 17).
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{16, 17, 17}));
    // Both dimmings multiply: 128 * 72 = 9216 out of 65536, so 63 * 9216 / 65536 = 8.86, truncated
    // to 8.
    run_to(2206); // the fade-out, halfway: master 128, both 9216: (58, 62, 63) is (8, 8, 8)
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{8, 8, 8}));
}

// Every media file missing, with and without a sound card.
class Scene04Missing : public Scene04, public ::testing::WithParamInterface<bool> {};

TEST_P(Scene04Missing, GlassesLabelsAndPoemWithoutSheetOrSound) {
    boot(0, GetParam());
    start();
    const Scene04State* s = scene04_state();
    EXPECT_EQ(s->sheet_loaded, 0);
    // A failed load leaves a negative handle, with or without a card, and the scene must run on
    // with it.
    EXPECT_LT(s->clink, 0);
    int sheet_colours = 0, labels = 0, moving = 0;
    on_present = [&](uint32_t t) {
        if (t == 0) return;
        sheet_colours += count(0, 0, 319, 199, 160, 239);
        labels += count(0, 0, 319, 199, 6, 6) > 0;
        if (t == 106) {
            EXPECT_EQ(px(160, 112), 2) << "the glasses still clink";
            // The spark frame depends on time alone, so it still counts without a sheet; the
            // colour count above shows that no sprite is drawn.
            EXPECT_EQ(scene04_spark_frame(106), 0) << "sparks would fly";
        }
        if (t == 600) {
            for (const Scene04Emoticon& e : s->emoticons) moving += e.active;
            EXPECT_GT(glyph_on_frame(10, 38, 'J', 4, &font_8x16), 0);
        }
        if (t == 1216) {
            EXPECT_EQ(px(8, s->panel.y), 241);
        }
    };
    run_to(DURATION - 1);
    on_present = nullptr;
    EXPECT_EQ(sheet_colours, 0);
    EXPECT_GT(labels, 0);
    // Births fall at ticks 420, 454, 488, 522, 556 and 590, making six by tick 600. None has left
    // yet: even at speed 18 the way from 1632 to below -640 takes more than 120 frames.
    EXPECT_GT(moving, 5);
    EXPECT_EQ(sfx_active_count(), 0);
    finish();
    EXPECT_EQ(s->clink, -1);
    EXPECT_EQ(s->sheet.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sound, Scene04Missing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CardPresent" : "NoCard"; });

TEST_F(Scene04, AllSlotsActiveABirthTimePassesWithoutAnEmoticon) {
    boot(S4_ALL, false);
    start();
    run_to(418);
    Scene04State* s = scene04_state();
    // Every slot is occupied, low down and slow enough that none leaves and frees a place on the
    // next frame.
    for (Scene04Emoticon& e : s->emoticons) {
        e.active = 1;
        e.y = 3000;
        e.speed = 1;
    }
    const uint32_t before = rng_state();
    run_to(420);
    EXPECT_EQ(rng_state(), before) << "no draws";
    // emoticon_count counts births, not active slots, so it stays 0 although all slots are in use.
    // The next birth time still moves on by 480 ms, so the missed birth is dropped and not retried
    // on the following frame.
    EXPECT_EQ(s->emoticon_count, 0);
    EXPECT_EQ(s->next_emoticon_ms, 6480u);
    for (Scene04Emoticon& e : s->emoticons) e.active = 0;
}

TEST_F(Scene04, TwoRunsGiveTheSameFrames) {
    boot(S4_ALL, false);
    // The compared ticks cover the first clink, its sparks, the time before and after the first
    // births, the start of line four and the open panel.
    expect_two_runs_alike(SetupFrame::Skip, "scene04", {106, 112, 400, 500, 616, 800, 900, 1300},
                          [] {
                              EXPECT_EQ(scene04_state()->sheet.pixels, nullptr);
                              EXPECT_EQ(scene04_state()->clink, -1);
                          });
}

} // namespace
