// toolkit_test.cpp -- shared scene resources, palette fades, random numbers, sine lookups, noise,
// sheet font helpers and drawing into textures.
#include "gfx/camera.h"
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "support/test_machine.h"
#include "toolkit/effects.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the helpers that scenes share against values worked out in integer arithmetic. Each
// Toolkit test gets a fresh machine, a cleared back buffer and the scene resources, released in
// reverse order; the plain ToolkitLevels, ToolkitPalette and ToolkitRandom tests need none of
// these. Results are read from back_buffer, the palette's shadow copy, a texture or a snapshot of
// the machine's screen. The random generator has one shared state, so a test seeds it before
// relying on its numbers.
class Toolkit : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig c = test_machine_config();
        c.card = MachineCard::Absent;
        machine_boot(c);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        scene_resources_acquire(1);
    }
    void TearDown() override {
        scene_resources_release();
        video_free_back_buffer();
        machine_shutdown();
    }
};

} // namespace

// A full turn is 1024 steps and the amplitude is 256, so step 128 is 45 degrees: 256 * 0.7071 =
// 181.
TEST_F(Toolkit, SineTableHitsTheQuarterTurns) {
    EXPECT_EQ(sine_table[0], 0);
    EXPECT_EQ(sine_table[256], 256);
    EXPECT_EQ(sine_table[512], 0);
    EXPECT_EQ(sine_table[768], -256);
    EXPECT_EQ(sine_table[128], 181);
    struct Case {
        int32_t angle, sin, cos;
    };
    // Angles outside one turn wrap round: 1024 + 128 acts as 128, and -1 as 1023. There the sine
    // is -1.57, stored as -2.
    for (Case c : {Case{0, 0, 256}, Case{256, 256, 0}, Case{-1, -2, 256},
                   Case{1024 + 128, 181, 181}, Case{-256, -256, 0}}) {
        EXPECT_EQ(sin1024(c.angle), c.sin) << c.angle;
        EXPECT_EQ(cos1024(c.angle), c.cos) << c.angle;
    }
}

TEST_F(Toolkit, PaletteFadeCombinesSceneAndMasterLevels) {
    Palette scene;
    for (int i = 0; i < 768; i++) scene[i] = uint8_t(i % 64);
    struct Case {
        int scene_level, master_level;
    };
    // Levels outside 0 to 256 are clamped: 300 acts as 256 and -5 as 0.
    for (Case c : {Case{256, 256}, Case{256, 0}, Case{0, 256}, Case{300, 300}, Case{-5, 256},
                   Case{128, 192}}) {
        palette_fade(scene, c.scene_level, c.master_level);
        const uint8_t* out = palette_get_shadow();
        // With 128 and 192, a component of 63 becomes 63 * 128 * 192 >> 16 = 23.
        int s = std::clamp(c.scene_level, 0, 256), m = std::clamp(c.master_level, 0, 256);
        for (int i = 0; i < 720; i++)
            ASSERT_EQ(out[i], (scene[i] * s * m) >> 16) << i << " " << s << " " << m;
        // The last 16 entries, 240 to 255, come from ui_palette and follow the master level alone,
        // so they stay bright while the scene is dimmed. At 192 a component of 63 gives 47.
        for (int i = 0; i < 48; i++) ASSERT_EQ(out[720 + i], (ui_palette[i] * m) >> 8) << i;
    }
    // Full levels must change nothing: 256 * 256 is exactly 1 << 16.
    palette_fade(scene, 256, 256);
    EXPECT_EQ(0, std::memcmp(palette_get_shadow(), scene, 720));
    EXPECT_EQ(0, std::memcmp(palette_get_shadow() + 720, ui_palette, 48));
}

