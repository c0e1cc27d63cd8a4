// image.h -- raw pictures, sprite sheets and tall images, and their clipped blits to back_buffer.
//
// A .raw file is width x height palette indexes, row by row from the top, with no header: the
// caller gives the size. Its colours come from a .pal file of the same picture. Loaders return 0
// on success and a small cause otherwise; a failed load leaves nothing allocated.
#pragma once

#include <cstdint>

// A picture held in memory. pixels is null while nothing is loaded.
struct SpriteSheet {
    uint8_t* pixels;
    int width;
    int height;
};

constexpr int TALL_CHUNKS = 8;
constexpr int TALL_CHUNK_BYTES = 32768;
constexpr int TALL_MAX_BYTES = TALL_CHUNKS * TALL_CHUNK_BYTES;

// A picture of up to 256 KB, at most 320 wide, held in 32 KB chunks: pixel (x, y) is byte
// y * width + x counted across the chunks in order. The last chunk is only as long as needed.
struct TallImage {
    uint8_t* chunks[TALL_CHUNKS];
    int chunk_count;
    int width;
    int height;
};

// Loads the palette (palette_load_file) then rows x width pixels of the .raw file into back_buffer
// with row i at (x, y + i). 0 ok; 1 the .pal file is missing or short (nothing changed); 2 the
// .raw file cannot be opened; 3 it is short (the rows before the short one stay). Pixels that
// would fall outside the screen are dropped.
int image_load_to_screen(const char* pal_file, const char* raw_file, int width, int rows, int x,
                         int y);
// A whole 320x200 picture at 0, 0.
int image_load_fullscreen(const char* pal_file, const char* raw_file);

// 0 ok; 1 no memory (or a size that cannot be held); 2 cannot open; 3 short file. On failure the
// sheet's pixels are null; width and height are stored either way.
int sprite_sheet_load(SpriteSheet* sheet, const char* raw_file, int width, int height);
void sprite_sheet_free(SpriteSheet* sheet);

// Copies the w x h rectangle at (sx, sy) of the sheet to (dx, dy) on the screen. The rectangle is
// clipped to the screen and to the sheet; nothing is drawn from an unloaded sheet.
void sprite_blit_rect(const SpriteSheet* sheet, int sx, int sy, int w, int h, int dx, int dy);
// The same, leaving out every source pixel equal to key's low byte; key < 0 copies everything.
void sprite_blit_rect_key(const SpriteSheet* sheet, int sx, int sy, int w, int h, int dx, int dy,
                          int key);
// Cell n of a grid of cw x ch cells, cells_per_row to a row, at (dx, dy).
void sprite_blit_cell(const SpriteSheet* sheet, int n, int cells_per_row, int cw, int ch, int dx,
                      int dy);
void sprite_blit_cell_key(const SpriteSheet* sheet, int n, int cells_per_row, int cw, int ch,
                          int dx, int dy, int key);
// The whole sheet at (x, y).
void sprite_blit(const SpriteSheet* sheet, int x, int y);
void sprite_blit_key(const SpriteSheet* sheet, int x, int y, int key);

// 0 ok; 1 no memory; 2 cannot open; 3 short file; 4 a size outside 1..320 wide or above 256 KB.
// On failure the image holds no chunks.
int tall_image_load(TallImage* image, const char* raw_file, int width, int height);
void tall_image_free(TallImage* image);
// Copies n bytes from linear offset to out; bytes outside the image read as 0.
void tall_image_read(const TallImage* image, int32_t offset, int n, uint8_t* out);
// The whole image at (x, y), clipped like sprite_blit_rect; the keyed form as sprite_blit_key.
void tall_image_blit(const TallImage* image, int x, int y);
void tall_image_blit_key(const TallImage* image, int x, int y, int key);
