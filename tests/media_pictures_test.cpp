// Checks of the pictures mkmedia writes: the router picture and the sprite sheet.
#include "gfx/image.h"
#include "platform/model/machine.h"
#include "support/media_files.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Reads the two pictures and their palettes as raw bytes and checks sizes, colour ranges and the
// layout of the sprite cells. The fixture tests then load the same files through the show's
// loaders and compare palette and back buffer with those bytes. A last test runs the preview tool
// as a separate process. The pixel helpers do no bounds checks, so tests assert the file sizes
// before calling them.
struct Sheet {
    MediaBytes raw, pal;
};

Sheet load(const char* name) {
    Sheet s;
    s.raw = media_read(media_dir() + "/images/" + name + ".raw");
    s.pal = media_read(media_dir() + "/images/" + name + ".pal");
    return s;
}

// Palette entries outside [lo, hi] are black, every value is 6-bit, and the pixels use only
// [lo, hi] (plus the key colour when key >= 0).
void expect_owned_range(const Sheet& s, int lo, int hi, int key) {
    // A fatal check here leaves only this helper; the calling test carries on.
    ASSERT_EQ(s.pal.size(), 768u);
    for (int i = 0; i < 768; i++) {
        EXPECT_LE(s.pal[i], 63) << "palette byte " << i;
        // Three bytes make an entry, so bytes 192 to 194 are the red, green and blue of entry 64.
        int entry = i / 3;
        if (entry < lo || entry > hi) {
            EXPECT_EQ(s.pal[i], 0) << "entry " << entry;
        }
    }
    for (size_t i = 0; i < s.raw.size(); i++) {
        int v = s.raw[i];
        // A key of -1 matches no byte, so a picture without transparency allows nothing outside
        // the range.
        bool ok = (v >= lo && v <= hi) || v == key;
        if (!ok) {
            ADD_FAILURE() << "pixel " << i << " has colour " << v;
            // Stops at the first bad pixel, so a wrong picture gives one failure and not
            // thousands.
            return;
        }
    }
}

// width is the length of a whole picture row, while w and h are the size of the rectangle counted.
int count_not_key(const MediaBytes& raw, int width, int x, int y, int w, int h, int key = 0) {
    int n = 0;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) n += raw[(y + r) * width + x + c] != key;
    return n;
}

// Sum of red + green + blue over the non-key pixels of a rectangle.
long brightness(const Sheet& s, int x, int y, int w, int h) {
    long sum = 0;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            int v = s.raw[(y + r) * 256 + x + c];
            if (v) sum += s.pal[3 * v] + s.pal[3 * v + 1] + s.pal[3 * v + 2];
        }
    return sum;
}

TEST(MediaRouteur, SizesAndOwnedPaletteEntries) {
    Sheet s = load("routeur");
    ASSERT_EQ(s.raw.size(), 64000u);
    // The picture has no key colour, so every pixel must lie in 64..199.
    expect_owned_range(s, 64, 199, -1);
}

TEST(MediaRouteur, EightIndicatorLightsThatShowWhenLit) {
    Sheet s = load("routeur");
    ASSERT_EQ(s.raw.size(), 64000u);
    ASSERT_EQ(s.pal.size(), 768u);
    int count[8] = {};
    // Each light has a palette entry of its own, 192 + j, so counting pixels of that colour
    // measures the light's area.
    for (uint8_t v : s.raw)
        if (v >= 192 && v <= 199) count[v - 192]++;
    for (int j = 0; j < 8; j++) {
        EXPECT_GE(count[j], 20) << "light " << j << " is too small to be seen";
        EXPECT_LE(count[j], 400) << "light " << j << " is not a light";
        int r = s.pal[3 * (192 + j)], g = s.pal[3 * (192 + j) + 1], b = s.pal[3 * (192 + j) + 2];
        // the scene shows an unlit light as (2,6,3): a lit one must stand out from it
        EXPECT_GE(r + g + b, 60) << "light " << j;
    }
}

