// scene04_media.cpp -- the toast scene's test media: a sprite sheet whose emoticon, email and
// demon cells and spark frames are plain shapes in colours that name them, a palette, a clink.
#include "support/scene04_media.h"

#include "gfx/draw.h"
#include "support/wav_file.h"
#include "video/video.h"

#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Draws plain shapes into back_buffer, copies them out as a 256x96 sheet, and writes that, a
// computed palette and square-wave sounds as the bits of which ask. Each file goes through this
// one helper, which makes the folder and hands the bytes to wav_file_write, raw pictures and
// palettes included.
void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    wav_file_write(path.string(), bytes);
}

std::vector<uint8_t> sheet_picture() {
    gfx_clear(0);
    // Cells 8..15 form the second row: cell 9 is centred on (48, 48) in colour 201.
    for (int c = 8; c < 16; c++)
        gfx_fill_circle(32 * (c % 8) + 16, 32 * (c / 8) + 16, 10, uint8_t(S4_CELL0 + c - 8));
    for (int f = 0; f < 8; f++)
        gfx_fill_rect(192 + 8 * f, 0, 199 + 8 * f, 7, uint8_t(S4_SPARK0 + f));
    std::vector<uint8_t> v(256 * 96);
    for (int y = 0; y < 96; y++) std::memcpy(&v[size_t(y) * 256], back_buffer + y * 320, 256);
    gfx_clear(0);
    return v;
}

} // namespace

void scene04_write_media(const fs::path& dir, unsigned which) {
    if (which & S4_SHEET) write(dir / "images" / "mots.raw", sheet_picture());
    if (which & S4_PAL) {
        std::vector<uint8_t> pal(768);
        for (int i = 0; i < 256; i++) {
            // Red and green together tell all 256 entries apart; entry 200 is (8, 50, 33).
            pal[size_t(3 * i)] = uint8_t(i % 64);
            pal[size_t(3 * i + 1)] = uint8_t((i / 4) % 64);
            pal[size_t(3 * i + 2)] = 33;
        }
        write(dir / "images" / "mots.pal", pal);
    }
    if (which & S4_CLINK) write(dir / "audios" / "verre.wav", wav_file_square(6000));
    if (which & S4_CHAT) {
        write(dir / "audios" / "clic.wav", wav_file_square(400));
        write(dir / "audios" / "bip.wav", wav_file_square(4000));
        write(dir / "audios" / "bourdon.wav", wav_file_square(22050));
    }
}
