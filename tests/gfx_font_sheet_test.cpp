// Tests of sheet fonts: loading raw pictures, cell lookup, key colour, clipping and advance.
#include "gfx/font.h"
#include "platform/model/machine.h"
#include "support/test_machine.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks fonts cut from raw pictures by writing small .raw files into a private directory, loading
// them through a machine whose media_dir points there, and reading the drawn pixels back from
// back_buffer. The fixture boots the machine, then allocates the back buffer and fills it with one
// colour, so a pixel that still has that colour was not drawn. The tests follow one path: write a
// file, fill in a FontSheet record, load it, draw or query, and free it.
constexpr uint8_t BACKGROUND = 200;

class SheetTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's files.
        dir =
            std::filesystem::temp_directory_path() / ("mode13_sheet_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "font2");
        MachineConfig config = test_machine_config();
        config.card = MachineCard::Absent;
        config.media_dir = dir.string();
        machine_boot(config);
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        std::memset(back_buffer, BACKGROUND, SCREEN_BYTES);
    }
    void TearDown() override {
        video_free_back_buffer();
        machine_shutdown();
        std::filesystem::remove_all(dir);
    }
    // Mode wb truncates, so a second call with the same name replaces the file; a failed open ends
    // only this helper, not the calling test.
    void write_file(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir / "font2" / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static uint8_t at(int x, int y) { return back_buffer[y * SCREEN_W + x]; }
    std::filesystem::path dir;
};

// A 320x48 picture of 16x16 cells, 20 per row: pixel value = (cell number * 3 + x + y) % 251,
// except 0 on each cell's diagonal so that key colour 0 shows.
std::vector<uint8_t> small_sheet_pixels() {
    std::vector<uint8_t> px(320 * 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int cell = (y / 16) * 20 + x / 16;
            // Pixels off the diagonal run from 1 to 250, so 0 appears only where the key is meant
            // to be.
            px[y * 320 + x] =
                (x % 16 == y % 16) ? 0 : static_cast<uint8_t>(1 + (cell * 3 + x + y) % 250);
        }
    }
    return px;
}

FontSheet small_sheet() {
    // Three rows of 20 cells make 60, which carry the codes 32 to 91 (32 + 60 - 1). The null
    // pointer marks the record as not loaded.
    return FontSheet{"font2\\16X16_F2.raw", 320, 48, 16, 16, 20, 32, 91, 0, nullptr};
}

TEST_F(SheetTest, LoadsOnceAndFrees) {
    const std::vector<uint8_t> px = small_sheet_pixels();
    write_file("16X16_F2.raw", px);
    FontSheet sheet = small_sheet();
    EXPECT_EQ(sheet_is_loaded(&sheet), 0);
    ASSERT_EQ(sheet_load(&sheet), 1);
    EXPECT_EQ(sheet_is_loaded(&sheet), 1);
    uint8_t* first = sheet.pixels;
    // An already loaded sheet reports success and keeps its buffer, so pointers into it stay
    // valid.
    EXPECT_EQ(sheet_load(&sheet), 1);
    EXPECT_EQ(sheet.pixels, first);
    EXPECT_EQ(sheet_pixel(&sheet, 17, 33), px[33 * 320 + 17]);
    EXPECT_EQ(sheet_pixel(&sheet, 319, 47), px[47 * 320 + 319]);
    EXPECT_EQ(sheet_pixel(&sheet, 320, 0), 0);
    EXPECT_EQ(sheet_pixel(&sheet, 0, 48), 0);
    EXPECT_EQ(sheet_pixel(&sheet, -1, 0), 0);
    sheet_free(&sheet);
    EXPECT_EQ(sheet.pixels, nullptr);
    EXPECT_EQ(sheet_is_loaded(&sheet), 0);
    sheet_free(&sheet);
}

TEST_F(SheetTest, MissingShortOrOversizedFilesLeaveTheSheetUnloaded) {
    FontSheet sheet = small_sheet();
    EXPECT_EQ(sheet_load(&sheet), 0); // no file
    EXPECT_EQ(sheet.pixels, nullptr);

    std::vector<uint8_t> px = small_sheet_pixels();
    px.pop_back(); // one byte short of the last row
    write_file("16X16_F2.raw", px);
    EXPECT_EQ(sheet_load(&sheet), 0);
    EXPECT_EQ(sheet.pixels, nullptr);

    px.push_back(1);
    write_file("16X16_F2.raw", px);
    FontSheet wide = sheet;
    // 321 x 1 needs just 321 of the file's 15360 bytes, so the refusal comes from the width and
    // not from missing data.
    wide.width = 321; // more than the row buffer holds
    wide.height = 1;
    EXPECT_EQ(sheet_load(&wide), 0);
    FontSheet empty = sheet;
    empty.height = 0;
    EXPECT_EQ(sheet_load(&empty), 0);
    EXPECT_EQ(sheet_load(&sheet), 1); // the complete file loads
    sheet_free(&sheet);
}