TEST(MediaRouteur, APictureNotAFlatFill) {
    Sheet s = load("routeur");
    ASSERT_EQ(s.raw.size(), 64000u);
    std::set<int> used(s.raw.begin(), s.raw.end());
    // The picture may use 136 entries, 64 to 199, and must use at least 80 of them.
    EXPECT_GE(used.size(), 80u);
    // no row is a flat band of one colour
    for (int y = 0; y < 200; y++) {
        std::set<int> row(s.raw.begin() + y * 320, s.raw.begin() + y * 320 + 320);
        EXPECT_GE(row.size(), 2u) << "row " << y;
    }
}

TEST(MediaMots, SizesAndOwnedPaletteEntries) {
    Sheet s = load("mots");
    ASSERT_EQ(s.raw.size(), 256u * 96u);
    expect_owned_range(s, 160, 239, 0);
}

TEST(MediaMots, EveryCellTheScenesDrawHoldsAPicture) {
    Sheet s = load("mots");
    ASSERT_EQ(s.raw.size(), 256u * 96u);
    // 32x32 cells: sights 0, 1; flashes 2, 3; emoticons 8..11; emails 12, 13; demon 14, 15;
    // map icons 16, 17
    for (int cell : {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
        // Cells are numbered eight to a row: cell 9 is at x 32, y 32. Of its 1024 pixels, at least
        // 24 must stay key colour.
        int n = count_not_key(s.raw, 256, (cell % 8) * 32, (cell / 8) * 32, 32, 32);
        EXPECT_GE(n, 120) << "cell " << cell;
        EXPECT_LE(n, 1000) << "cell " << cell << " has no transparent surround";
    }
    for (int kind = 0; kind < 8; kind++) {
        // The holes take the place of cells 4 and 5 as two rows of four: kind 5 is at x 144, y 16.
        int n = count_not_key(s.raw, 256, 128 + 16 * (kind % 4), 16 * (kind / 4), 16, 16);
        EXPECT_GE(n, 20) << "hole " << kind;
        EXPECT_LE(n, 200) << "hole " << kind;
    }
    // The eight spark frames sit in the top 8 rows of cells 6 and 7, from x 192 to 255.
    for (int f = 0; f < 8; f++)
        EXPECT_GE(count_not_key(s.raw, 256, 192 + 8 * f, 0, 8, 8), 1) << "spark " << f;
}

TEST(MediaMots, UnusedAreasAreKeyColour) {
    Sheet s = load("mots");
    ASSERT_EQ(s.raw.size(), 256u * 96u);
    // beside the spark frames, and the 32x32 cells 18..23 that no scene draws
    EXPECT_EQ(count_not_key(s.raw, 256, 192, 8, 64, 24), 0);
    // Cell 18 starts at x 64, y 64, and the six cells run to the right edge, hence 192 by 32.
    EXPECT_EQ(count_not_key(s.raw, 256, 64, 64, 192, 32), 0);
}

TEST(MediaMots, FramesThatDifferWhereTheScenesAnimate) {
    Sheet s = load("mots");
    ASSERT_EQ(s.raw.size(), 256u * 96u);
    // Copies a cell row by row into 1024 consecutive bytes, so two cells can be compared as whole
    // vectors.
    auto cell_bytes = [&](int cell) {
        MediaBytes out;
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < 32; c++)
                out.push_back(s.raw[((cell / 8) * 32 + r) * 256 + (cell % 8) * 32 + c]);
        return out;
    };
    for (auto [a, b] : {std::pair{0, 1}, {2, 3}, {8, 9}, {12, 13}, {14, 15}})
        EXPECT_NE(cell_bytes(a), cell_bytes(b)) << "cells " << a << " and " << b;
    // sparks grow over frames 0..3, then fade over 4..7
    for (int f = 0; f < 3; f++)
        EXPECT_LT(count_not_key(s.raw, 256, 192 + 8 * f, 0, 8, 8),
                  count_not_key(s.raw, 256, 192 + 8 * (f + 1), 0, 8, 8))
            << "spark frame " << f;
    // Fading is measured by palette brightness and not by pixel count, because a spark can dim
    // without losing pixels. Frame 3 ends the growth and starts the fade.
    for (int f = 3; f < 7; f++)
        EXPECT_GT(brightness(s, 192 + 8 * f, 0, 8, 8), brightness(s, 192 + 8 * (f + 1), 0, 8, 8))
            << "spark frame " << f;
}

