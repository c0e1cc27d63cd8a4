// scene04.cpp -- scene 4 (the toast and the emoticons): a placeholder with the scene's real timing
// that fills the screen with colour 4 and a progress bar, until the scene itself is written.
#include "core/placeholder.h"
#include "core/scene.h"

const SceneTiming scene04_timing = {2241, 56, 70};

static const PlaceholderLook look = {4, {63, 63, 0}};

static void scene_setup() {
    placeholder_setup(&look);
}

static void scene_frame(uint32_t, uint32_t phase, uint32_t permille) {
    placeholder_frame(&look, phase, permille);
}

static void scene_cleanup() {}

static SceneRunner runner = {&scene04_timing, scene_setup, scene_frame, scene_cleanup};

void scene04_entry() {
    scene_runner_step(&runner);
}
