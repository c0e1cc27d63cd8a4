// placeholder.cpp -- the screen a scene draws until it is written (see placeholder.h).
#include "core/placeholder.h"

#include "video/video.h"

#include <cstring>

constexpr uint8_t PLACEHOLDER_BAR_COLOUR = 15;

void placeholder_setup(const PlaceholderLook* look) {
    Palette pal;
    std::memcpy(pal, palette_shadow, sizeof pal);
    std::memset(pal, 0, 3);
    std::memcpy(pal + 3 * look->colour, look->rgb, 3);
    std::memset(pal + 3 * PLACEHOLDER_BAR_COLOUR, 63, 3);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    palette_apply(pal);
    video_present();
}

void placeholder_frame(const PlaceholderLook* look, uint32_t phase, uint32_t permille) {
    std::memset(back_buffer, look->colour, SCREEN_BYTES);
    // One bar per phase (intro, body, outro), each filled to the progress within its phase.
    const int y = SCREEN_H - 24 + int(phase) * 8;
    const int w = int(permille) * SCREEN_W / 1000;
    for (int row = y; row < y + 6; row++)
        std::memset(back_buffer + row * SCREEN_W, PLACEHOLDER_BAR_COLOUR, size_t(w));
    video_present();
}
