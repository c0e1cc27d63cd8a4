// mediapreview -- writes PNG pictures of the show's pictures and picture fonts for a person to
// look at.
//
//   mediapreview MEDIA_DIR OUT_DIR [scale]
//
// MEDIA_DIR holds images/ and font2/ as mkmedia writes them (the build folder). OUT_DIR, made when
// missing as fontsheet does, gets routeur.png, mots.png (key colour 0 shown as a checkerboard),
// font.png and 16X16_F2.png (each on a grey-to-white ramp, the key shown as a checkerboard) and
// words.png, the scenes' words in both fonts on the colour ramps the scenes give them.
#include "tools/png_writer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool read_file(const std::string& path, Bytes& out, size_t size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.assign(size, 0);
    size_t n = std::fread(out.data(), 1, size, f);
    std::fclose(f);
    return n == size;
}

struct Rgb8 {
    uint8_t r, g, b;
};

struct Image {
    int w, h;
    std::vector<Rgb8> px;
    Image(int width, int height) : w(width), h(height), px(width * height, Rgb8{0, 0, 0}) {}
};

bool write_png(const std::string& path, const Image& img, int scale) {
    const int w = img.w * scale, h = img.h * scale;
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(h) * w * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            Rgb8 c = img.px[(y / scale) * img.w + x / scale];
            rgb.push_back(c.r);
            rgb.push_back(c.g);
            rgb.push_back(c.b);
        }
    }
    return png_write(path, w, h, 3, rgb);
}

Rgb8 dac(const Bytes& pal, int i) {
    auto up = [](uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); };
    return {up(pal[3 * i]), up(pal[3 * i + 1]), up(pal[3 * i + 2])};
}

Rgb8 checker(int x, int y) {
    uint8_t v = ((x / 4 + y / 4) & 1) ? 40 : 64;
    return {v, v, static_cast<uint8_t>(v + 16)};
}

// A 768-byte palette with a ramp over 16 entries from base, as the scenes make for the fonts.
Bytes ramp_palette(int base, int r0, int g0, int b0, int r1, int g1, int b1) {
    Bytes pal(768, 0);
    for (int i = 0; i < 16; i++) {
        pal[3 * (base + i)] = static_cast<uint8_t>(r0 + i * (r1 - r0) / 15);
        pal[3 * (base + i) + 1] = static_cast<uint8_t>(g0 + i * (g1 - g0) / 15);
        pal[3 * (base + i) + 2] = static_cast<uint8_t>(b0 + i * (b1 - b0) / 15);
    }
    return pal;
}

struct Sheet {
    Bytes px;
    int w, h, cw, ch, per_row, key;
};

// The font's levels spread over base..base+15, as the scenes' level remapping does.
int remap(const Sheet& s, uint8_t v, int maxv) {
    return v == s.key ? -1 : 32 + v * 15 / (maxv ? maxv : 1);
}

int max_level(const Sheet& s) {
    int m = 1;
    for (uint8_t v : s.px)
        if (v != s.key && v > m) m = v;
    return m;
}

void draw_sheet(Image& img, const Sheet& s, const Bytes& pal) {
    int m = max_level(s);
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            int c = remap(s, s.px[y * s.w + x], m);
            img.px[y * img.w + x] = c < 0 ? checker(x, y) : dac(pal, c);
        }
}

