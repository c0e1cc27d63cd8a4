// Checks of the two picture fonts mkmedia writes (font2\font.raw and font2\16X16_F2.raw).
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "support/media_files.h"
#include "toolkit/effects.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include <set>

namespace {

struct FontCase {
    const char* file;
    // The sheet is a grid of square cells of `cell` pixels, read row by row from code 32. Both
    // fonts hold 60 cells, codes 32 to 91: 10 by 6 in the large one, 20 by 3 in the small one.
    // `key` is the pixel value that means background.
    int width, height, cell, per_row, key, margin;
    // Lets gtest print a failing parameter as its file name instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const FontCase& f) { return os << f.file; }
};

// margin: empty columns at each side of every cell, so that letters never touch
const FontCase FONTS[] = {
    {"font.raw", 320, 192, 32, 10, 127, 2},
    {"16X16_F2.raw", 320, 48, 16, 20, 0, 1},
};

class MediaFont : public ::testing::TestWithParam<FontCase> {
protected:
    // The size is not checked here, so each test asserts it before calling at(), which indexes px
    // without bounds checks.
    void SetUp() override { px = media_read(media_dir() + "/font2/" + GetParam().file); }
    // Takes codes 32 to 91 only. For 'A' (65) in the large font, n is 33, so row 3 and column 3 of
    // the grid: the cell's top left pixel is at 96,96 of the sheet.
    uint8_t at(int code, int x, int y) const {
        const FontCase& f = GetParam();
        int n = code - 32;
        return px[((n / f.per_row) * f.cell + y) * f.width + (n % f.per_row) * f.cell + x];
    }
    int ink(int code) const {
        int n = 0;
        for (int y = 0; y < GetParam().cell; y++)
            for (int x = 0; x < GetParam().cell; x++) n += at(code, x, y) != GetParam().key;
        return n;
    }
    MediaBytes px;
};

TEST_P(MediaFont, SizeAndCodesWithGlyphs) {
    const FontCase& f = GetParam();
    ASSERT_EQ(px.size(), size_t(f.width) * f.height);
    EXPECT_EQ(ink(' '), 0) << "the space is empty";
    int area = f.cell * f.cell;
    for (int code = 33; code <= 91; code++) {
        // The bounds catch blank and nearly solid cells: 25 to 768 inked pixels out of 1024 in the
        // large font, 6 to 192 out of 256 in the small one.
        EXPECT_GE(ink(code), area / 40) << "code " << code;
        EXPECT_LE(ink(code), area * 3 / 4) << "code " << code;
    }
}

TEST_P(MediaFont, ShadingLevelsForTheRemap) {
    const FontCase& f = GetParam();
    ASSERT_EQ(px.size(), size_t(f.width) * f.height);
    std::set<int> levels;
    for (uint8_t v : px)
        if (v != f.key) levels.insert(v);
    // Fatal, because the lines below dereference the first and last elements of the set.
    ASSERT_FALSE(levels.empty());
    // a ramp of levels, darkest to brightest, that the remap spreads over 16 entries
    EXPECT_EQ(*levels.rbegin(), 15);
    EXPECT_LE(*levels.begin(), 2);
    EXPECT_GE(levels.size(), 10u);
    // the words the scenes show are shaded, not flat
    for (const char* word : {"DES MOTS", "JE TE MIRE", "MITRAILLE", "#TRAQUER", "ROUTE"}) {
        // Levels are gathered over the whole word, so a single letter may use fewer than eight.
        std::set<int> used;
        for (const char* c = word; *c; c++)
            for (int y = 0; y < f.cell; y++)
                for (int x = 0; x < f.cell; x++)
                    if (at(*c, x, y) != f.key) used.insert(at(*c, x, y));
        EXPECT_GE(used.size(), 8u) << word;
    }
}

TEST_P(MediaFont, KeyColourAroundTheGlyphs) {
    const FontCase& f = GetParam();
    ASSERT_EQ(px.size(), size_t(f.width) * f.height);
    for (int code = 32; code <= 91; code++)
        for (int y = 0; y < f.cell; y++)
            for (int m = 0; m < f.margin; m++) {
                // Counts inwards from both edges: with a margin of 2 and 32-pixel cells, columns 0
                // and 1 on the left, 31 and 30 on the right.
                EXPECT_EQ(at(code, m, y), f.key) << "code " << code << " row " << y;
                EXPECT_EQ(at(code, f.cell - 1 - m, y), f.key) << "code " << code << " row " << y;
            }
}

TEST_P(MediaFont, LettersAndDigitsAreDistinct) {
    const FontCase& f = GetParam();
    ASSERT_EQ(px.size(), size_t(f.width) * f.height);
    // Keeps only ink or background for each pixel, so two letters that differ in shading alone
    // count as the same shape.
    auto shape = [&](int code) {
        std::vector<bool> s;
        for (int y = 0; y < f.cell; y++)
            for (int x = 0; x < f.cell; x++) s.push_back(at(code, x, y) != f.key);
        return s;
    };
    for (int a = '0'; a <= 'Z'; a++)
        for (int b = a + 1; b <= 'Z'; b++) {
            // Skips the punctuation between '9' and 'A', codes 58 to 64.
            if ((a > '9' && a < 'A') || (b > '9' && b < 'A')) continue;
            auto sa = shape(a), sb = shape(b);
            int diff = 0;
            for (size_t i = 0; i < sa.size(); i++) diff += sa[i] != sb[i];
            EXPECT_GE(diff, f.cell) << char(a) << " and " << char(b) << " look alike";
        }
}

// The show's own loader reads both fonts by their DOS names and draws the scenes' words with the
// key colour left out.
class MediaFontShow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(media_dir().empty());
        media_boot();
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        // 200 is neither key and lies above the top glyph level of 15, so a pixel that no longer
        // holds 200 has been drawn.
        std::memset(back_buffer, 200, SCREEN_BYTES);
    }
    void TearDown() override {
        video_free_back_buffer();
        machine_shutdown();
    }
};