// The show's own loaders read the pictures by their DOS names.
class MediaPictureShow : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_FALSE(media_dir().empty());
        media_boot();
        ASSERT_EQ(video_alloc_back_buffer(), 1);
    }
    void TearDown() override {
        video_free_back_buffer();
        machine_shutdown();
    }
};

TEST_F(MediaPictureShow, PalettesLoad) {
    for (const char* name : {"routeur", "mots"}) {
        std::string dos = std::string("images\\") + name + ".pal";
        EXPECT_EQ(palette_load_file(dos.c_str()), 0) << dos;
        Sheet s = load(name);
        ASSERT_EQ(s.pal.size(), 768u);
        // The loaded palette must equal the file byte for byte, so the 6-bit values are expected
        // unscaled.
        EXPECT_EQ(std::memcmp(loaded_palette, s.pal.data(), 768), 0) << dos;
    }
}

TEST_F(MediaPictureShow, RouterFillsTheScreen) {
    ASSERT_EQ(image_load_fullscreen("images\\routeur.pal", "images\\routeur.raw"), 0);
    Sheet s = load("routeur");
    ASSERT_EQ(s.raw.size(), 64000u);
    // The back buffer holds palette indexes, so the screen must be an exact copy of the raw file.
    EXPECT_EQ(std::memcmp(back_buffer, s.raw.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(loaded_palette, s.pal.data(), 768), 0);
}

TEST_F(MediaPictureShow, SpriteCellsBlitWithTheirKeyLeftOut) {
    SpriteSheet sheet{nullptr, 0, 0};
    ASSERT_EQ(sprite_sheet_load(&sheet, "images\\mots.raw", 256, 96), 0);
    // the locked sight (cell 1) over a screen of colour 5: the corners stay 5, the centre is drawn
    std::memset(back_buffer, 5, SCREEN_BYTES);
    // Cell 1 of a sheet with 8 cells per row, drawn at x 100, y 50 with key 0.
    sprite_blit_cell_key(&sheet, 1, 8, 32, 32, 100, 50, 0);
    int drawn = 0;
    for (int y = 50; y < 82; y++)
        for (int x = 100; x < 132; x++) {
            uint8_t v = back_buffer[y * SCREEN_W + x];
            // The background is 5, so a 0 could only come from a key pixel copied by mistake.
            EXPECT_NE(v, 0);
            // The sheet's own colours are 160 to 239, so a pixel that differs from 5 was drawn by
            // the blit.
            drawn += v != 5;
        }
    EXPECT_GE(drawn, 120);
    EXPECT_EQ(back_buffer[50 * SCREEN_W + 100], 5);
    EXPECT_EQ(back_buffer[81 * SCREEN_W + 131], 5);
    // Screen position 115, 65 is pixel 15, 15 of the cell.
    EXPECT_NE(back_buffer[65 * SCREEN_W + 115], 5) << "the sight's centre";
    sprite_sheet_free(&sheet);
}

// The preview tool makes its output folder, as fontsheet does, and writes the sheet there.
TEST(MediaPreview, MakesAMissingOutputFolder) {
    ASSERT_FALSE(media_dir().empty()) << "mkmedia did not run";
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path top = fs::temp_directory_path() / ("mode13-preview-" + std::to_string(getpid()));
    // Clears anything left under this name, so the tool has to create both top and nested itself.
    fs::remove_all(top);
    const fs::path out = top / "nested";
    // The paths are quoted for the shell, so spaces in them do not split the arguments; the tool's
    // output is thrown away and only its exit status counts.
    const std::string cmd = std::string("\"") + MODE13_BINARY_DIR + "/mediapreview\" \"" +
                            media_dir() + "\" \"" + out.string() + "\" 1 > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(fs::exists(out / "mots.png"));
    EXPECT_TRUE(fs::exists(out / "routeur.png"));
    fs::remove_all(top);
}

} // namespace
