// effects.cpp -- sine lookups, screen noise, sheet font helpers, texture drawing.
#include "toolkit/effects.h"

#include "sound/sound.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

int32_t sin1024(int32_t angle) {
    // Masking wraps any angle, negative ones too: -1 reads entry 1023. The table holds zeros until
    // scene_resources_acquire has built it.
    return sine_table[uint32_t(angle) & 1023];
}
int32_t cos1024(int32_t angle) {
    // A quarter turn ahead, added unsigned so that angles near the int32_t limit wrap instead of
    // overflowing.
    return sin1024(int32_t(uint32_t(angle) + 256u));
}

void scatter_noise(int32_t count, int32_t base) {
    for (int32_t i = 0; i < count; i++) {
        const uint32_t s = rng_next();
        // Scales the upper 16 bits to 0..63999 without overflow: 65535 gives 63999. The low 4 bits
        // pick the colour, so each pixel costs one random step.
        uint32_t index = ((s >> 16) * 64000u) >> 16;
        back_buffer[index] = uint8_t(base + int32_t(s % 16));
    }
}

void font_remap_levels(FontSheet* font, int32_t base, int32_t count) {
    if (!font || !font->pixels || font->width <= 0 || font->height <= 0) return;
    size_t n = size_t(font->width) * size_t(font->height);
    // Starting at 1 avoids a division by zero when the sheet holds only zeros.
    int32_t m = 1;
    for (size_t i = 0; i < n; i++)
        if (int32_t(font->pixels[i]) != font->key_colour) m = std::max<int32_t>(m, font->pixels[i]);
    for (size_t i = 0; i < n; i++) {
        int32_t v = font->pixels[i];
        // With base 16, count 8 and a highest value of 255, 128 becomes 19 and 255 becomes 23. The
        // pixels are replaced in place, so a second call would rescale the results of the first.
        if (v != font->key_colour) font->pixels[i] = uint8_t(base + (v * (count - 1)) / m);
    }
}

void font_draw_clipped(const FontSheet* font, const char* text, int32_t x, int32_t y) {
    if (!font || !font->pixels || !text) return;
    const int32_t cw = font->cell_width, ch = font->cell_height;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        int32_t b = *p;
        if (b >= font->first_code && b <= font->last_code && cw > 0 && ch > 0 &&
            font->cells_per_row > 0 && x < 320 && x + cw > 0 && y < 200 && y + ch > 0) {
            int32_t n = b - font->first_code;
            int32_t cx = (n % font->cells_per_row) * cw, cy = (n / font->cells_per_row) * ch;
            // Starts at the first visible row: y = -3 skips rows 0..2. Characters that are not
            // drawn still advance x.
            for (int32_t r = std::max(0, -y); r < ch && y + r < 200; r++) {
                for (int32_t k = std::max(0, -x); k < cw && x + k < 320; k++) {
                    uint8_t v = sheet_pixel(font, cx + k, cy + r);
                    if (font->key_colour >= 0 && v == font->key_colour) continue;
                    back_buffer[(y + r) * 320 + x + k] = v;
                }
            }
        }
        x += cw;
    }
}

// Overwrites the back buffer, so it must not run between drawing a frame and presenting it.
void render_to_texture(Texture* texture, TextureDraw draw) {
    if (!texture || !texture->pixels || !draw) return;
    for (int32_t ty = 0; ty < texture->height; ty += 200) {
        for (int32_t tx = 0; tx < texture->width; tx += 320) {
            std::memset(back_buffer, 0, SCREEN_BYTES);
            draw(-tx, -ty);
            // The last tiles may be partial: a texture 400 wide takes 320 and then 80 columns.
            int32_t w = std::min(texture->width - tx, 320), h = std::min(texture->height - ty, 200);
            for (int32_t r = 0; r < h; r++)
                std::memcpy(texture->pixels + size_t(ty + r) * size_t(texture->width) + size_t(tx),
                            back_buffer + r * 320, size_t(w));
            sound_update();
        }
    }
}
