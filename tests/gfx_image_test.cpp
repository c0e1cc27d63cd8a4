// gfx_image_test.cpp -- sprite sheets and tall images: loading from .raw files and clipped blits.
#include "gfx/image.h"
#include "support/gfx_media.h"
#include "video/video.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint8_t UNTOUCHED = 0xEE; // the screen's colour before a blit; no sheet pixel has it

// The sheet only points at the vector's bytes, so a test that edits pixels changes what the next
// blit reads. That also fixes the member order: pixels must be built before sheet, whose
// initializer calls pixels.data().
class BlitTest : public ::testing::Test {
protected:
    std::vector<uint8_t> pixels = gfx_pattern(80, 48);
    SpriteSheet sheet{pixels.data(), 80, 48};

    void SetUp() override {
        // A fatal assertion, because the fill on the next line would otherwise write through a
        // buffer that was not allocated.
        ASSERT_EQ(video_alloc_back_buffer(), 1);
        std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    }
    void TearDown() override { video_free_back_buffer(); }

    // What a blit must leave, pixel by pixel: each pixel of the rectangle that lies both on the
    // screen and inside the sheet, except those equal to the key.
    std::vector<uint8_t> reference(int sx, int sy, int w, int h, int dx, int dy, int key) const {
        // Starting from a fully untouched screen makes the comparison strict both ways: a missing
        // pixel fails, and so does a stray one written outside the visible part.
        std::vector<uint8_t> screen(SCREEN_BYTES, UNTOUCHED);
        for (int64_t y = 0; y < SCREEN_H; y++)
            for (int64_t x = 0; x < SCREEN_W; x++) {
                // 64-bit arithmetic keeps the extreme cases exact. With dx = INT_MIN and x = 0, i
                // is 2147483648, one more than an int can hold.
                int64_t i = x - dx, j = y - dy, u = sx + i, v = sy + j;
                // The rectangle is half-open, so a zero or negative w or h lets no pixel through:
                // i = 0 already fails i >= w.
                if (i < 0 || i >= w || j < 0 || j >= h) continue;
                // A part of the rectangle that lies off the sheet leaves the screen as it was,
                // rather than drawing zeros or reading neighbouring rows.
                if (u < 0 || u >= sheet.width || v < 0 || v >= sheet.height) continue;
                uint8_t p = sheet.pixels[v * sheet.width + u];
                // Any negative key turns keying off. Otherwise only the low byte is compared, so
                // 0x100 acts as key 0.
                if (key >= 0 && p == uint8_t(key)) continue;
                screen[y * SCREEN_W + x] = p;
            }
        return screen;
    }
    // Returns a copy, so that whole screens can be compared as vectors and a later fill does not
    // change a result already taken.
    static std::vector<uint8_t> screen() { return {back_buffer, back_buffer + SCREEN_BYTES}; }
};

// One source rectangle and destination, in the argument order of the blit calls. The same rows
// serve the plain and the keyed blit.
struct RectCase {
    const char* name;
    int sx, sy, w, h, dx, dy;
};

