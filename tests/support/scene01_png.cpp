// scene01_png.cpp -- the frames of the scene tests as PNG files.
#include "support/scene01_png.h"

#include "tools/png_writer.h"
#include "video/video.h"

#include <vector>

// Looks up each pixel's colour in the shadow palette and passes the RGB bytes to png_write;
// without a back buffer nothing is written.
bool scene_png_write(const std::string& path) {
    if (!back_buffer) return false;
    const uint8_t* pal = palette_get_shadow();
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(SCREEN_H) * 3 * SCREEN_W);
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) {
        const uint8_t* c = pal + 3 * back_buffer[i];
        // Multiplying first keeps precision: 63 gives 255, 32 gives 129.
        for (int k = 0; k < 3; k++) rgb.push_back(uint8_t((c[k] & 63) * 255 / 63));
    }
    return png_write(path, SCREEN_W, SCREEN_H, 3, rgb);
}
