// scene10.cpp -- scene 10 (the hashtag wall): a placeholder with the scene's real timing that fills
// the screen with colour 10 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene10_timing = {1812, 56, 0};

static const PlaceholderLook look = {10, {20, 40, 20}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene10_timing, scene_setup, scene_frame, scene_cleanup};

void scene10_entry() {
    scene_runner_step(&runner);
}