// Some results worked out: "on the bottom-right corner" leaves one pixel, sheet (0, 0) at (319,
// 199). The rectangle at (70, 40) has only 10 x 8 pixels of sheet under it. The one at (-5, -3)
// first draws at (55, 53), from sheet (0, 0). "far destination" ends at INT_MIN + INT_MAX = -1, so
// even that width stops short of column 0.
const RectCase rect_cases[] = {
    {"inside", 4, 5, 20, 10, 100, 50},
    {"negative x: the rightmost 20 of 30 columns at x 0..19", 10, 0, 30, 16, -10, 20},
    {"negative y", 0, 8, 16, 30, 40, -12},
    {"past the right edge", 0, 0, 40, 10, 300, 0},
    {"past the bottom edge", 0, 0, 10, 40, 0, 180},
    {"on the bottom-right corner", 0, 0, 80, 48, 319, 199},
    {"wholly right of the screen", 0, 0, 16, 16, 320, 0},
    {"wholly below the screen", 0, 0, 16, 16, 0, 200},
    {"wholly left of the screen", 0, 0, 16, 16, -16, 0},
    {"empty", 0, 0, 0, 16, 10, 10},
    {"negative size", 0, 0, -5, 16, 10, 10},
    {"rectangle beyond the sheet's right and bottom", 70, 40, 30, 30, 0, 0},
    {"rectangle starting left of and above the sheet", -5, -3, 20, 20, 50, 50},
    {"far coordinates", INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    {"far destination", 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
};

TEST_F(BlitTest, RectanglesClipToTheScreenAndTheSheet) {
    for (const RectCase& c : rect_cases) {
        // Each case needs a fresh screen, since pixels left by the one before would count as stray
        // writes.
        std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
        sprite_blit_rect(&sheet, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
        EXPECT_EQ(screen(), reference(c.sx, c.sy, c.w, c.h, c.dx, c.dy, -1)) << c.name;
    }
}

// Checks one clipped case against the sheet directly, so that a mistake shared by the blit and
// reference() would still show.
TEST_F(BlitTest, NegativeDestinationDropsTheLeftColumns) {
    sprite_blit_rect(&sheet, 10, 0, 30, 16, -10, 20);
    for (int y = 0; y < 16; y++) {
        // Ten columns fall off the left edge, so screen x 0 shows sheet column 10 + 10 = 20 and x
        // 19 shows column 39.
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(back_buffer[(20 + y) * SCREEN_W + x], pixels[y * 80 + 20 + x])
                << x << "," << y;
        // Thirty columns from x -10 end at x 19. Clipping must shorten the row as well as shift
        // it, or column 20 would be drawn.
        ASSERT_EQ(back_buffer[(20 + y) * SCREEN_W + 20], UNTOUCHED) << y;
    }
}

TEST_F(BlitTest, KeyLeavesItsColourOut) {
    // Key colour 0 in a checkerboard of the sheet.
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 80; x++)
            if ((x + y) % 2 == 0) pixels[y * 80 + x] = 0;
    for (const RectCase& c : rect_cases) {
        std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
        sprite_blit_rect_key(&sheet, c.sx, c.sy, c.w, c.h, c.dx, c.dy, 0);
        EXPECT_EQ(screen(), reference(c.sx, c.sy, c.w, c.h, c.dx, c.dy, 0)) << c.name;
    }
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    sprite_blit_rect_key(&sheet, 0, 0, 10, 10, 0, 0, 0);
    EXPECT_EQ(back_buffer[0], UNTOUCHED); // sheet (0, 0) is 0
    // Sheet (1, 0) has an odd coordinate sum, so the checkerboard left its value alone and it is
    // copied.
    EXPECT_EQ(back_buffer[1], pixels[1]);

    // A negative key copies the zeros too; only the key's low byte counts.
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    sprite_blit_rect_key(&sheet, 0, 0, 10, 10, 0, 0, -1);
    EXPECT_EQ(screen(), reference(0, 0, 10, 10, 0, 0, -1));
    EXPECT_EQ(back_buffer[0], 0);
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    // 0x100 is not negative, so keying stays on, and its low byte is 0: the zeros are left out
    // exactly as with key 0.
    sprite_blit_rect_key(&sheet, 0, 0, 10, 10, 0, 0, 0x100);
    EXPECT_EQ(screen(), reference(0, 0, 10, 10, 0, 0, 0));
}

// The column is the remainder and the row the quotient of the index by the cells per row: 7 % 5 =
// 2 and 7 / 5 = 1, hence x = 2 * 16 and y = 1 * 16.
TEST_F(BlitTest, CellsAreTakenRowByRowFromTheGrid) {
    // Cell 7 of a grid of 5 cells per row of 16 x 16 is the rectangle at (32, 16).
    sprite_blit_cell_key(&sheet, 7, 5, 16, 16, 100, 60, -1);
    EXPECT_EQ(screen(), reference(32, 16, 16, 16, 100, 60, -1));

    pixels[16 * 80 + 32] = 0; // the cell's first pixel becomes the key
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    sprite_blit_cell_key(&sheet, 7, 5, 16, 16, 100, 60, 0);
    EXPECT_EQ(screen(), reference(32, 16, 16, 16, 100, 60, 0));
    EXPECT_EQ(back_buffer[60 * SCREEN_W + 100], UNTOUCHED);

    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    // At (-8, 190) only the right 8 columns and the top 10 rows of the cell are on the screen, so
    // a cell clips on two sides at once.
    sprite_blit_cell(&sheet, 7, 5, 16, 16, -8, 190);
    EXPECT_EQ(screen(), reference(32, 16, 16, 16, -8, 190, -1));

    // No cells per row: nothing to divide by, nothing drawn.
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    // Zero and a negative count are both tried before the single check below, which fails if
    // either call draws.
    sprite_blit_cell(&sheet, 7, 0, 16, 16, 0, 0);
    sprite_blit_cell_key(&sheet, 7, -3, 16, 16, 0, 0, 0);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, UNTOUCHED));
}

