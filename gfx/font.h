// font.h -- one-colour glyph fonts (built-in 8x8, 8x16, 16x16, the BIOS ROM font) and sheet fonts
// cut from raw pictures. Everything draws into back_buffer.
#pragma once

#include <cstdint>

// ---- Glyph sets ------------------------------------------------------------------------------
// Glyph rows run top to bottom; an 8-pixel row is one byte with bit 7 leftmost, a 16-pixel row
// is two bytes, the left half first.
constexpr uint8_t GLYPH_8X8 = 0;
constexpr uint8_t GLYPH_8X16 = 1;
constexpr uint8_t GLYPH_16X16 = 2;
constexpr int GLYPH_CAPACITY = 256;

struct GlyphSet {
    uint8_t kind;        // GLYPH_8X8, GLYPH_8X16 or GLYPH_16X16
    int count;           // slots in use
    int capacity;        // always 256
    int bytes_per_glyph; // 8, 16 or 32
    int slot[256];       // slot of each byte code, -1 = no glyph
    uint8_t* data;       // capacity * bytes_per_glyph bytes
};

// A glyph font: draws from its glyph set, or from the BIOS ROM 8x8 table when uses_glyph_set is 0.
struct Font {
    uint8_t uses_glyph_set;
    GlyphSet* glyph_set; // null while the set is not built
    int advance;         // pixels per character
};

extern Font font_rom8;  // BIOS ROM 8x8 shapes, codes 0..127
extern Font font_8x8;   // code page 850, 8x8
extern Font font_8x16;  // code page 850, 8x16
extern Font font_16x16; // code page 437, bold 16x16

// Sets up an empty set of the given kind (0, 1 or 2) with zeroed bitmaps. Returns 0, or 1 when
// the kind is unknown or the bitmaps cannot be allocated (the set is then left without data).
int glyphset_init(GlyphSet* set, int kind);
// Define (or redefine) the glyph of a code. A set that is full, has no bitmaps, or whose glyphs
// are smaller than the rows given ignores the call.
void glyphset_define_8(GlyphSet* set, uint8_t code, const uint8_t rows[8]);
void glyphset_define_16(GlyphSet* set, uint8_t code, const uint8_t rows[16]);
void glyphset_define_16x16(GlyphSet* set, uint8_t code, const uint16_t rows[16]);
// Frees the bitmaps and the set, clears the caller's pointer and, for a built-in set, the
// glyph-set pointer of its Font record. Nothing if *set is null.
void glyphset_free(GlyphSet** set);

// Points font_rom8 at the BIOS 8x8 table (0xFFA6E). Called at every scene start.
void font_rom_init();
// Build the built-in sets and hang them in their Font records; 0, or 1 when memory ran out. A
// failed allocation is fatal: it asks the main loop to stop (quit_requested), so that a recording
// is still finished, and font_builtin_failed() tells the entry to exit with code 1.
int font_build_8x8();
int font_build_8x16();
int font_build_16x16();
int font_builtin_failed(); // 1 once a built-in set could not be allocated
// The closing credits' Latin-1 hand-lettered glyphs, into a set the caller initialised with kind 2.
void font_build_credits(GlyphSet* set);

// Draws one glyph with its set pixels in the colour; clear pixels leave the screen as it is.
// Every pixel is clipped to the screen. Codes without a glyph draw nothing.
void font_draw_char(int x, int y, uint8_t code, uint8_t colour, const Font* font);
// Draws each byte of a zero-terminated text, advancing font->advance pixels per byte.
void font_draw_text(int x, int y, const char* text, uint8_t colour, const Font* font);
// The same, centred horizontally on the screen (starting at x = 0 when too wide).
void font_draw_text_centred(int y, const char* text, uint8_t colour, const Font* font);

// ---- Sheet fonts -----------------------------------------------------------------------------
// Many-coloured glyph cells cut from a raw 8-bit picture; one key colour is left out.
struct FontSheet {
    const char* file_name; // raw picture, DOS path
    int32_t width;         // pixels per picture row, at most 320
    int32_t height;        // picture rows
    int32_t cell_width;
    int32_t cell_height;
    int32_t cells_per_row;
    int32_t first_code; // byte codes covered, compared as unsigned bytes
    int32_t last_code;
    int32_t key_colour; // not copied; negative copies every pixel
    uint8_t* pixels;    // width * height bytes, null until loaded
};

constexpr int SHEET_MAX_WIDTH = 320;

// Loads the picture: 1 when loaded (or already loaded), 0 when memory, the file or a full row is
// missing, or the sizes are unusable; the sheet then stays unloaded.
int sheet_load(FontSheet* sheet);
void sheet_free(FontSheet* sheet);
int sheet_is_loaded(const FontSheet* sheet);
// Copies the cell of a code with its top-left corner at (x, y), leaving out the key colour.
// Codes outside first..last and unloaded sheets draw nothing; pixels off the screen are dropped.
void sheet_draw_char(const FontSheet* sheet, uint8_t code, int x, int y);
// Byte i of the text goes to x + i * cell_width.
void sheet_draw_text(const FontSheet* sheet, const char* text, int x, int y);
void sheet_draw_text_centred(const FontSheet* sheet, const char* text, int y);
// The picture's pixel at (x, y); 0 outside the picture or when not loaded.
uint8_t sheet_pixel(const FontSheet* sheet, int x, int y);
