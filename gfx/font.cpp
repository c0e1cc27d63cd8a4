// font.cpp -- glyph sets, the built-in fonts and the BIOS ROM font, drawn pixel by pixel.
#include "gfx/font.h"

#include "gfx/draw.h"
#include "gfx/font_tables.h"
#include "platform/pc.h"
#include "video/keyboard.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Font font_rom8 = {0, nullptr, 8};
Font font_8x8 = {1, nullptr, 8};
Font font_8x16 = {1, nullptr, 8};
Font font_16x16 = {1, nullptr, 16};

namespace {

const uint8_t* rom_font = nullptr;

// Glyph pixels go one by one through the clipped pixel of the drawing primitives.
void put_pixel(int x, int y, uint8_t colour) {
    gfx_put_pixel(x, y, colour);
}

void draw_rows_8(int x, int y, const uint8_t* rows, int count, uint8_t colour) {
    for (int r = 0; r < count; ++r) {
        for (int j = 0; j < 8; ++j) {
            if (rows[r] & (0x80 >> j)) put_pixel(x + j, y + r, colour);
        }
    }
}

void draw_rows_16(int x, int y, const uint8_t* rows, uint8_t colour) {
    for (int r = 0; r < 16; ++r) {
        const unsigned bits = (rows[2 * r] << 8) | rows[2 * r + 1];
        for (int j = 0; j < 16; ++j) {
            if (bits & (0x8000u >> j)) put_pixel(x + j, y + r, colour);
        }
    }
}

// Slot for a code, taking a new one if it has none; nullptr when the set cannot hold rows_bytes.
uint8_t* slot_for(GlyphSet* set, uint8_t code, int rows_bytes) {
    if (!set || !set->data || set->bytes_per_glyph < rows_bytes) return nullptr;
    int s = set->slot[code];
    if (s < 0) {
        if (set->count >= set->capacity || set->count >= GLYPH_CAPACITY) return nullptr;
        s = set->count++;
        set->slot[code] = s;
    }
    return set->data + s * set->bytes_per_glyph;
}

// Set when a built-in glyph set could not be allocated: the show cannot go on without its fonts.
bool builtin_failed = false;

// A new built-in set, or nullptr when memory ran out. A failure ends the run at the next pass of
// the main loop (the recording, if any, is finished) and the program exits with code 1.
GlyphSet* new_builtin_set(int kind) {
    auto* set = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    if (set && glyphset_init(set, kind) == 0) return set;
    std::free(set);
    builtin_failed = true;
    quit_requested.store(1);
    return nullptr;
}

} // namespace

int glyphset_init(GlyphSet* set, int kind) {
    if (!set) return 1;
    set->kind = static_cast<uint8_t>(kind);
    set->count = 0;
    set->capacity = GLYPH_CAPACITY;
    set->bytes_per_glyph = kind == GLYPH_16X16 ? 32 : kind == GLYPH_8X16 ? 16 : 8;
    for (int& s : set->slot) s = -1;
    set->data = nullptr;
    if (kind < GLYPH_8X8 || kind > GLYPH_16X16) return 1;
    set->data = static_cast<uint8_t*>(std::calloc(GLYPH_CAPACITY, set->bytes_per_glyph));
    return set->data ? 0 : 1;
}

void glyphset_define_8(GlyphSet* set, uint8_t code, const uint8_t rows[8]) {
    if (uint8_t* dst = slot_for(set, code, 8)) std::memcpy(dst, rows, 8);
}

void glyphset_define_16(GlyphSet* set, uint8_t code, const uint8_t rows[16]) {
    if (uint8_t* dst = slot_for(set, code, 16)) std::memcpy(dst, rows, 16);
}

void glyphset_define_16x16(GlyphSet* set, uint8_t code, const uint16_t rows[16]) {
    uint8_t* dst = slot_for(set, code, 32);
    if (!dst) return;
    for (int r = 0; r < 16; ++r) {
        dst[2 * r] = static_cast<uint8_t>(rows[r] >> 8);
        dst[2 * r + 1] = static_cast<uint8_t>(rows[r]);
    }
}