void draw_text(Image& img, const Sheet& s, const Bytes& pal, const char* text, int x, int y,
               Rgb8 back) {
    int m = max_level(s);
    for (int i = 0; text[i]; i++) {
        int n = static_cast<unsigned char>(text[i]) - 32;
        if (n < 0 || n > 59) continue;
        int cx = (n % s.per_row) * s.cw, cy = (n / s.per_row) * s.ch;
        for (int r = 0; r < s.ch; r++)
            for (int k = 0; k < s.cw; k++) {
                int px = x + i * s.cw + k, py = y + r;
                if (px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
                int c = remap(s, s.px[(cy + r) * s.w + cx + k], m);
                img.px[py * img.w + px] = c < 0 ? back : dac(pal, c);
            }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mediapreview MEDIA_DIR OUT_DIR [scale]\n");
        return 2;
    }
    std::string in = argv[1], out = argv[2];
    int scale = argc > 3 ? std::atoi(argv[3]) : 2;
    if (scale < 1 || scale > 8) scale = 2;
    std::error_code ec;
    std::filesystem::create_directories(out, ec); // like fontsheet: the folder is made if missing
    int failures = 0;
    auto save = [&](const std::string& name, const Image& img) {
        if (!write_png(out + "/" + name, img, scale)) {
            std::fprintf(stderr, "mediapreview: cannot write %s\n", name.c_str());
            failures++;
        }
    };

    Bytes raw, pal;
    if (read_file(in + "/images/routeur.raw", raw, 64000) &&
        read_file(in + "/images/routeur.pal", pal, 768)) {
        Image img(320, 200);
        for (int i = 0; i < 64000; i++) img.px[i] = dac(pal, raw[i]);
        save("routeur.png", img);
    } else {
        std::fprintf(stderr, "mediapreview: no routeur picture\n");
        failures++;
    }
    if (read_file(in + "/images/mots.raw", raw, 256 * 96) &&
        read_file(in + "/images/mots.pal", pal, 768)) {
        Image img(256, 96);
        for (int i = 0; i < 256 * 96; i++)
            img.px[i] = raw[i] ? dac(pal, raw[i]) : checker(i % 256, i / 256);
        save("mots.png", img);
    } else {
        std::fprintf(stderr, "mediapreview: no mots sheet\n");
        failures++;
    }

    Sheet big{{}, 320, 192, 32, 32, 10, 127};
    Sheet small{{}, 320, 48, 16, 16, 20, 0};
    bool have_big = read_file(in + "/font2/font.raw", big.px, 320 * 192);
    bool have_small = read_file(in + "/font2/16X16_F2.raw", small.px, 320 * 48);
    Bytes grey = ramp_palette(32, 12, 12, 14, 63, 63, 63);
    if (have_big) {
        Image img(320, 192);
        draw_sheet(img, big, grey);
        save("font.png", img);
    }
    if (have_small) {
        Image img(320, 48);
        draw_sheet(img, small, grey);
        save("16X16_F2.png", img);
    }
    if (have_big && have_small) {
        // the words as the scenes show them, on their ramps and backgrounds
        Image img(320, 400);
        Bytes mire = ramp_palette(32, 63, 20, 4, 63, 63, 50);     // test card words
        Bytes mots_big = ramp_palette(32, 40, 8, 20, 63, 50, 40); // wall of words, large
        Bytes mots_small = ramp_palette(32, 10, 18, 30, 40, 56, 63);
        Bytes traque = ramp_palette(32, 30, 40, 63, 63, 63, 63); // hashtag wall
        Bytes abc = ramp_palette(32, 4, 6, 26, 20, 24, 50);      // graph paper letters
        Rgb8 band{12, 12, 12}, wall{16, 12, 32}, black{0, 0, 0}, paper{230, 234, 240};
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 320; x++) img.px[y * 320 + x] = y < 120 ? band : wall;
        draw_text(img, big, mire, "JE TE MIRE", 0, 3, band);
        draw_text(img, big, mire, "ET TE", 80, 40, band);
        draw_text(img, big, mire, "MITRAILLE", 16, 78, band);
        draw_text(img, big, mots_big, "DES MOTS", 8, 124, wall);
        draw_text(img, small, mots_small, "DES MOTS DES MOTS", 8, 160, wall);
        for (int y = 180; y < 400; y++)
            for (int x = 0; x < 320; x++) img.px[y * 320 + x] = y < 330 ? black : paper;
        draw_text(img, big, traque, "#TRAQUER", 32, 184, black);
        draw_text(img, big, traque, "JE TE", 80, 226, black);
        draw_text(img, big, traque, "ROUTE", 80, 266, black);
        draw_text(img, small, traque, "0123456789 !?.,:;'()", 0, 306, black);
        draw_text(img, big, abc, "A B C", 80, 340, paper);
        draw_text(img, small, abc, "@#$%&*+-/<=>[\"", 0, 378, paper);
        save("words.png", img);
    } else {
        std::fprintf(stderr, "mediapreview: no picture fonts\n");
        failures++;
    }
    return failures ? 1 : 0;
}
