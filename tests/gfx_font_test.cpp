// Tests of glyph sets, the built-in fonts, the BIOS ROM font and glyph drawing.
#include "gfx/font.h"
#include "gfx/font_tables.h"
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "support/test_machine.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises glyph storage, the built-in glyph tables and the drawing that turns either a GlyphSet
// or the BIOS ROM table into pixels. Storage and table tests work in memory alone, while the
// FontTest cases boot a machine; those that draw use one ink colour over a filled back buffer and
// read the pixels back, often as row bit patterns that compare directly with the tables. The
// built-in fonts are globals shared by the tests, so the fixture frees their sets after each case.
// The closing test boots a machine of its own for each size of font file.
const uint8_t ROM_TABLE[1024] = {
#include "platform/model/rom_font_8x8.inc"
};

constexpr uint8_t BACKGROUND = 7;
// Must differ from BACKGROUND; capture reports a pixel of any third colour as a failure.
constexpr uint8_t INK = 42;

class FontTest : public testing::Test {
protected:
    void SetUp() override {
        MachineConfig config = test_machine_config();
        config.card = MachineCard::Absent;
        machine_boot(config);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        std::memset(back_buffer, BACKGROUND, SCREEN_BYTES);
    }
    void TearDown() override {
        // The built-in fonts outlive the test, so their sets go here and the next test starts with
        // none built. A test that built nothing passes null pointers, which glyphset_free accepts.
        glyphset_free(&font_8x8.glyph_set);
        glyphset_free(&font_8x16.glyph_set);
        glyphset_free(&font_16x16.glyph_set);
        video_free_back_buffer();
        machine_shutdown();
    }
    static uint8_t at(int x, int y) { return back_buffer[y * SCREEN_W + x]; }
    // The screen rectangle at (x, y) as row bit patterns: bit (w - 1 - j) set where pixel j is INK.
    static std::vector<unsigned> capture(int x, int y, int w, int h) {
        std::vector<unsigned> rows;
        for (int r = 0; r < h; ++r) {
            unsigned bits = 0;
            for (int j = 0; j < w; ++j) {
                const uint8_t p = at(x + j, y + r);
                EXPECT_TRUE(p == INK || p == BACKGROUND) << "pixel " << x + j << "," << y + r;
                // The leftmost pixel becomes the highest bit, as in the tables: with w = 8, j = 0
                // sets 0x80 and j = 7 sets 0x01.
                if (p == INK) bits |= 1u << (w - 1 - j);
            }
            rows.push_back(bits);
        }
        return rows;
    }
    // Counts over the whole screen, which finds stray pixels that a capture of the glyph's box
    // would miss.
    static int ink_count() {
        int n = 0;
        for (int i = 0; i < SCREEN_BYTES; ++i) n += back_buffer[i] == INK;
        return n;
    }
};

std::vector<unsigned> rows8(const uint8_t* g, int n) {
    return std::vector<unsigned>(g, g + n);
}

TEST(GlyphSet, InitSizesByKindAndRejectsOthers) {
    const struct { int kind, bytes; } kinds[] = {{0, 8}, {1, 16}, {2, 32}};
    for (auto k : kinds) {
        GlyphSet set;
        ASSERT_EQ(glyphset_init(&set, k.kind), 0);
        EXPECT_EQ(set.bytes_per_glyph, k.bytes);
        EXPECT_EQ(set.count, 0);
        EXPECT_EQ(set.capacity, 256);
        for (int s : set.slot) ASSERT_EQ(s, -1);
        for (int i = 0; i < 256 * k.bytes; ++i) ASSERT_EQ(set.data[i], 0);
        // glyphset_free wants the address of a pointer to a heap record, so the set is moved to
        // one by its bytes. The copy now owns data, and the stack record must not be freed as
        // well.
        auto* p = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
        std::memcpy(p, &set, sizeof set);
        glyphset_free(&p);
        EXPECT_EQ(p, nullptr);
    }
    GlyphSet bad;
    // Kind 3 is refused with 1, yet the record is left in a defined state, with no bitmaps and no
    // slots taken, so later calls on it can tell.
    EXPECT_EQ(glyphset_init(&bad, 3), 1);
    EXPECT_EQ(bad.data, nullptr);
    const uint8_t rows[8] = {0xFF};
    glyphset_define_8(&bad, 'A', rows); // a set without bitmaps ignores definitions
    EXPECT_EQ(bad.count, 0);
    EXPECT_EQ(bad.slot['A'], -1);
}