void glyphset_free(GlyphSet** set) {
    if (!set || !*set) return;
    // Take the set first: the caller's pointer may be a font record's own field.
    GlyphSet* victim = *set;
    *set = nullptr;
    for (Font* f : {&font_8x8, &font_8x16, &font_16x16}) {
        if (f->glyph_set == victim) f->glyph_set = nullptr;
    }
    std::free(victim->data);
    std::free(victim);
}

void font_rom_init() {
    rom_font = pc_phys(PC_ROM_FONT_8X8, 1024);
}

// Each builder keeps a set that is already built (building again would only leak it).
int font_build_8x8() {
    if (font_8x8.glyph_set) return 0;
    GlyphSet* set = new_builtin_set(GLYPH_8X8);
    if (!set) return 1;
    for (int c = 0; c < 256; ++c)
        glyphset_define_8(set, static_cast<uint8_t>(c), FONT_8X8_GLYPHS[c]);
    font_8x8.glyph_set = set;
    return 0;
}

int font_build_8x16() {
    if (font_8x16.glyph_set) return 0;
    GlyphSet* set = new_builtin_set(GLYPH_8X16);
    if (!set) return 1;
    for (int c = 0; c < 256; ++c) {
        glyphset_define_16(set, static_cast<uint8_t>(c), FONT_8X16_GLYPHS[c]);
    }
    font_8x16.glyph_set = set;
    return 0;
}

int font_build_16x16() {
    if (font_16x16.glyph_set) return 0;
    GlyphSet* set = new_builtin_set(GLYPH_16X16);
    if (!set) return 1;
    for (int c = 0; c < 256; ++c) {
        glyphset_define_16x16(set, static_cast<uint8_t>(c), FONT_16X16_GLYPHS[c]);
    }
    font_16x16.glyph_set = set;
    return 0;
}

void font_build_credits(GlyphSet* set) {
    if (!set || set->kind != GLYPH_16X16) return;
    for (int c = 0; c < 256; ++c) {
        glyphset_define_16x16(set, static_cast<uint8_t>(c), FONT_CREDITS_GLYPHS[c]);
    }
}

void font_draw_char(int x, int y, uint8_t code, uint8_t colour, const Font* font) {
    if (!font || !back_buffer || gfx_discard) return;
    if (!font->uses_glyph_set) {
        if (!rom_font) return; // font_rom_init not called yet
        if (code >= 128) code = '?';
        draw_rows_8(x, y, rom_font + code * 8, 8, colour);
        return;
    }
    const GlyphSet* set = font->glyph_set;
    if (!set || !set->data) return;
    const int slot = set->slot[code];
    if (slot < 0 || slot >= GLYPH_CAPACITY) return;
    // A glyph is read only as far as its slot reaches.
    const int needed = set->kind == GLYPH_16X16 ? 32 : set->kind == GLYPH_8X16 ? 16 : 8;
    if (set->bytes_per_glyph < needed) return;
    const uint8_t* bitmap = set->data + slot * set->bytes_per_glyph;
    switch (set->kind) {
    case GLYPH_8X8: draw_rows_8(x, y, bitmap, 8, colour); break;
    case GLYPH_8X16: draw_rows_8(x, y, bitmap, 16, colour); break;
    case GLYPH_16X16: draw_rows_16(x, y, bitmap, colour); break;
    default: break;
    }
}

void font_draw_text(int x, int y, const char* text, uint8_t colour, const Font* font) {
    if (!text || !font) return;
    for (const char* p = text; *p; ++p) {
        font_draw_char(x, y, static_cast<uint8_t>(*p), colour, font);
        x += font->advance;
    }
}

void font_draw_text_centred(int y, const char* text, uint8_t colour, const Font* font) {
    if (!text || !font) return;
    const long long width = static_cast<long long>(std::strlen(text)) * font->advance;
    long long x = (SCREEN_W - width) / 2;
    if (x < 0) x = 0;
    font_draw_text(static_cast<int>(x), y, text, colour, font);
}

int font_builtin_failed() {
    return builtin_failed ? 1 : 0;
}
