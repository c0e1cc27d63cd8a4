// scene10.cpp -- scene 10 (the hashtag wall): a placeholder with the scene's real timing that fills
// the screen with colour 10 and a progress bar, until the scene itself is written.
#include "core/scene.h"
#include "video/video.h"

#include <cstring>

const SceneTiming scene10_timing = {1812, 56, 0};

constexpr uint8_t SCENE_COLOUR = 10;
constexpr uint8_t BAR_COLOUR = 15;

static void scene_setup() {
    Palette pal;
    std::memcpy(pal, palette_shadow, sizeof pal);
    const uint8_t rgb[3] = {20, 40, 20};
    std::memset(pal, 0, 3);
    std::memcpy(pal + 3 * SCENE_COLOUR, rgb, 3);
    std::memset(pal + 3 * BAR_COLOUR, 63, 3);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    palette_apply(pal);
    video_present();
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    std::memset(back_buffer, SCENE_COLOUR, SCREEN_BYTES);
    // One bar per phase (intro, body, outro), each filled to the progress within its phase.
    const int y = SCREEN_H - 24 + int(phase) * 8;
    const int w = int(permille) * SCREEN_W / 1000;
    for (int row = y; row < y + 6; row++)
        std::memset(back_buffer + row * SCREEN_W, BAR_COLOUR, size_t(w));
    video_present();
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene10_timing, scene_setup, scene_frame, scene_cleanup};

void scene10_entry() {
    scene_runner_step(&runner);
}
