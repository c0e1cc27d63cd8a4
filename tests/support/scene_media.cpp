// scene_media.cpp -- the scene tests' media (first made for the test card): a sprite sheet with a
// sight, muzzle flashes and holes whose centre pixels name them, a palette, a sheet font made from
// the 8x16 letters, a burst sound; and a PNG writer to look at frames.
#include "support/scene_media.h"

#include "gfx/draw.h"
#include "gfx/font.h"
#include "support/wav_file.h"
#include "tools/png_writer.h"
#include "video/video.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The top-left w x h pixels of back_buffer.
std::vector<uint8_t> take(int w, int h) {
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) std::memcpy(&v[size_t(y) * w], back_buffer + y * 320, size_t(w));
    return v;
}

std::vector<uint8_t> sheet_picture() {
    gfx_clear(0);
    // Cells 0 and 1: the sight sweeping and locked, a ring with a cross and a centre dot.
    for (int c = 0; c < 2; c++) {
        const int x = 32 * c + 16, colour = c ? S2_LOCKED : S2_SIGHT;
        gfx_circle(x, 16, 12, uint8_t(colour));
        if (c) gfx_circle(x, 16, 6, uint8_t(colour));
        gfx_line(x, 1, x, 10, uint8_t(colour));
        gfx_line(x, 22, x, 31, uint8_t(colour));
        gfx_line(x - 15, 16, x - 6, 16, uint8_t(colour));
        gfx_line(x + 6, 16, x + 15, 16, uint8_t(colour));
        gfx_put_pixel(x, 16, uint8_t(colour));
    }
    // Cells 2 and 3: the muzzle flash, a star and a smaller one.
    for (int c = 0; c < 2; c++) {
        const int x = 64 + 32 * c + 16, colour = c ? S2_FLASH1 : S2_FLASH0, r = c ? 5 : 8;
        gfx_fill_circle(x, 16, r, uint8_t(colour));
        gfx_line(x - 2 * r + 1, 16, x + 2 * r - 1, 16, uint8_t(colour));
        gfx_line(x, 17 - 2 * r, x, 15 + 2 * r, uint8_t(colour));
        gfx_line(x - r - 3, 13 - r, x + r + 3, 19 + r, uint8_t(colour));
        gfx_line(x - r - 3, 19 + r, x + r + 3, 13 - r, uint8_t(colour));
    }
    // Holes: a dark disc in a light rim, the centre pixel in S2_HOLE0 + kind.
    for (int k = 0; k < 8; k++) {
        const int x = 128 + 16 * (k % 4) + 8, y = 16 * (k / 4) + 8;
        gfx_fill_circle(x, y, 3 + k % 3, 162);
        gfx_fill_circle(x, y, 2 + k % 3, 161);
        gfx_put_pixel(x, y, uint8_t(S2_HOLE0 + k));
    }
    return take(256, 96);
}

// 320x192, cells of 32x32, 10 a row, codes 32..91, key 127: each letter of the 8x16 set drawn
// three times wider and twice taller, its level rising from 1 at the top to 16 at the bottom,
// and a level-16 mark on the cell's top-left pixel.
std::vector<uint8_t> font_picture() {
    if (!font_8x16.glyph_set) font_build_8x16();
    std::vector<uint8_t> pic(320 * 192, 127);
    for (int code = 33; code <= 91; code++) {
        gfx_clear(0);
        font_draw_char(0, 0, uint8_t(code), 1, &font_8x16);
        const int n = code - 32, cx = (n % 10) * 32, cy = (n / 10) * 32;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 24; x++)
                if (back_buffer[(y / 2) * 320 + x / 3])
                    pic[size_t(cy + y) * 320 + cx + 4 + x] = uint8_t(1 + y / 2);
        pic[size_t(cy) * 320 + cx] = 16;
    }
    return pic;
}

} // namespace

void scene_media_pal_entry(int i, uint8_t rgb[3]) {
    rgb[0] = 1, rgb[1] = 2, rgb[2] = 3;
    if (i < 160 || i > 239) return;
    rgb[0] = uint8_t((i * 5) % 64), rgb[1] = uint8_t((i * 3) % 64), rgb[2] = uint8_t(i % 64);
    auto set = [&](uint8_t r, uint8_t g, uint8_t b) { rgb[0] = r, rgb[1] = g, rgb[2] = b; };
    if (i == 161) set(6, 5, 5);
    if (i == 162) set(30, 28, 26);
    if (i >= S2_HOLE0 && i < S2_HOLE0 + 8) set(uint8_t(20 + 4 * (i - S2_HOLE0)), 8, 8);
    if (i == S2_SIGHT) set(63, 12, 12);
    if (i == S2_LOCKED) set(12, 63, 12);
    if (i == S2_FLASH0) set(63, 60, 30);
    if (i == S2_FLASH1) set(63, 40, 8);
}

void scene_media_write(const fs::path& dir, unsigned which) {
    if (which & MEDIA_SHEET) write_file(dir / "images" / "mots.raw", sheet_picture());
    if (which & MEDIA_PAL) {
        std::vector<uint8_t> pal(768);
        for (int i = 0; i < 256; i++) scene_media_pal_entry(i, &pal[size_t(3 * i)]);
        write_file(dir / "images" / "mots.pal", pal);
    }
    if (which & MEDIA_FONT) write_file(dir / "font2" / "font.raw", font_picture());
    if (which & MEDIA_BURST) write_file(dir / "audios" / "rafale.wav", wav_file_square(3000));
    if (which & MEDIA_CHAT) {
        write_file(dir / "audios" / "clic.wav", wav_file_square(400));
        write_file(dir / "audios" / "bip.wav", wav_file_square(4000));
        write_file(dir / "audios" / "bourdon.wav", wav_file_square(22050));
    }
    if (back_buffer) std::memset(back_buffer, 0, SCREEN_BYTES);
}

bool scene_media_write_png(const fs::path& file, const uint8_t* pixels, const uint8_t* palette) {
    std::vector<uint8_t> rgb;
    rgb.reserve(200 * 320 * 3);
    for (int i = 0; i < 320 * 200; i++) {
        const uint8_t* c = palette + 3 * pixels[i];
        for (int k = 0; k < 3; k++) rgb.push_back(uint8_t((c[k] << 2) | (c[k] >> 4)));
    }
    return png_write(file.string(), 320, 200, 3, rgb);
}