TEST_F(Toolkit, FrameEndFadesThePaletteThenPresentsTheFrame) {
    Palette scene;
    for (int i = 0; i < 768; i++) scene[i] = uint8_t(63 - i % 64);
    for (int i = 0; i < SCREEN_BYTES; i++) back_buffer[i] = uint8_t(i * 7);
    scene_frame_end(scene, 128, 192);
    const uint8_t* out = palette_get_shadow();
    for (int i = 0; i < 720; i++) ASSERT_EQ(out[i], (scene[i] * 128 * 192) >> 16) << i;
    for (int i = 0; i < 48; i++) ASSERT_EQ(out[720 + i], (ui_palette[i] * 192) >> 8) << i;
    static uint8_t shown[SCREEN_BYTES];
    uint8_t dac[768];
    // Reads what the machine displays, which proves that the frame was presented and not just
    // drawn.
    machine_snapshot(shown, dac);
    EXPECT_EQ(0, std::memcmp(shown, back_buffer, SCREEN_BYTES));
}

TEST_F(Toolkit, SetupBeginsOnABlackScreenAndReseeds) {
    // Puts a filled picture on the screen first, so that the black found below must come from
    // scene_setup_begin.
    std::memset(back_buffer, 77, SCREEN_BYTES);
    video_present();
    rng_next();
    scene_setup_begin(5);
    EXPECT_EQ(rng_state(), 5u);
    static uint8_t shown[SCREEN_BYTES];
    uint8_t dac[768];
    machine_snapshot(shown, dac);
    EXPECT_EQ(std::count(shown, shown + SCREEN_BYTES, 0), SCREEN_BYTES);
    EXPECT_EQ(std::count(back_buffer, back_buffer + SCREEN_BYTES, 0), SCREEN_BYTES);
    EXPECT_NE(sine_table[256], 0) << "the shared resources are there";
}

TEST(ToolkitLevels, PhaseLevelRisesAndFalls) {
    EXPECT_EQ(phase_level(0, 500), 128);
    EXPECT_EQ(phase_level(2, 500), 128);
    // The fall is 256 minus the truncated rise: 999 * 256 / 1000 = 255, which leaves 1 and not 0.
    EXPECT_EQ(phase_level(2, 999), 1);
    EXPECT_EQ(phase_level(0, 0), 0);
    EXPECT_EQ(phase_level(1, 0), 256);
    EXPECT_EQ(phase_level(1, 999), 256);
}

TEST(ToolkitPalette, GradientEndsExactlyOnBothColours) {
    Palette p{};
    palette_gradient(p, 10, 3, 20, 50, 63, 63, 63, 63);
    // The middle entry lies half way: 20 + 43 / 2 = 41 and 50 + 13 / 2 = 56, both truncated.
    const uint8_t expect[9] = {20, 50, 63, 41, 56, 63, 63, 63, 63};
    EXPECT_EQ(0, std::memcmp(p + 30, expect, 9));
    Palette q{};
    // A single entry has no steps between two ends, so a division by count - 1 would be by zero;
    // it takes the first colour.
    palette_gradient(q, 5, 1, 7, 8, 9, 60, 60, 60);
    EXPECT_EQ(q[15], 7);
    EXPECT_EQ(q[16], 8);
    EXPECT_EQ(q[17], 9);
    EXPECT_EQ(q[18], 0) << "count 1 writes one entry";
    Palette r{};
    palette_gradient(r, 0, 4, 63, 0, 10, 0, 63, 10); // falling values truncate toward zero
    EXPECT_EQ(r[3], 42);
    EXPECT_EQ(r[4], 21);
}

TEST(ToolkitPalette, PutStoresOneEntryAndNothingElse) {
    Palette p;
    std::memset(p, 9, sizeof p);
    // Entry 17 starts at byte 17 * 3 = 51; the bytes on both sides must keep their 9.
    palette_put(p, 17, 1, 2, 63);
    EXPECT_EQ(p[51], 1);
    EXPECT_EQ(p[52], 2);
    EXPECT_EQ(p[53], 63);
    EXPECT_EQ(p[50], 9);
    EXPECT_EQ(p[54], 9);
    palette_put(p, 255, 4, 5, 6); // the last entry, at the palette's end
    EXPECT_EQ(p[765], 4);
    EXPECT_EQ(p[767], 6);
    EXPECT_EQ(p[764], 9);
}

