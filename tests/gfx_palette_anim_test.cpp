// gfx_palette_anim_test.cpp -- palette rotations and scaling, as they reach the DAC.
#include "gfx/palette_util.h"
#include "platform/model/machine.h"
#include "support/gfx_media.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class PaletteAnimTest : public GfxMediaTest {
protected:
    Palette pal;
    void SetUp() override {
        GfxMediaTest::SetUp();
        Palette hw; // start from what this machine's DAC holds, as the show does
        palette_read_hw(hw);
        for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 5 + i / 3) % 64);
    }
    // The 768 bytes the DAC holds.
    static std::vector<uint8_t> dac() {
        static uint8_t pixels[64000];
        std::vector<uint8_t> d(768);
        machine_snapshot(pixels, d.data());
        return d;
    }
    static std::vector<uint8_t> bytes(const Palette p) { return {p, p + 768}; }
    // Palette p with entries moved: entry i takes old entry from[i - first] for i in first..last.
    static std::vector<uint8_t> moved(const Palette p, int first, int last, int shift) {
        std::vector<uint8_t> out(p, p + 768);
        int n = last - first + 1;
        for (int i = first; i <= last; i++) {
            int src = first + ((i - first + shift) % n + n) % n;
            for (int c = 0; c < 3; c++) out[3 * i + c] = p[3 * src + c];
        }
        return out;
    }
};

TEST_F(PaletteAnimTest, RotateDownMovesEntriesTowardsTheLowerIndex) {
    std::vector<uint8_t> expected = moved(pal, 16, 31, +1); // entry n takes n + 1, 31 takes 16
    palette_rotate_down(pal, 16, 31);
    EXPECT_EQ(bytes(pal), expected);
    EXPECT_EQ(bytes(palette_shadow), expected);
    EXPECT_EQ(dac(), expected);
}

TEST_F(PaletteAnimTest, RotateUpMovesEntriesTowardsTheHigherIndex) {
    std::vector<uint8_t> expected = moved(pal, 0, 255, -1); // entry n takes n - 1, 0 takes 255
    palette_rotate_up(pal, 0, 255);
    EXPECT_EQ(bytes(pal), expected);
    EXPECT_EQ(dac(), expected);
    palette_rotate_down(pal, 0, 255); // and back
    expected = moved(pal, 0, 0, 0);
    EXPECT_EQ(bytes(pal), expected);
    EXPECT_EQ(dac(), expected);
}

TEST_F(PaletteAnimTest, RotationOfOneEntryOrABadRangeStillSetsThePalette) {
    std::vector<uint8_t> before = bytes(pal);
    struct Range {
        int first, last;
    } ranges[] = {{5, 5}, {255, 255}, {20, 10}, {-1, 10}, {250, 256}};
    for (Range r : ranges) {
        Palette black{};
        palette_set(black);
        ASSERT_EQ(dac(), std::vector<uint8_t>(768, 0));
        palette_rotate_down(pal, r.first, r.last);
        EXPECT_EQ(bytes(pal), before) << r.first << ".." << r.last;
        EXPECT_EQ(dac(), before) << r.first << ".." << r.last;
        palette_set(black);
        palette_rotate_up(pal, r.first, r.last);
        EXPECT_EQ(bytes(pal), before) << r.first << ".." << r.last;
        EXPECT_EQ(dac(), before) << r.first << ".." << r.last;
    }
}

TEST_F(PaletteAnimTest, ScaleApplyTruncatesIntoTheShadowOnly) {
    std::vector<uint8_t> before = bytes(pal);
    palette_scale_apply(pal, 0.5f);
    EXPECT_EQ(bytes(pal), before); // the caller's palette is not changed
    std::vector<uint8_t> half(768);
    for (int i = 0; i < 768; i++) half[i] = uint8_t(pal[i] / 2);
    EXPECT_EQ(bytes(palette_shadow), half);
    EXPECT_EQ(dac(), half);

    palette_scale_apply(pal, 1.5f); // 63 -> 94: stored as it is
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette_shadow[i], uint8_t(int(pal[i] * 1.5f))) << i;
}

} // namespace