TEST_F(MediaFontShow, LargeFontDrawsJeTeMireAcrossTheScreen) {
    // These figures repeat the FONTS entry for the same file and must change with it.
    FontSheet sheet{"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};
    ASSERT_EQ(sheet_load(&sheet), 1);
    sheet_draw_text_centred(&sheet, "JE TE MIRE", 6);
    // Both start off the screen, so a call that draws nothing fails the limits below.
    int left = 320, right = -1;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t v = back_buffer[y * SCREEN_W + x];
            EXPECT_NE(v, 127) << "the key colour reached the screen at " << x << "," << y;
            if (v != 200) {
                EXPECT_GE(y, 6);
                EXPECT_LT(y, 38);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // ten cells of 32 pixels fill the width; the letters keep a margin inside their cells
    EXPECT_GE(left, 2);
    EXPECT_LE(left, 8);
    EXPECT_GE(right, 311);
    // The last cell covers columns 288 to 319; its two margin columns leave 317 as the last that
    // can hold ink.
    EXPECT_LE(right, 317);
    sheet_free(&sheet);
}

TEST_F(MediaFontShow, SmallFontLoadsAndLeavesItsKeyOut) {
    FontSheet sheet{"font2\\16X16_F2.raw", 320, 48, 16, 16, 20, 32, 91, 0, nullptr};
    ASSERT_EQ(sheet_load(&sheet), 1);
    sheet_draw_text(&sheet, "DES MOTS", 10, 100);
    int drawn = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t v = back_buffer[y * SCREEN_W + x];
            if (v == 200) continue;
            drawn++;
            EXPECT_NE(v, 0);
            EXPECT_GE(x, 10);
            // Eight characters of 16 pixels, the space included, end before column 138.
            EXPECT_LT(x, 10 + 8 * 16);
            EXPECT_GE(y, 100);
            EXPECT_LT(y, 116);
        }
    EXPECT_GE(drawn, 300);
    sheet_free(&sheet);
}

TEST_F(MediaFontShow, RemapSpreadsTheLevelsOverTheWholeRamp) {
    FontSheet big{"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};
    FontSheet small{"font2\\16X16_F2.raw", 320, 48, 16, 16, 20, 32, 91, 0, nullptr};
    ASSERT_EQ(sheet_load(&big), 1);
    ASSERT_EQ(sheet_load(&small), 1);
    // The sheet's pixels are rewritten in place, to 16 entries from the given base: 32 to 47 here,
    // 16 to 31 for the small font.
    font_remap_levels(&big, 32, 16);
    font_remap_levels(&small, 16, 16);
    std::set<int> big_used, small_used;
    for (int i = 0; i < 320 * 192; i++)
        if (big.pixels[i] != 127) big_used.insert(big.pixels[i]);
    for (int i = 0; i < 320 * 48; i++)
        if (small.pixels[i] != 0) small_used.insert(small.pixels[i]);
    // the brightest level reaches the top of each ramp and nothing falls outside it
    ASSERT_FALSE(big_used.empty());
    ASSERT_FALSE(small_used.empty());
    EXPECT_EQ(*big_used.begin(), 32);
    EXPECT_EQ(*big_used.rbegin(), 47);
    EXPECT_GE(big_used.size(), 12u);
    // Only a lower limit here, while the large font must reach its first entry exactly.
    EXPECT_GE(*small_used.begin(), 16);
    EXPECT_EQ(*small_used.rbegin(), 31);
    EXPECT_GE(small_used.size(), 10u);
    sheet_free(&big);
    sheet_free(&small);
}

// Test names may hold only letters, digits and underscores, so the file names with their dots
// cannot serve; the cell size picks a distinct word for each font.
INSTANTIATE_TEST_SUITE_P(Fonts, MediaFont, ::testing::ValuesIn(FONTS), [](const auto& info) {
    return std::string(info.param.cell == 32 ? "Large" : "Small");
});

} // namespace