TEST(ToolkitRandom, XorshiftSequenceAndRanges) {
    rng_seed(1);
    EXPECT_EQ(rng_next(), 270369u);
    EXPECT_EQ(rng_next(), 67634689u);
    EXPECT_EQ(rng_next(), 2647435461u);
    rng_seed(1);
    // Both ends are included, which makes 25 values: 270369 % 25 = 19, and -12 + 19 = 7.
    EXPECT_EQ(rng_range(-12, 12), 7);
    // A xorshift state of 0 would stay 0 for good, so seed 0 becomes 1.
    rng_seed(0);
    EXPECT_EQ(rng_state(), 1u);
    rng_seed(5);
    uint32_t before = rng_state();
    EXPECT_EQ(rng_range(3, 3), 3);
    EXPECT_NE(rng_state(), before) << "one step also when lo equals hi";
    for (int i = 0; i < 1000; i++) {
        int32_t v = rng_range(-26, 26);
        ASSERT_GE(v, -26);
        ASSERT_LE(v, 26);
    }
}

TEST_F(Toolkit, ScatterNoiseReachesTheLastPixelAndKeepsTheStream) {
    // xorshift(s) with all upper 16 bits set: search a state whose next step has them.
    uint32_t s = 1;
    for (;;) {
        uint32_t n = s;
        n ^= n << 13;
        n ^= n >> 17;
        n ^= n << 5;
        if ((n >> 16) == 0xFFFF) break;
        s = n;
    }
    rng_seed(s);
    scatter_noise(1, 12);
    uint32_t after = rng_state();
    EXPECT_GE(back_buffer[63999], 12);
    EXPECT_LE(back_buffer[63999], 27);
    // The same random number gives both place and colour: the upper bits choose the pixel, the
    // remainder by 16 the shade from 12 to 27.
    EXPECT_EQ(back_buffer[63999], 12 + after % 16);
    rng_seed(s);
    rng_next();
    EXPECT_EQ(rng_state(), after) << "one generator step per pixel";
    uint32_t mark = rng_state();
    // Counts of zero and below draw nothing and must not advance the generator.
    scatter_noise(0, 12);
    scatter_noise(-3, 12);
    EXPECT_EQ(rng_state(), mark);
}

namespace {

// Makes a sheet of two cells, 'A' and 'B', each a 24 by 24 block inside a 4-pixel border of the
// key colour. The sheet only points into the caller's vector, which must outlive it and not be
// resized.
FontSheet flat_sheet(std::vector<uint8_t>& pixels, uint8_t value, int key) {
    pixels.assign(64 * 32, uint8_t(key));
    for (int y = 4; y < 28; y++)
        for (int x = 0; x < 64; x++)
            if (x % 32 >= 4 && x % 32 < 28) pixels[size_t(y * 64 + x)] = value;
    FontSheet f{};
    f.file_name = "none";
    f.width = 64;
    f.height = 32;
    f.cell_width = 32;
    f.cell_height = 32;
    f.cells_per_row = 2;
    f.first_code = 'A';
    f.last_code = 'B';
    f.key_colour = key;
    f.pixels = pixels.data();
    return f;
}

} // namespace

