// scene05.cpp -- scene 5 (the flight over the map of words): a placeholder with the scene's real
// timing that fills the screen with colour 5 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene05_timing = {2086, 56, 70};

static const PlaceholderLook look = {5, {63, 0, 63}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene05_timing, scene_setup, scene_frame, scene_cleanup};

void scene05_entry() {
    scene_runner_step(&runner);
}
