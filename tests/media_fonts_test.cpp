// Checks of the two picture fonts mkmedia writes (font2\font.raw and font2\16X16_F2.raw).
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct FontCase {
    const char* file;
    int width, height, cell, per_row, key, margin;
    friend std::ostream& operator<<(std::ostream& os, const FontCase& f) { return os << f.file; }
};

// margin: empty columns at each side of every cell, so that letters never touch
const FontCase FONTS[] = {
    {"font.raw", 320, 192, 32, 10, 127, 2},
    {"16X16_F2.raw", 320, 48, 16, 20, 0, 1},
};

class MediaFont : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override { px = media_read(media_dir() + "/font2/" + GetParam().file); }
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
    ASSERT_FALSE(levels.empty());
    // a ramp of levels, darkest to brightest, that the remap spreads over 16 entries
    EXPECT_EQ(*levels.rbegin(), 15);
    EXPECT_LE(*levels.begin(), 2);
    EXPECT_GE(levels.size(), 10u);
    // the words the scenes show are shaded, not flat
    for (const char* word : {"DES MOTS", "JE TE MIRE", "MITRAILLE", "#TRAQUER", "ROUTE"}) {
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
                EXPECT_EQ(at(code, m, y), f.key) << "code " << code << " row " << y;
                EXPECT_EQ(at(code, f.cell - 1 - m, y), f.key) << "code " << code << " row " << y;
            }
}

TEST_P(MediaFont, LettersAndDigitsAreDistinct) {
    const FontCase& f = GetParam();
    ASSERT_EQ(px.size(), size_t(f.width) * f.height);
    auto shape = [&](int code) {
        std::vector<bool> s;
        for (int y = 0; y < f.cell; y++)
            for (int x = 0; x < f.cell; x++) s.push_back(at(code, x, y) != f.key);
        return s;
    };
    for (int a = '0'; a <= 'Z'; a++)
        for (int b = a + 1; b <= 'Z'; b++) {
            if ((a > '9' && a < 'A') || (b > '9' && b < 'A')) continue;
            auto sa = shape(a), sb = shape(b);
            int diff = 0;
            for (size_t i = 0; i < sa.size(); i++) diff += sa[i] != sb[i];
            EXPECT_GE(diff, f.cell) << char(a) << " and " << char(b) << " look alike";
        }
}

INSTANTIATE_TEST_SUITE_P(Fonts, MediaFont, ::testing::ValuesIn(FONTS), [](const auto& info) {
    return std::string(info.param.cell == 32 ? "Large" : "Small");
});

} // namespace