TEST_F(Toolkit, RemapLevelsSpreadsValuesOverTheRamp) {
    std::vector<uint8_t> px;
    FontSheet flat = flat_sheet(px, 1, 127);
    font_remap_levels(&flat, 32, 16);
    EXPECT_EQ(px[size_t(10 * 64 + 10)], 47) << "the brightest level maps to the ramp's top";
    EXPECT_EQ(px[0], 127) << "key pixels stay";
    std::vector<uint8_t> ramp(8);
    for (int i = 0; i < 8; i++) ramp[size_t(i)] = uint8_t(i * 2); // values 0..14, key 127
    FontSheet f{};
    f.width = 8;
    f.height = 1;
    f.key_colour = 127;
    f.pixels = ramp.data();
    font_remap_levels(&f, 32, 16);
    EXPECT_EQ(ramp[0], 32);
    EXPECT_EQ(ramp[7], 47);
    // The brightest value, 14, maps to the top, 32 + 15 = 47. Value 6 gives 6 * 15 / 14 = 6, so
    // 38.
    EXPECT_EQ(ramp[3], 32 + 6 * 15 / 14);
}

TEST_F(Toolkit, ClippedSheetTextShowsThePartOnTheScreen) {
    std::vector<uint8_t> px;
    FontSheet f = flat_sheet(px, 9, 0);
    font_draw_clipped(&f, "AB", -20, 10);
    // 'A' at x = -20: its columns 20..31 land on 0..11; glyph pixels sit in columns 4..27.
    EXPECT_EQ(back_buffer[14 * 320 + 0], 9);  // cell column 20
    EXPECT_EQ(back_buffer[14 * 320 + 7], 9);  // cell column 27
    EXPECT_EQ(back_buffer[14 * 320 + 8], 0);  // cell column 28: key colour, not drawn
    // 'B' starts one cell after 'A', at -20 + 32 = 12, and its block four columns later; column 15
    // is still border.
    EXPECT_EQ(back_buffer[14 * 320 + 16], 9); // 'B' starts at x = 12: its column 4
    EXPECT_EQ(back_buffer[14 * 320 + 15], 0);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    font_draw_clipped(&f, "A", 300, 190); // bottom-right corner: clipped both ways
    // x = 310 is cell column 10 and row 199 is cell row 9, both inside the block.
    EXPECT_EQ(back_buffer[199 * 320 + 310], 9);
    font_draw_clipped(&f, "A", -40, 0); // entirely off: nothing
    font_draw_clipped(nullptr, "A", 0, 0);
}

namespace {
std::vector<std::pair<int, int>> draw_calls;
// Stands in for a scene's draw function. It subtracts the offset, so a tile drawn at -320 shows
// the picture from column 320 on, and a misplaced tile gives wrong colours.
void record_draw(int32_t ox, int32_t oy) {
    draw_calls.push_back({ox, oy});
    // The picture: pixel (px, py) has colour (px / 10 + py / 10) & 255.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            back_buffer[y * 320 + x] = uint8_t(((x - ox) / 10 + (y - oy) / 10) & 255);
}
} // namespace

TEST_F(Toolkit, RenderToTextureDrawsTileByTile) {
    Texture t{};
    ASSERT_EQ(texture_create(&t, 640, 400), 0);
    draw_calls.clear();
    render_to_texture(&t, record_draw);
    EXPECT_EQ(draw_calls,
              (std::vector<std::pair<int, int>>{{0, 0}, {-320, 0}, {0, -200}, {-320, -200}}));
    // Samples the corners and both sides of the seams at 320 and 200, where a tile off by one
    // would show.
    for (int y : {0, 199, 200, 399})
        for (int x : {0, 319, 320, 639})
            ASSERT_EQ(t.pixels[y * 640 + x], uint8_t((x / 10 + y / 10) & 255)) << x << "," << y;
    texture_free(&t);
    Texture odd{};
    // Neither side is a multiple of the screen size, so the right tiles are cut to 80 columns and
    // the lower ones to 50 rows. The last pixel is 39 + 24 = 63.
    ASSERT_EQ(texture_create(&odd, 400, 250), 0);
    draw_calls.clear();
    render_to_texture(&odd, record_draw);
    EXPECT_EQ(draw_calls.size(), 4u);
    EXPECT_EQ(odd.pixels[249 * 400 + 399], uint8_t((399 / 10 + 249 / 10) & 255));
    texture_free(&odd);
}