TEST(GlyphSet, DefineTakesSlotsInOrderAndRedefinesInPlace) {
    GlyphSet* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, 1), 0);
    uint8_t a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<uint8_t>(i + 1), b[i] = static_cast<uint8_t>(0xF0 | i);
    // Slots follow the order of definition, not the code: 'z' is defined first and takes slot 0,
    // 0xE9 takes slot 1, whose 16 bytes start at data + 16.
    glyphset_define_16(set, 'z', a);
    glyphset_define_16(set, 0xE9, b);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(set->slot['z'], 0);
    EXPECT_EQ(set->slot[0xE9], 1);
    EXPECT_EQ(std::memcmp(set->data + 16, b, 16), 0);
    // A code that has a slot is overwritten there, so the count stays 2.
    glyphset_define_16(set, 'z', b);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(std::memcmp(set->data, b, 16), 0);
    // A full set ignores new codes but still redefines the ones it has.
    set->capacity = 2;
    // Lowering the capacity to the current count makes the set full without defining 256 codes.
    // 'q' has no slot and finds no room, while 0xE9 already owns slot 1.
    glyphset_define_16(set, 'q', a);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(set->slot['q'], -1);
    glyphset_define_16(set, 0xE9, a);
    EXPECT_EQ(std::memcmp(set->data + 16, a, 16), 0);
    glyphset_free(&set);
    EXPECT_EQ(set, nullptr);
    glyphset_free(&set); // null: nothing
    glyphset_free(nullptr);
}

TEST(GlyphSet, Define16x16StoresHighByteFirstAndNeedsRoom) {
    GlyphSet* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, 2), 0);
    uint16_t rows[16] = {};
    rows[0] = 0x1234;
    rows[15] = 0xABCD;
    glyphset_define_16x16(set, 'A', rows);
    // Splitting by value and not by memory order keeps the left half of a row first on any host:
    // row 0 is 12 34, and row 15 lies at bytes 30 and 31.
    EXPECT_EQ(set->data[0], 0x12);
    EXPECT_EQ(set->data[1], 0x34);
    EXPECT_EQ(set->data[30], 0xAB);
    EXPECT_EQ(set->data[31], 0xCD);
    glyphset_free(&set);

    // 32 bytes of rows do not fit an 8x8 set's 8-byte glyphs: refused, nothing overwritten.
    set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, 0), 0);
    // The set is empty, so lack of slots is not the reason for refusal; a refused glyph must not
    // use up a slot either.
    glyphset_define_16x16(set, 0xFF, rows);
    uint8_t tall[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    glyphset_define_16(set, 0xFF, tall);
    EXPECT_EQ(set->count, 0);
    EXPECT_EQ(set->slot[0xFF], -1);
    glyphset_free(&set);
}

TEST_F(FontTest, BuiltInSetsHoldEveryCodeInItsOwnSlot) {
    font_build_8x8();
    font_build_8x16();
    font_build_16x16();
    const struct {
        const Font* font;
        int kind, bytes, advance;
    } fonts[] = {{&font_8x8, 0, 8, 8}, {&font_8x16, 1, 16, 8}, {&font_16x16, 2, 32, 16}};
    for (auto f : fonts) {
        ASSERT_NE(f.font->glyph_set, nullptr);
        const GlyphSet& set = *f.font->glyph_set;
        EXPECT_EQ(f.font->uses_glyph_set, 1);
        EXPECT_EQ(f.font->advance, f.advance);
        EXPECT_EQ(set.kind, f.kind);
        EXPECT_EQ(set.count, 256);
        // Slot and code coincide, which lets the checks below find glyph c at c * bytes without
        // going through slot.
        for (int c = 0; c < 256; ++c) ASSERT_EQ(set.slot[c], c);
        // Blank codes 0x00, 0x20 and 0xFF; every printable ASCII code has ink.
        for (int c : {0x00, 0x20, 0xFF}) {
            for (int i = 0; i < f.bytes; ++i) EXPECT_EQ(set.data[c * f.bytes + i], 0) << c;
        }
        for (int c = 0x21; c < 0x7F; ++c) {
            int ink = 0;
            for (int i = 0; i < f.bytes; ++i) ink |= set.data[c * f.bytes + i];
            EXPECT_NE(ink, 0) << "code " << c << " of kind " << f.kind;
        }
    }
    // Building again keeps the set already built.
    GlyphSet* first = font_8x8.glyph_set;
    font_build_8x8();
    EXPECT_EQ(font_8x8.glyph_set, first);
    // Freeing a built-in set clears its font record, and the next build makes a new one.
    glyphset_free(&font_8x8.glyph_set);
    EXPECT_EQ(font_8x8.glyph_set, nullptr);
    font_build_8x8();
    ASSERT_NE(font_8x8.glyph_set, nullptr);
    EXPECT_EQ(font_8x8.glyph_set->count, 256);
    glyphset_free(&font_8x16.glyph_set);
    EXPECT_EQ(font_8x16.glyph_set, nullptr);
    // The font record must be cleared even when the set is freed through another variable, or
    // font_16x16 would keep a pointer to freed memory.
    GlyphSet* alias = font_16x16.glyph_set;
    glyphset_free(&alias);
    EXPECT_EQ(font_16x16.glyph_set, nullptr);
}

