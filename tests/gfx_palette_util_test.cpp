// gfx_palette_util_test.cpp -- palette copy, interpolation and generators.
#include "gfx/palette_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

void fill(Palette p, uint8_t v) {
    std::memset(p, v, sizeof(Palette));
}

struct LerpCase {
    uint8_t from, to;
    float t;
    uint8_t expected;
};

TEST(PaletteLerp, ConvertsEachByteTruncatingTowardsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LerpCase cases[] = {
        {0, 63, 0.5f, 31}, // 31.5
        {63, 0, 0.5f, 31}, // 31.5 from above: truncation, not rounding
        {0, 63, 0.0f, 0},     {0, 63, 1.0f, 63}, {10, 20, 0.25f, 12}, // 12.5
        {10, 20, 2.0f, 30},                                           // t is not clamped
        {10, 20, -1.0f, 0},   {1, 0, 1.5f, 0},                        // -0.5 goes to 0, not to -1
        {10, 20, -2.0f, 246},                                         // -10 stored as a byte
        {0, 63, 1e30f, 255}, // beyond the int range: saturates
        {0, 63, -1e30f, 0},  // INT_MIN's low byte
        {5, 63, nan, 0},
    };
    for (const LerpCase& c : cases) {
        Palette from, to, out;
        fill(from, c.from);
        fill(to, c.to);
        fill(out, 0xAA);
        palette_lerp(out, from, to, c.t);
        for (int i = 0; i < 768; i++)
            ASSERT_EQ(out[i], c.expected) << int(c.from) << "->" << int(c.to) << " t=" << c.t;
    }
}

TEST(PaletteLerp, WorksPerByteAndInPlace) {
    Palette from, to;
    for (int i = 0; i < 768; i++) {
        from[i] = uint8_t(i % 64);
        to[i] = uint8_t(63 - i % 64);
    }
    Palette expected;
    for (int i = 0; i < 768; i++) {
        float a = float(from[i]);
        expected[i] = uint8_t(int(a + (float(to[i]) - a) * 0.3f));
    }
    palette_lerp(from, from, to, 0.3f); // out is from
    EXPECT_EQ(0, std::memcmp(from, expected, 768));
}

TEST(PaletteCopy, CopiesAllBytesEvenOntoItself) {
    Palette a, b;
    for (int i = 0; i < 768; i++) a[i] = uint8_t(i * 7);
    fill(b, 0);
    palette_copy(b, a);
    EXPECT_EQ(0, std::memcmp(a, b, 768));
    palette_copy(a, a);
    EXPECT_EQ(0, std::memcmp(a, b, 768));
}

TEST(PaletteGenerators, GreyIsAQuarterOfTheIndex) {
    Palette p;
    palette_make_grey(p);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(p[3 * i + c], i / 4) << i;
}

TEST(PaletteGenerators, RampsRunFromTheirChannelToWhite) {
    void (*makers[3])(Palette) = {palette_make_red_ramp, palette_make_green_ramp,
                                  palette_make_blue_ramp};
    for (int own = 0; own < 3; own++) {
        Palette p;
        fill(p, 0xAA);
        makers[own](p);
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << own; // entry 0 black
        for (int i = 1; i < 256; i++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(p[3 * i + c], c == own ? 63 : 63 * i / 255) << own << " " << i;
        EXPECT_EQ(p[3 * 128 + (own + 1) % 3], 31); // 63 * 128 / 255 = 31.6
        EXPECT_EQ(p[3 * 255 + (own + 2) % 3], 63); // white at the top
    }
}

TEST(PaletteGenerators, HueWheelGoesRoundTheSixSectors) {
    Palette p;
    fill(p, 0xAA);
    palette_make_hue_wheel(p);
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    struct Entry {
        int index, r, g, b;
    };
    // Entry i + 1 holds hue i / 255 of a turn: h = 6i / 255.
    const Entry known[] = {
        {1, 63, 0, 0},    // i 0: red
        {44, 62, 63, 0},  // i 43: h 1.01, sector 1, f 0.012: 1 - f = 0.988 -> 62
        {129, 0, 62, 63}, // i 128: h 3.01, sector 3
        {255, 63, 0, 1},  // i 254: h 5.976, sector 5: 1 - f = 0.0235 -> 1
        {22, 63, 31, 0},  // i 21: h 0.494, sector 0: g = 0.494 * 63 = 31.1
    };
    for (const Entry& e : known) {
        EXPECT_EQ(p[3 * e.index], e.r) << e.index;
        EXPECT_EQ(p[3 * e.index + 1], e.g) << e.index;
        EXPECT_EQ(p[3 * e.index + 2], e.b) << e.index;
    }
    // Every colour of the wheel is fully saturated: one channel at 63 and one at 0.
    for (int i = 1; i < 256; i++) {
        int hi = 0, lo = 63;
        for (int c = 0; c < 3; c++) {
            ASSERT_LE(p[3 * i + c], 63) << i;
            hi = std::max(hi, int(p[3 * i + c]));
            lo = std::min(lo, int(p[3 * i + c]));
        }
        EXPECT_EQ(hi, 63) << i;
        EXPECT_EQ(lo, 0) << i;
    }
}

} // namespace