TEST_F(BlitTest, WholeSheetBlits) {
    // Here 70 of the 80 columns fit before the right edge, and the top 10 rows are cut off.
    sprite_blit(&sheet, 250, -10);
    EXPECT_EQ(screen(), reference(0, 0, 80, 48, 250, -10, -1));
    // Sheet pixel (5, 0) becomes the key. Drawn at (3, 4), it would land on screen (8, 4), which
    // is the pixel checked last.
    pixels[5] = 0;
    std::memset(back_buffer, UNTOUCHED, SCREEN_BYTES);
    sprite_blit_key(&sheet, 3, 4, 0);
    EXPECT_EQ(screen(), reference(0, 0, 80, 48, 3, 4, 0));
    EXPECT_EQ(back_buffer[4 * SCREEN_W + 8], UNTOUCHED);
}

TEST_F(BlitTest, AnUnloadedSheetDrawsNothing) {
    // The dimensions are valid on purpose: only the null pixel pointer can tell the blits that
    // there is nothing to draw.
    SpriteSheet empty{nullptr, 80, 48};
    sprite_blit(&empty, 0, 0);
    sprite_blit_rect(&empty, 0, 0, 10, 10, 0, 0);
    sprite_blit_cell_key(&empty, 0, 5, 16, 16, 0, 0, 0);
    sprite_blit(nullptr, 0, 0);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, UNTOUCHED));
}

// ---- Loading ---------------------------------------------------------------------------------

using SheetLoadTest = GfxMediaTest;

TEST_F(SheetLoadTest, LoadsRowsOfTheGivenWidth) {
    std::vector<uint8_t> bytes = gfx_pattern(16, 8);
    std::string name = write_media("images/sheet.raw", bytes);
    SpriteSheet s{nullptr, 0, 0};
    // The file was written as images/sheet.raw, so the loader has to accept backslashes and find
    // the name whatever its case.
    ASSERT_EQ(sprite_sheet_load(&s, "IMAGES\\SHEET.RAW", 16, 8), 0);
    ASSERT_NE(s.pixels, nullptr);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.height, 8);
    EXPECT_EQ(0, std::memcmp(s.pixels, bytes.data(), bytes.size()));
    sprite_sheet_free(&s);
    EXPECT_EQ(s.pixels, nullptr);
    sprite_sheet_free(&s); // freeing twice is harmless

    // Bytes past width x height are ignored; rows wider than the screen load as well.
    bytes.push_back(1);
    // The file now has 129 bytes where 16 x 8 needs 128.
    name = write_media("images/long.raw", bytes);
    ASSERT_EQ(sprite_sheet_load(&s, name.c_str(), 16, 8), 0);
    sprite_sheet_free(&s);
    std::vector<uint8_t> wide = gfx_pattern(400, 3);
    name = write_media("images/wide.raw", wide);
    ASSERT_EQ(sprite_sheet_load(&s, name.c_str(), 400, 3), 0);
    EXPECT_EQ(0, std::memcmp(s.pixels, wide.data(), wide.size()));
    // At x -50 the 400 columns still span the whole screen: x 0 shows column 50 and x 319 shows
    // column 369.
    sprite_blit(&s, -50, 0);
    EXPECT_EQ(back_buffer[0], wide[50]);
    EXPECT_EQ(back_buffer[2 * SCREEN_W + 319], wide[2 * 400 + 369]);
    sprite_sheet_free(&s);
}

