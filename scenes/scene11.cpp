// scene11.cpp -- scene 11 (the closing credits): a placeholder with the scene's real timing that
// fills the screen with colour 11 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene11_timing = {966, 0, 0};

static const PlaceholderLook look = {11, {40, 40, 63}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene11_timing, scene_setup, scene_frame, scene_cleanup};

void scene11_entry() {
    scene_runner_step(&runner);
}
