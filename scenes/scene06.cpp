// scene06.cpp -- scene 6 (the wall of words): a placeholder with the scene's real timing that fills
// the screen with colour 6 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene06_timing = {2176, 35, 70};

static const PlaceholderLook look = {6, {0, 63, 63}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene06_timing, scene_setup, scene_frame, scene_cleanup};

void scene06_entry() {
    scene_runner_step(&runner);
}
