// scene09.cpp -- scene 9 (fire): a placeholder with the scene's real timing that fills
// the screen with colour 9 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene09_timing = {1715, 56, 70};

static const PlaceholderLook look = {9, {63, 40, 40}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene09_timing, scene_setup, scene_frame, scene_cleanup};

void scene09_entry() {
    scene_runner_step(&runner);
}
