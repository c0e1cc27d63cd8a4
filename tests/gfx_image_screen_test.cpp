// gfx_image_screen_test.cpp -- raw pictures loaded onto the screen with their palette.
#include "gfx/image.h"
#include "support/gfx_media.h"
#include "video/video.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks that raw pictures and their palettes reach the back buffer and the palette copies, and
// what is left behind when a file is missing or short. The fixture adds to GfxMediaTest a buffer
// filled with UNTOUCHED and a known palette. Tests write files with write_media, call a loader,
// then compare its return code and snapshots of the screen and palette. The codes follow the
// loading order: 1 for the palette, 2 for a missing picture, 3 for a short one and 0 for success.
constexpr uint8_t UNTOUCHED = 0xEE;

class ImageScreenTest : public GfxMediaTest {
protected:
    std::vector<uint8_t> pal_bytes = std::vector<uint8_t>(768);
    void SetUp() override {
        GfxMediaTest::SetUp();
        Palette hw; // start from what this machine's DAC holds, as the show does
        palette_read_hw(hw);
        std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
        // 256 colours of 3 bytes, running from 63 down to 0 again and again, so the values stay
        // within the 6 bits per channel of a VGA DAC.
        for (int i = 0; i < 768; i++) pal_bytes[i] = uint8_t(63 - i % 64);
    }
    static std::vector<uint8_t> screen() { return {back_buffer, back_buffer + SCREEN_BYTES}; }
    // Returns a copy, so a snapshot taken before a load still holds the old colours afterwards.
    static std::vector<uint8_t> shadow() { return {palette_shadow, palette_shadow + 768}; }
};

TEST_F(ImageScreenTest, FullscreenPictureAndItsPalette) {
    std::vector<uint8_t> pic = gfx_pattern(320, 200);
    write_media("images/pic.pal", pal_bytes);
    write_media("images/pic.raw", pic);
    EXPECT_EQ(image_load_fullscreen("images\\pic.pal", "images\\pic.raw"), 0);
    EXPECT_EQ(screen(), pic);
    EXPECT_EQ(shadow(), pal_bytes);
    EXPECT_EQ(0, std::memcmp(loaded_palette, pal_bytes.data(), 768));
}

TEST_F(ImageScreenTest, AMissingOrShortPaletteLeavesScreenAndPaletteAlone) {
    write_media("images/pic.raw", gfx_pattern(320, 200));
    write_media("images/short.pal", std::vector<uint8_t>(767, 9));
    std::vector<uint8_t> shadow_before = shadow();
    // The picture file is complete in both calls, so the 1 comes from the palette alone, first
    // missing and then one byte short of 768.
    EXPECT_EQ(image_load_fullscreen("images\\absent.pal", "images\\pic.raw"), 1);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, UNTOUCHED));
    EXPECT_EQ(shadow(), shadow_before);
    EXPECT_EQ(image_load_fullscreen("images\\short.pal", "images\\pic.raw"), 1);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, UNTOUCHED));
    EXPECT_EQ(shadow(), shadow_before);
}

TEST_F(ImageScreenTest, AMissingPictureAfterItsPaletteGivesTwo) {
    write_media("images/pic.pal", pal_bytes);
    EXPECT_EQ(image_load_fullscreen("images\\pic.pal", "images\\absent.raw"), 2);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, UNTOUCHED));
    EXPECT_EQ(shadow(), pal_bytes); // the palette was set before the picture was looked for
}

TEST_F(ImageScreenTest, AShortPictureKeepsTheRowsBeforeTheShortOne) {
    std::vector<uint8_t> pic = gfx_pattern(320, 200);
    pic.pop_back();
    write_media("images/pic.pal", pal_bytes);
    write_media("images/pic.raw", pic);
    EXPECT_EQ(image_load_fullscreen("images\\pic.pal", "images\\pic.raw"), 3);
    // The file is one byte short of 64000, so rows 0 to 198 are whole and stay on the screen. The
    // last row has 319 bytes and must not be shown in part.
    EXPECT_EQ(0, std::memcmp(back_buffer, pic.data(), 199 * 320));
    for (int x = 0; x < 320; x++) ASSERT_EQ(back_buffer[199 * 320 + x], UNTOUCHED) << x;
}

TEST_F(ImageScreenTest, APartPictureLandsAtItsPlaceAndIsClippedAtTheEdges) {
    std::vector<uint8_t> pic = gfx_pattern(40, 30);
    write_media("images/pic.pal", pal_bytes);
    write_media("images/part.raw", pic);
    struct Case {
        int x, y;
    } cases[] = {{10, 20}, {300, 190}, {-25, -10}, {280, 0}};
    for (Case c : cases) {
        std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
        EXPECT_EQ(image_load_to_screen("images\\pic.pal", "images\\part.raw", 40, 30, c.x, c.y), 0);
        std::vector<uint8_t> expected(SCREEN_BYTES, UNTOUCHED);
        for (int j = 0; j < 30; j++)
            for (int i = 0; i < 40; i++) {
                int sx = c.x + i, sy = c.y + j;
                // Builds the expected screen pixel by pixel, so the comparison covers the clipped
                // part and also shows that nothing wrapped or spilled elsewhere.
                if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200)
                    expected[sy * 320 + sx] = pic[j * 40 + i];
            }
        EXPECT_EQ(screen(), expected) << c.x << "," << c.y;
    }
    // Rows wider than the screen are read whole and cut at the edge.
    std::vector<uint8_t> wide = gfx_pattern(700, 3);
    write_media("images/wide.raw", wide);
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    EXPECT_EQ(image_load_to_screen("images\\pic.pal", "images\\wide.raw", 700, 3, -100, 5), 0);
    // At x = -100 the screen shows columns 100 to 419 of each 700-pixel row. The row step of 700
    // shows that the 280 columns cut on the right were still consumed from the file.
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(0, std::memcmp(back_buffer + (5 + j) * 320, wide.data() + j * 700 + 100, 320));
    // The three rows fill y 5 to 7, so row 8 must be left alone.
    EXPECT_EQ(back_buffer[8 * 320], UNTOUCHED);
}

} // namespace
