// scenes.h -- the eleven scenes as the program sees them: each one's entry (a SceneRunner step)
// and timing.
#pragma once

#include "core/scene.h"

extern const SceneTiming scene01_timing, scene02_timing, scene03_timing, scene04_timing,
    scene05_timing, scene06_timing, scene07_timing, scene08_timing, scene09_timing, scene10_timing,
    scene11_timing;
void scene01_entry();
void scene02_entry();
void scene03_entry();
void scene04_entry();
void scene05_entry();
void scene06_entry();
void scene07_entry();
void scene08_entry();
void scene09_entry();
void scene10_entry();
void scene11_entry();
