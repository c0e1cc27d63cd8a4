// fontsheet.cpp -- writes a PNG of each built-in font's 256 glyphs on a 16 x 16 grid, so the
// glyph tables can be looked at. Usage: fontsheet OUT_DIR [scale]
// Row r, column c of the grid holds code r * 16 + c; cells are separated by grey lines.
#include "gfx/font.h"
#include "tools/png_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Draws the set at scale into an 8-bit greyscale image, one byte a pixel, and returns whether
// png_write succeeded. Glyph rows are read as bits with the leftmost pixel in the top bit.
bool write_sheet(const std::string& path, const GlyphSet* set, int scale) {
    const int gw = set->kind == GLYPH_16X16 ? 16 : 8;
    const int gh = set->kind == GLYPH_8X8 ? 8 : 16;
    const int cw = gw * scale + 2, ch = gh * scale + 2; // a 2-pixel gap around each cell
    // The extra 2 pixels are the left and top border, since each cell carries its gap on its right
    // and lower side. An 8x8 set at scale 3 has cells of 26 and a sheet of 418 x 418.
    const int w = 16 * cw + 2, h = 16 * ch + 2;
    // The grey fill is what remains as the separating lines: the loops below overwrite glyph areas
    // only.
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 128);
    for (int code = 0; code < 256; ++code) {
        const int ox = 2 + (code % 16) * cw, oy = 2 + (code / 16) * ch;
        // A negative slot means the set has no glyph for this code; its cell is still painted,
        // entirely white, so it looks the same as a blank glyph.
        const int slot = set->slot[code];
        const uint8_t* g = slot >= 0 ? set->data + slot * set->bytes_per_glyph : nullptr;
        for (int r = 0; r < gh; ++r) {
            for (int j = 0; j < gw; ++j) {
                bool on = false;
                if (g) {
                    // Rows 16 pixels wide take two bytes, left half first: r = 3, j = 10 tests
                    // mask 0x20 of byte 7.
                    on = gw == 16 ? (g[2 * r + j / 8] & (0x80 >> (j % 8))) != 0
                                  : (g[r] & (0x80 >> j)) != 0;
                }
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        img[(oy + r * scale + sy) * w + ox + j * scale + sx] = on ? 0 : 255;
                    }
                }
            }
        }
    }
    return png_write(path, w, h, 1, img);
}

} // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for text that is not a number, which the range check below then rejects.
    const int scale = argc == 3 ? std::atoi(argv[2]) : 3;
    if (argc < 2 || argc > 3 || scale < 1 || scale > 16) {
        std::fprintf(stderr, "usage: fontsheet OUT_DIR [scale 1..16, default 3]\n"
                             "writes font_8x8.png, font_8x16.png, font_16x16.png and "
                             "font_credits.png into OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    // With ec passed, a failure here does not throw; an unusable folder shows up as a failed write
    // further down.
    std::filesystem::create_directories(dir, ec);
    // The builds come before the sheets array because it copies the glyph_set pointers as they
    // stand at that moment.
    font_build_8x8();
    font_build_8x16();
    font_build_16x16();
    auto* credits = static_cast<GlyphSet*>(std::malloc(sizeof(GlyphSet)));
    if (!credits || glyphset_init(credits, GLYPH_16X16) != 0) return 1;
    font_build_credits(credits);
    const struct {
        const char* name;
        const GlyphSet* set;
    } sheets[] = {{"font_8x8.png", font_8x8.glyph_set},
                  {"font_8x16.png", font_8x16.glyph_set},
                  {"font_16x16.png", font_16x16.glyph_set},
                  {"font_credits.png", credits}};
    int status = 0;
    // One failed sheet does not stop the others; it only turns the exit status into 1.
    for (const auto& s : sheets) {
        const std::string path = dir + "/" + s.name;
        if (write_sheet(path, s.set, scale)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "fontsheet: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    glyphset_free(&credits);
    glyphset_free(&font_8x8.glyph_set);
    glyphset_free(&font_8x16.glyph_set);
    glyphset_free(&font_16x16.glyph_set);
    return status;
}
