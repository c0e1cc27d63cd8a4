// font_sheet.cpp -- sheet fonts: many-coloured glyph cells cut from a raw picture.
#include "gfx/font.h"

#include "gfx/draw.h"
#include "platform/pc.h"
#include "video/video.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads a raw 8-bit picture into one heap block and copies rectangular cells of it to back_buffer
// as characters. The pixels pointer is the state that links the functions: sheet_load sets it only
// after every row has arrived, sheet_free clears it, and drawing and pixel reads test it first.
// Text goes through sheet_draw_char one byte at a time, and the centred form only works out x
// before handing over.
int sheet_load(FontSheet* sheet) {
    if (!sheet) return 0;
    if (sheet->pixels) return 1;
    // Rows go through a 320-byte row buffer, so wider pictures cannot be read.
    if (!sheet->file_name || sheet->width <= 0 || sheet->width > SHEET_MAX_WIDTH ||
        sheet->height <= 0) {
        return 0;
    }
    const size_t size = static_cast<size_t>(sheet->width) * static_cast<size_t>(sheet->height);
    auto* pixels = static_cast<uint8_t*>(std::malloc(size));
    if (!pixels) {
        pc_note_media_failure(sheet->file_name, ENOMEM);
        return 0;
    }
    FILE* f = pc_fopen(sheet->file_name, "rb");
    if (!f) {
        std::free(pixels);
        return 0;
    }
    uint8_t row[SHEET_MAX_WIDTH];
    for (int y = 0; y < sheet->height; ++y) {
        if (std::fread(row, 1, sheet->width, f) != static_cast<size_t>(sheet->width)) {
            if (std::ferror(f)) pc_note_media_failure(sheet->file_name, EIO);
            std::fclose(f);
            std::free(pixels);
            return 0;
        }
        std::memcpy(pixels + static_cast<size_t>(y) * sheet->width, row, sheet->width);
    }
    std::fclose(f);
    sheet->pixels = pixels;
    return 1;
}

void sheet_free(FontSheet* sheet) {
    if (!sheet || !sheet->pixels) return;
    std::free(sheet->pixels);
    sheet->pixels = nullptr;
}

int sheet_is_loaded(const FontSheet* sheet) {
    return sheet && sheet->pixels ? 1 : 0;
}

void sheet_draw_char(const FontSheet* sheet, uint8_t code, int x, int y) {
    if (!sheet_is_loaded(sheet) || !back_buffer || gfx_discard) return;
    // Both bounds are cut to a byte before comparing, so a negative first_code of -32 counts as
    // 224.
    if (code < static_cast<uint8_t>(sheet->first_code) ||
        code > static_cast<uint8_t>(sheet->last_code)) {
        return;
    }
    if (sheet->cells_per_row <= 0 || sheet->cell_width <= 0 || sheet->cell_height <= 0) return;
    // With first_code 32, 20 cells per row and 16x16 cells, code 65 gives n = 33, so column 13 of
    // row 1: sx = 208, sy = 16.
    const int n = code - static_cast<uint8_t>(sheet->first_code);
    const int sx = (n % sheet->cells_per_row) * sheet->cell_width;
    const int sy = (n / sheet->cells_per_row) * sheet->cell_height;
    // Each pixel is clipped to the screen and to the picture: a cell never wraps into the next
    // screen row nor reads past the picture.
    for (int r = 0; r < sheet->cell_height; ++r) {
        const int py = sy + r, dy = y + r;
        // Later rows lie even lower in the picture, so the loop can end here; a row above the
        // screen is only skipped, since the next may be visible.
        if (py >= sheet->height) break;
        if (dy < 0 || dy >= SCREEN_H) continue;
        const uint8_t* src = sheet->pixels + static_cast<size_t>(py) * sheet->width;
        for (int j = 0; j < sheet->cell_width; ++j) {
            const int px = sx + j, dx = x + j;
            if (px >= sheet->width) break;
            if (dx < 0 || dx >= SCREEN_W) continue;
            const uint8_t v = src[px];
            // The key is compared as a full int, so a value above 255 matches no pixel.
            if (sheet->key_colour >= 0 && v == sheet->key_colour) continue;
            back_buffer[dy * SCREEN_W + dx] = v;
        }
    }
}

void sheet_draw_text(const FontSheet* sheet, const char* text, int x, int y) {
    if (!sheet || !text) return;
    for (int i = 0; text[i]; ++i) {
        sheet_draw_char(sheet, static_cast<uint8_t>(text[i]), x + i * sheet->cell_width, y);
    }
}

void sheet_draw_text_centred(const FontSheet* sheet, const char* text, int y) {
    if (!sheet || !text) return;
    // Ten cells of 16 pixels make 160, which on a 320-pixel screen starts at x = 80. The wide type
    // keeps a long text from overflowing the product.
    const long long width = static_cast<long long>(std::strlen(text)) * sheet->cell_width;
    long long x = (SCREEN_W - width) / 2;
    if (x < 0) x = 0;
    sheet_draw_text(sheet, text, static_cast<int>(x), y);
}

uint8_t sheet_pixel(const FontSheet* sheet, int x, int y) {
    if (!sheet_is_loaded(sheet) || x < 0 || y < 0 || x >= sheet->width || y >= sheet->height) {
        return 0;
    }
    return sheet->pixels[static_cast<size_t>(y) * sheet->width + x];
}
