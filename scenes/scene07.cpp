// scene07.cpp -- scene 7 (points A, B and C): a placeholder with the scene's real timing that fills
// the screen with colour 7 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene07_timing = {1896, 56, 70};

static const PlaceholderLook look = {7, {63, 32, 0}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene07_timing, scene_setup, scene_frame, scene_cleanup};

void scene07_entry() {
    scene_runner_step(&runner);
}