TEST_F(SheetTest, DrawsTheCellOfACodeLeavingTheKeyOut) {
    const std::vector<uint8_t> px = small_sheet_pixels();
    write_file("16X16_F2.raw", px);
    FontSheet sheet = small_sheet();
    ASSERT_EQ(sheet_load(&sheet), 1);
    // 'S' = 83: n = 51, cell (11, 2) at picture (176, 32).
    sheet_draw_char(&sheet, 'S', 100, 60);
    for (int r = 0; r < 16; ++r) {
        for (int j = 0; j < 16; ++j) {
            const uint8_t src = px[(32 + r) * 320 + 176 + j];
            // In this cell the pixels off the diagonal are 113 to 141 (1 + (153 + 208 + j + r) %
            // 250), so none can be mistaken for the background.
            EXPECT_EQ(at(100 + j, 60 + r), src == 0 ? BACKGROUND : src) << r << "," << j;
        }
    }
    EXPECT_EQ(at(99, 60), BACKGROUND);
    EXPECT_EQ(at(116, 60), BACKGROUND);
    EXPECT_EQ(at(100, 76), BACKGROUND);

    sheet.key_colour = -1; // copies every pixel, the key's zeros too
    sheet_draw_char(&sheet, 'S', 100, 60);
    EXPECT_EQ(at(100, 60), 0);
    sheet_free(&sheet);
}

TEST_F(SheetTest, CodesOutsideTheSheetDrawNothingButTextStillAdvances) {
    write_file("font.raw", std::vector<uint8_t>(320 * 192, 9));
    // The picture is 9 throughout and the key is 127, so every pixel of a drawn cell shows.
    FontSheet big = {"font2\\font.raw", 320, 192, 32, 32, 10, 32, 91, 127, nullptr};
    ASSERT_EQ(sheet_load(&big), 1);
    // The codes are 97, 31 and 233, all outside 32 to 91; 31 is the one just below the first cell.
    sheet_draw_char(&big, 'a', 0, 0);
    sheet_draw_char(&big, 31, 0, 0);
    sheet_draw_char(&big, 0xE9, 0, 0);
    for (int i = 0; i < SCREEN_BYTES; ++i) ASSERT_EQ(back_buffer[i], BACKGROUND);
    sheet_draw_text(&big, "AaB", 10, 20);
    EXPECT_EQ(at(10, 20), 9);
    EXPECT_EQ(at(41, 51), 9);
    EXPECT_EQ(at(42, 20), BACKGROUND); // 'a' drew nothing but took its 32 pixels
    EXPECT_EQ(at(73, 51), BACKGROUND);
    EXPECT_EQ(at(74, 20), 9);
    EXPECT_EQ(at(105, 51), 9);
    EXPECT_EQ(at(106, 20), BACKGROUND);
    sheet_free(&big);
}

TEST_F(SheetTest, ClipsAtTheScreenEdgesInsteadOfWrapping) {
    write_file("16X16_F2.raw", std::vector<uint8_t>(320 * 48, 5));
    FontSheet sheet = small_sheet();
    ASSERT_EQ(sheet_load(&sheet), 1);
    sheet_draw_char(&sheet, 'A', 310, 190);
    sheet_draw_char(&sheet, 'A', -10, -10);
    int drawn = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) drawn += back_buffer[i] == 5;
    // From (310, 190) 10 columns and 10 rows are on the 320x200 screen; from (-10, -10) only the
    // last 6 of 16 remain each way: 100 + 36 = 136.
    EXPECT_EQ(drawn, 10 * 10 + 6 * 6);
    EXPECT_EQ(at(319, 199), 5);
    // Without clipping, column 10 of the cell's first row would have the offset 190 * 320 + 320,
    // which is this pixel.
    EXPECT_EQ(at(0, 191), BACKGROUND); // no wrap into the next row
    EXPECT_EQ(at(5, 5), 5);
    sheet_free(&sheet);
}

TEST_F(SheetTest, CentredTextUsesTheCellWidth) {
    write_file("16X16_F2.raw", std::vector<uint8_t>(320 * 48, 5));
    FontSheet sheet = small_sheet();
    ASSERT_EQ(sheet_load(&sheet), 1);
    sheet_draw_text_centred(&sheet, "AB", 0); // (320 - 32) / 2 = 144
    EXPECT_EQ(at(143, 0), BACKGROUND);
    EXPECT_EQ(at(144, 0), 5);
    EXPECT_EQ(at(175, 15), 5);
    EXPECT_EQ(at(176, 0), BACKGROUND);
    std::memset(back_buffer, BACKGROUND, SCREEN_BYTES);
    sheet_draw_text_centred(&sheet, "ABCDEFGHIJKLMNOPQRSTU", 20); // 336 pixels: x = 0
    EXPECT_EQ(at(0, 20), 5);
    sheet_free(&sheet);
}

} // namespace
