// scene08.cpp -- scene 8 (the gagged face): a placeholder with the scene's real timing that fills
// the screen with colour 8 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene08_timing = {2594, 56, 70};

static const PlaceholderLook look = {8, {32, 0, 63}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene08_timing, scene_setup, scene_frame, scene_cleanup};

void scene08_entry() {
    scene_runner_step(&runner);
}
