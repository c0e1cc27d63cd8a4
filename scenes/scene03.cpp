// scene03.cpp -- scene 3 (the overflowing text box): a placeholder with the scene's real timing
// that fills the screen with colour 3 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene03_timing = {2663, 56, 70};

static const PlaceholderLook look = {3, {0, 0, 63}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene03_timing, scene_setup, scene_frame, scene_cleanup};

void scene03_entry() {
    scene_runner_step(&runner);
}
