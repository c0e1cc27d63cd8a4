// image_screen.cpp -- loading a raw picture and its palette straight onto the screen.
#include "gfx/image.h"

#include "platform/pc.h"
#include "video/video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int image_load_to_screen(const char* pal_file, const char* raw_file, int width, int rows, int x,
                         int y) {
    if (palette_load_file(pal_file) != 0) return 1;
    FILE* f = pc_fopen(raw_file, "rb");
    if (!f) return 2;
    // Rows come through a 320-byte buffer (a wider row in several pieces); only the part of each
    // piece that lands on the screen is stored.
    uint8_t buffer[SCREEN_W];
    for (int i = 0; i < rows; i++) {
        const int64_t sy = int64_t(y) + i;
        for (int done = 0; done < width;) {
            const int n = width - done < SCREEN_W ? width - done : SCREEN_W;
            if (std::fread(buffer, 1, size_t(n), f) != size_t(n)) {
                if (std::ferror(f)) pc_note_media_failure(raw_file, EIO);
                std::fclose(f);
                return 3;
            }
            int64_t sx = int64_t(x) + done, from = 0, len = n;
            if (sx < 0) {
                from = -sx;
                len += sx;
                sx = 0;
            }
            if (sx + len > SCREEN_W) len = SCREEN_W - sx;
            if (sy >= 0 && sy < SCREEN_H && len > 0)
                std::memcpy(back_buffer + sy * SCREEN_W + sx, buffer + from, size_t(len));
            done += n;
        }
    }
    std::fclose(f);
    return 0;
}

int image_load_fullscreen(const char* pal_file, const char* raw_file) {
    return image_load_to_screen(pal_file, raw_file, 320, 200, 0, 0);
}