TEST(BuiltInGlyphs, CreditsFillTheCallersSixteenBySixteenSet) {
    auto* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, GLYPH_16X16), 0);
    font_build_credits(set);
    EXPECT_EQ(set->count, 256);
    for (int c = 0; c < 256; ++c) ASSERT_EQ(set->slot[c], c);
    // Glyphs take 32 bytes and rows 2, so row 2 of code 65 starts at 65 * 32 + 4 = 2084.
    EXPECT_EQ(set->data['A' * 32 + 4], 0x0E); // row 2 of 'A' is 0E00
    EXPECT_EQ(set->data['A' * 32 + 5], 0x00);
    glyphset_free(&set);

    // A set of another kind is left as it is.
    set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, GLYPH_8X16), 0);
    font_build_credits(set);
    EXPECT_EQ(set->count, 0);
    glyphset_free(&set);
    font_build_credits(nullptr);
}

TEST(BuiltInGlyphs, KeepTheGivenRows) {
    const uint8_t smiley[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    const uint8_t a8[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    const uint8_t e8[8] = {0x0C, 0x18, 0x7C, 0xC6, 0xFE, 0xC0, 0x7C, 0x00};
    EXPECT_EQ(rows8(FONT_8X8_GLYPHS[1], 8), rows8(smiley, 8));
    EXPECT_EQ(rows8(FONT_8X8_GLYPHS['A'], 8), rows8(a8, 8));
    EXPECT_EQ(rows8(FONT_8X8_GLYPHS[0x82], 8), rows8(e8, 8));

    const uint8_t a16[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                             0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    const uint8_t e16[16] = {0x00, 0x0C, 0x18, 0x30, 0x00, 0x7C, 0xC6, 0xFE,
                             0xC0, 0xC0, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(rows8(FONT_8X16_GLYPHS['A'], 16), rows8(a16, 16));
    EXPECT_EQ(rows8(FONT_8X16_GLYPHS[0x82], 16), rows8(e16, 16));

    const uint16_t bold_a[16] = {0x0000, 0x0000, 0x03C0, 0x07E0, 0x0FF0, 0x1E78, 0x3C3C, 0x3C3C,
                                 0x3FFC, 0x3C3C, 0x3C3C, 0x3C3C, 0x3C3C, 0x0000, 0x0000, 0x0000};
    const uint16_t credits_a[16] = {0x0000, 0x0000, 0x0E00, 0x1F00, 0x1980, 0x19F0, 0x1FF0, 0x3CC0,
                                    0x1860, 0x1860, 0x3870, 0x3870, 0x3060, 0x0000, 0x0000, 0x0000};
    // Both arrays hold uint16_t in host order, so a byte comparison is valid here, unlike for the
    // split rows in a GlyphSet.
    EXPECT_EQ(std::memcmp(FONT_16X16_GLYPHS['A'], bold_a, sizeof bold_a), 0);
    EXPECT_EQ(std::memcmp(FONT_CREDITS_GLYPHS['A'], credits_a, sizeof credits_a), 0);
}

TEST(BuiltInGlyphs, CreditsShowTheBoxWhereLatin1HasNoCharacter) {
    const uint16_t box[16] = {0x0000, 0x03E0, 0x0220, 0x0220, 0x0220, 0x0220, 0x0220, 0x0220,
                              0x0220, 0x0220, 0x0220, 0x03E0, 0x0000, 0x0000, 0x0000, 0x0000};
    for (int c = 0; c < 256; ++c) {
        // The boxed codes are the 32 below 0x20, the 33 from 0x7F to 0x9F, and 0xAD: 66 in all.
        // Comparing is_box with boxed also catches a box at a code that should have its own glyph.
        const bool boxed = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD;
        const bool is_box = std::memcmp(FONT_CREDITS_GLYPHS[c], box, sizeof box) == 0;
        EXPECT_EQ(is_box, boxed) << "code " << c;
        int ink = 0;
        for (uint16_t r : FONT_CREDITS_GLYPHS[c]) ink |= r;
        // The box counts as ink, so only the two spaces may be empty.
        EXPECT_EQ(ink == 0, c == 0x20 || c == 0xA0) << "code " << c;
    }
}

TEST(BuiltInGlyphs, FrenchLettersAreAccentedBaseLetters) {
    // Each accented letter of the show's texts differs from its base letter and keeps most of
    // its ink (capitals give up a row to the accent).
    const struct {
        uint8_t code, base;
    } letters[] = {{0x85, 'a'}, {0x83, 'a'}, {0x84, 'a'}, {0x87, 'c'},  {0x8A, 'e'},
                   {0x82, 'e'}, {0x88, 'e'}, {0x89, 'e'}, {0x8C, 0xD5}, {0x8B, 0xD5},
                   {0x93, 'o'}, {0x94, 'o'}, {0x97, 'u'}, {0x96, 'u'},  {0x81, 'u'},
                   {0xB7, 'A'}, {0xB6, 'A'}, {0x80, 'C'}, {0xD4, 'E'},  {0x90, 'E'},
                   {0xD2, 'E'}, {0xD7, 'I'}, {0xE2, 'O'}, {0xEB, 'U'},  {0xEA, 'U'}};
    auto ink = [](const uint8_t* g, int n) {
        int k = 0;
        for (int i = 0; i < n; ++i) k += __builtin_popcount(g[i]);
        return k;
    };
    for (auto l : letters) {
        SCOPED_TRACE(testing::Message() << std::hex << int(l.code));
        EXPECT_NE(std::memcmp(FONT_8X8_GLYPHS[l.code], FONT_8X8_GLYPHS[l.base], 8), 0);
        EXPECT_NE(std::memcmp(FONT_8X16_GLYPHS[l.code], FONT_8X16_GLYPHS[l.base], 16), 0);
        // Integer arithmetic sets the limit: the 8x8 'A' has 30 pixels, 30 * 3 / 4 gives 22, so
        // its accented forms need at least 23.
        EXPECT_GT(ink(FONT_8X8_GLYPHS[l.code], 8), ink(FONT_8X8_GLYPHS[l.base], 8) * 3 / 4);
        EXPECT_GT(ink(FONT_8X16_GLYPHS[l.code], 16), ink(FONT_8X16_GLYPHS[l.base], 16) * 3 / 4);
    }
    // « and » are mirror images of each other within the 7 columns glyphs use.
    for (int r = 0; r < 8; ++r) {
        uint8_t mirrored = 0;
        for (int j = 0; j < 8; ++j) {
            if (FONT_8X8_GLYPHS[0xAE][r] & (1 << j)) mirrored |= 0x80 >> j;
        }
        // Reversing all 8 columns puts a 7-column glyph one pixel too far right, hence the shift:
        // column 0 (0x80) becomes 0x01, then 0x02, which is column 6.
        EXPECT_EQ(static_cast<uint8_t>(mirrored << 1), FONT_8X8_GLYPHS[0xAF][r]) << "row " << r;
    }
}

TEST(BuiltInGlyphs, RomTableIsTheFirstHalfOfThe8x8Set) {
    EXPECT_EQ(std::memcmp(ROM_TABLE, FONT_8X8_GLYPHS, sizeof ROM_TABLE), 0);
}

TEST_F(FontTest, DrawsSetBitsOnlyInAllThreeKinds) {
    font_build_8x8();
    font_build_8x16();
    font_build_16x16();
    // The three boxes start at x 10, 30 and 50 and are at most 16 wide, so they do not overlap and
    // their pixel counts can be added.
    font_draw_char(10, 20, 'A', INK, &font_8x8);
    EXPECT_EQ(capture(10, 20, 8, 8), rows8(FONT_8X8_GLYPHS['A'], 8));
    font_draw_char(30, 20, 0x82, INK, &font_8x16);
    EXPECT_EQ(capture(30, 20, 8, 16), rows8(FONT_8X16_GLYPHS[0x82], 16));
    font_draw_char(50, 20, 'A', INK, &font_16x16);
    const std::vector<unsigned> bold(FONT_16X16_GLYPHS['A'], FONT_16X16_GLYPHS['A'] + 16);
    EXPECT_EQ(capture(50, 20, 16, 16), bold);
    int expected = 0;
    for (int r = 0; r < 8; ++r) expected += __builtin_popcount(FONT_8X8_GLYPHS['A'][r]);
    for (int r = 0; r < 16; ++r) expected += __builtin_popcount(FONT_8X16_GLYPHS[0x82][r]);
    for (int r = 0; r < 16; ++r) expected += __builtin_popcount(FONT_16X16_GLYPHS['A'][r]);
    EXPECT_EQ(ink_count(), expected); // nothing outside the glyph boxes
}

TEST_F(FontTest, ClipsPixelByPixelAtEveryEdge) {
    font_build_8x8();
    font_draw_char(-4, 10, 'A', INK, &font_8x8);
    // Columns 4..7 of the glyph land on x 0..3.
    for (int r = 0; r < 8; ++r) {
        for (int j = 4; j < 8; ++j) {
            // Row 0 of 'A' is 0x38, columns 2 to 4, so only column 4 is still visible, at x 0.
            const bool set = FONT_8X8_GLYPHS['A'][r] & (0x80 >> j);
            EXPECT_EQ(at(j - 4, 10 + r), set ? INK : BACKGROUND) << r << "," << j;
        }
    }
    // Nothing wraps onto the previous row's right end.
    for (int r = 9; r < 19; ++r) {
        // Unclipped, x = -4 in row 10 would be the offset 10 * 320 - 4, which is x 316 of row 9.
        for (int x = 312; x < 320; ++x) EXPECT_EQ(at(x, r), BACKGROUND);
    }
    std::memset(back_buffer, BACKGROUND, SCREEN_BYTES);
    font_draw_char(316, 196, 'A', INK, &font_8x8);
    font_draw_char(-8, 0, 'A', INK, &font_8x8);
    font_draw_char(100, -8, 'A', INK, &font_8x8);
    font_draw_char(100, 200, 'A', INK, &font_8x8);
    EXPECT_EQ(at(316, 196), BACKGROUND);
    EXPECT_EQ(at(318, 196), INK); // 0x38: columns 2..4
    EXPECT_EQ(at(319, 197), BACKGROUND);
    EXPECT_EQ(at(316, 198), INK);          // 0xC6: columns 0, 1, 5, 6
    // Rows 0x38, 0x6C, 0xC6 and 0xFE keep 2, 2, 2 and 4 pixels in their first four columns; the
    // three glyphs wholly off the screen add none.
    EXPECT_EQ(ink_count(), 2 + 2 + 2 + 4); // rows 0..3 of the corner glyph, columns 0..3
}

TEST_F(FontTest, UnbuiltOrUndefinedGlyphsDrawNothingButAdvance) {
    // Relies on the TearDown of earlier tests having freed the shared 8x8 set.
    font_draw_text(0, 0, "AB", INK, &font_8x8); // set not built yet
    EXPECT_EQ(ink_count(), 0);

    GlyphSet* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, 0), 0);
    const uint8_t bar[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    glyphset_define_8(set, 'b', bar);
    Font font = {1, set, 10};
    font_draw_text(5, 50, "abab", INK, &font);
    for (int x = 0; x < 60; ++x) {
        // With an advance of 10 from x 5 the characters start at 5, 15, 25 and 35. 'a' is
        // undefined but still moves the position on, and the 8-pixel bar of 'b' covers 15 to 22
        // and 35 to 42.
        const bool in_b = (x >= 15 && x < 23) || (x >= 35 && x < 43);
        EXPECT_EQ(at(x, 50), in_b ? INK : BACKGROUND) << x;
    }
    set->kind = GLYPH_16X16; // 8-byte slots cannot hold 16x16 glyphs: nothing is read past them
    font_draw_char(0, 100, 'b', INK, &font);
    EXPECT_EQ(at(0, 100), BACKGROUND);
    set->kind = 7; // an unknown kind draws nothing
    std::memset(back_buffer, BACKGROUND, SCREEN_BYTES);
    font_draw_char(0, 0, 'b', INK, &font);
    EXPECT_EQ(ink_count(), 0);
    glyphset_free(&set);
}

TEST_F(FontTest, CentredTextStartsAtHalfTheSpareWidthOrZero) {
    GlyphSet* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    ASSERT_EQ(glyphset_init(set, 0), 0);
    const uint8_t dot[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    glyphset_define_8(set, 'x', dot);
    Font font = {1, set, 8};
    font_draw_text_centred(0, "xxx", INK, &font); // (320 - 24) / 2 = 148
    EXPECT_EQ(at(148, 0), INK);
    EXPECT_EQ(at(156, 0), INK);
    EXPECT_EQ(at(164, 0), INK);
    EXPECT_EQ(ink_count(), 3);
    font.advance = 7; // (320 - 21) / 2 = 149 (truncated)
    font_draw_text_centred(5, "xxx", INK, &font);
    EXPECT_EQ(at(149, 5), INK);
    const std::string wide(41, 'x'); // 328 pixels: starts at 0
    font.advance = 8;
    font_draw_text_centred(10, wide.c_str(), INK, &font);
    EXPECT_EQ(at(0, 10), INK);
    EXPECT_EQ(at(8, 10), INK);
    // The 40th character starts at 39 * 8 = 312; the 41st would start at 320, just off the screen.
    EXPECT_EQ(at(312, 10), INK);
    glyphset_free(&set);
}

TEST_F(FontTest, RomFontReadsTheBiosTableAndShowsQuestionMarkAbove127) {
    uint8_t* rom = pc_phys(PC_ROM_FONT_8X8, 1024);
    ASSERT_NE(rom, nullptr);
    // The machine's BIOS carries the first half of the 8x8 set.
    EXPECT_EQ(std::memcmp(rom, ROM_TABLE, sizeof ROM_TABLE), 0);
    // A mark in the ROM's own 'Z' shows that drawing really reads the ROM.
    const uint8_t mark[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    // The mark goes in before font_rom_init, so the check holds whether the table is copied then
    // or read at each draw.
    std::memcpy(rom + 'Z' * 8, mark, 8);
    font_rom_init();
    EXPECT_EQ(font_rom8.uses_glyph_set, 0);
    EXPECT_EQ(font_rom8.advance, 8);

    font_draw_char(0, 0, 0xE9, INK, &font_rom8);
    EXPECT_EQ(capture(0, 0, 8, 8), rows8(ROM_TABLE + '?' * 8, 8));
    // 0x80 is the first code past the table, since 0x80 * 8 = 1024 is already beyond its last
    // byte. 0x7F is the last one with a glyph, at bytes 1016 to 1023.
    font_draw_char(20, 0, 0x80, INK, &font_rom8);
    EXPECT_EQ(capture(20, 0, 8, 8), rows8(ROM_TABLE + '?' * 8, 8));
    font_draw_char(40, 0, 'Z', INK, &font_rom8);
    EXPECT_EQ(capture(40, 0, 8, 8), rows8(mark, 8));
    font_draw_char(60, 0, 0x7F, INK, &font_rom8);
    EXPECT_EQ(capture(60, 0, 8, 8), rows8(ROM_TABLE + 0x7F * 8, 8));
}

} // namespace

// The host may name another PC's 8x8 table (DOSBox's, for comparing recordings with it): a file
// of exactly 1024 bytes replaces the built-in one at the ROM's address; any other size keeps it.
TEST(RomFontFile, ReplacesTheTableOnlyWhenItHoldsExactly1024Bytes) {
    const std::string path = testing::TempDir() + "mode13_rom_font_" + std::to_string(getpid());
    // The sizes are the exact one, one byte less, one byte more, and an empty file.
    struct Case {
        size_t size;
        bool replaced;
    } cases[] = {{1024, true}, {1023, false}, {1025, false}, {0, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> table(c.size);
        for (size_t i = 0; i < c.size; i++) table[i] = uint8_t(i * 7 + 3);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so fwrite is not called for size 0; the
        // file still exists, empty.
        if (c.size) {
            ASSERT_EQ(std::fwrite(table.data(), 1, c.size, f), c.size);
        }
        // The file has to be closed before the boot, or its bytes could still sit in the stdio
        // buffer.
        std::fclose(f);
        MachineConfig config = test_machine_config();
        config.rom_font_file = path;
        machine_boot(config);
        const uint8_t* rom = pc_phys(PC_ROM_FONT_8X8, 1024);
        ASSERT_NE(rom, nullptr);
        // The comparison reads 1024 bytes, so table is used only when it holds that many; the
        // shorter ones would be read past their end.
        const uint8_t* expected = c.replaced ? table.data() : ROM_TABLE;
        EXPECT_EQ(std::memcmp(rom, expected, 1024), 0) << c.size << " bytes";
        machine_shutdown();
    }
    std::remove(path.c_str());
}