TEST_F(SheetLoadTest, FailuresLeaveTheSheetUnloaded) {
    // The case table keeps raw c_str() pointers, so these strings must outlive it and stay
    // unmodified.
    std::string shorter = write_media("images/short.raw", std::vector<uint8_t>(16 * 8 - 1, 3));
    std::string empty = write_media("images/empty.raw", {});
    // The results separate the causes: 1 for unusable dimensions, 2 for a file that is not found,
    // 3 for too few bytes. The INT_MAX case guards the size computation: in 32 bits INT_MAX *
    // INT_MAX wraps to 1, and the 127-byte file would then look long enough.
    struct Case {
        const char* name;
        const char* file;
        int width, height, result;
    } cases[] = {
        {"one byte short", shorter.c_str(), 16, 8, 3},
        {"empty file", empty.c_str(), 16, 8, 3},
        {"missing file", "images\\absent.raw", 16, 8, 2},
        {"zero width", shorter.c_str(), 0, 8, 1},
        {"negative height", shorter.c_str(), 16, -8, 1},
        {"size beyond memory", shorter.c_str(), INT_MAX, INT_MAX, 1},
    };
    for (const Case& c : cases) {
        // These failing loads cannot free the old pointer either, as address 1 was never
        // allocated. A caller that reuses a loaded sheet has to free it first.
        SpriteSheet s{reinterpret_cast<uint8_t*>(1), 0, 0}; // stale pointer: must not be kept
        EXPECT_EQ(sprite_sheet_load(&s, c.file, c.width, c.height), c.result) << c.name;
        EXPECT_EQ(s.pixels, nullptr) << c.name;
        // The dimensions are stored even when the load fails, so a null pixels pointer, not a zero
        // width, marks an unloaded sheet.
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
    }
}

// ---- Tall images -----------------------------------------------------------------------------

using TallImageTest = GfxMediaTest;

TEST_F(TallImageTest, RowsSpreadAcrossChunksAndReadBack) {
    // 320 x 300 = 96000 bytes: three chunks, row 102 crosses from the first into the second.
    std::vector<uint8_t> bytes = gfx_pattern(320, 300);
    std::string name = write_media("images/tall.raw", bytes);
    TallImage img{};
    ASSERT_EQ(tall_image_load(&img, name.c_str(), 320, 300), 0);
    EXPECT_EQ(img.chunk_count, 3);
    EXPECT_EQ(img.width, 320);
    EXPECT_EQ(img.height, 300);
    // Exactly chunk_count pointers are set and the next one stays null. The last chunk here holds
    // 96000 - 65536 = 30464 bytes of image.
    EXPECT_NE(img.chunks[2], nullptr);
    EXPECT_EQ(img.chunks[3], nullptr);

    std::vector<uint8_t> all(bytes.size());
    tall_image_read(&img, 0, int(all.size()), all.data());
    EXPECT_EQ(all, bytes);
    uint8_t across[40];
    // Twenty bytes on each side of the first chunk border, so a single read has to be joined from
    // two chunks.
    tall_image_read(&img, 32768 - 20, 40, across);
    EXPECT_EQ(0, std::memcmp(across, bytes.data() + 32768 - 20, 40));

    // Outside the image the bytes read as 0.
    uint8_t edge[8];
    // The filler proves that the zeros expected below were written by the read and were not there
    // before.
    std::memset(edge, 0xAA, sizeof edge);
    tall_image_read(&img, 96000 - 4, 8, edge);
    EXPECT_EQ(0, std::memcmp(edge, bytes.data() + 96000 - 4, 4));
    for (int i = 4; i < 8; i++) EXPECT_EQ(edge[i], 0) << i;
    std::memset(edge, 0xAA, sizeof edge);
    // Offsets -3 to -1 give three zeros, and image bytes 0 to 4 then land at edge + 3. A negative
    // start must not shift the data to the front.
    tall_image_read(&img, -3, 8, edge);
    for (int i = 0; i < 3; i++) EXPECT_EQ(edge[i], 0) << i;
    EXPECT_EQ(0, std::memcmp(edge + 3, bytes.data(), 5));

    tall_image_free(&img);
    EXPECT_EQ(img.chunk_count, 0);
    EXPECT_EQ(img.chunks[0], nullptr);
}

TEST_F(TallImageTest, BlitsClipLikeSheets) {
    std::vector<uint8_t> bytes = gfx_pattern(200, 400);
    // The width is not a multiple of 3, so the zeros move sideways from row to row and the keyed
    // runs differ between rows.
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 0;
    std::string name = write_media("images/tall.raw", bytes);
    TallImage img{};
    ASSERT_EQ(tall_image_load(&img, name.c_str(), 200, 400), 0);
    EXPECT_EQ(img.chunk_count, 3); // 80000 bytes
    // A sheet over the same bytes serves as the reference, which ties the chunked blit to the
    // sheet blit tested above.
    SpriteSheet same{bytes.data(), 200, 400};
    std::vector<uint8_t> expected(SCREEN_BYTES);
    for (int key : {-1, 0}) {
        for (int x : {-30, 0, 150}) {
            // With y at -150, image rows 150 to 349 are visible. They include rows 163 and 327,
            // where the chunk borders fall in the middle of a row.
            for (int y : {-150, 0, 100}) {
                std::memset(back_buffer, 0xEE, SCREEN_BYTES);
                // With key -1 this call copies every pixel, so it gives the reference for the
                // plain blit as well.
                sprite_blit_key(&same, x, y, key);
                std::memcpy(expected.data(), back_buffer, SCREEN_BYTES);
                std::memset(back_buffer, 0xEE, SCREEN_BYTES);
                if (key < 0)
                    tall_image_blit(&img, x, y);
                else
                    tall_image_blit_key(&img, x, y, key);
                EXPECT_EQ(0, std::memcmp(back_buffer, expected.data(), SCREEN_BYTES))
                    << key << " " << x << "," << y;
            }
        }
    }
    std::memset(back_buffer, 0xEE, SCREEN_BYTES);
    // Image pixel (30, 150) is byte 150 * 200 + 30 = 30030, a multiple of 3 and so zeroed; byte
    // 30031 is not.
    tall_image_blit_key(&img, -30, -150, 0);
    EXPECT_EQ(back_buffer[0], 0xEE);                  // (30, 150) is 0 in the image
    EXPECT_EQ(back_buffer[1], bytes[150 * 200 + 31]); // its neighbour is not
    tall_image_free(&img);
    std::memset(back_buffer, 0xEE, SCREEN_BYTES);
    tall_image_blit(&img, 0, 0); // freed: nothing
    EXPECT_EQ(back_buffer[0], 0xEE);
}

TEST_F(TallImageTest, LoadFailures) {
    std::string name = write_media("images/tall.raw", gfx_pattern(256, 1024));
    std::vector<uint8_t> almost = gfx_pattern(256, 1024);
    almost.pop_back();
    std::string almost_name = write_media("images/almost.raw", almost);
    TallImage img{};
    ASSERT_EQ(tall_image_load(&img, name.c_str(), 256, 1024), 0); // exactly 256 KB: eight chunks
    EXPECT_EQ(img.chunk_count, 8);
    tall_image_free(&img);

    // Result 4 covers every refused size. 320 x 820 is 262400 bytes, 256 over the limit of 262144.
    // In 32 bits 320 * INT_MAX would wrap to -320 and slip under that limit. The last row needs
    // 256 * 1023 = 261888 bytes, which the 262143-byte file has.
    struct Case {
        const char* name;
        const char* file;
        int width, height, result;
    } cases[] = {
        {"above 256 KB", name.c_str(), 320, 820, 4},
        {"wider than the screen", name.c_str(), 321, 10, 4},
        {"no width", name.c_str(), 0, 10, 4},
        {"negative height", name.c_str(), 10, -1, 4},
        {"overflowing size", name.c_str(), 320, INT_MAX, 4},
        {"missing file", "images\\absent.raw", 10, 10, 2},
        {"one byte short of eight chunks", almost_name.c_str(), 256, 1024, 3},
        {"one row less than the file", almost_name.c_str(), 256, 1023, 0},
    };
    std::string shorter = write_media("images/short.raw", std::vector<uint8_t>(999, 1));
    for (const Case& c : cases) {
        TallImage t{};
        EXPECT_EQ(tall_image_load(&t, c.file, c.width, c.height), c.result) << c.name;
        // A failed load must leave no partial image, even when the file holds seven full chunks
        // and lacks one byte of the eighth.
        if (c.result != 0) {
            EXPECT_EQ(t.chunk_count, 0) << c.name;
            for (uint8_t* chunk : t.chunks) EXPECT_EQ(chunk, nullptr) << c.name;
        }
        // Runs after failures too, so freeing an image that holds no chunks has to work.
        tall_image_free(&t);
    }
    TallImage t{};
    EXPECT_EQ(tall_image_load(&t, shorter.c_str(), 100, 10), 3); // one byte short of 1000
    EXPECT_EQ(t.chunk_count, 0);
    // The same object is loaded again straight after a failure, with no free in between.
    EXPECT_EQ(tall_image_load(&t, shorter.c_str(), 111, 9), 0); // 999 bytes exactly
    tall_image_free(&t);
}

} // namespace
