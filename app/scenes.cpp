// scenes.cpp -- the table of the show's scenes: what the sequencer runs, in scene order.
#include "scenes/scenes.h"
#include "app/show.h"

const SceneEntryFn show_scene_entries[SCENE_COUNT] = {
    scene01_entry, scene02_entry, scene03_entry, scene04_entry, scene05_entry, scene06_entry,
    scene07_entry, scene08_entry, scene09_entry, scene10_entry, scene11_entry,
};

const SceneTiming* const show_scene_timings[SCENE_COUNT] = {
    &scene01_timing, &scene02_timing, &scene03_timing, &scene04_timing,
    &scene05_timing, &scene06_timing, &scene07_timing, &scene08_timing,
    &scene09_timing, &scene10_timing, &scene11_timing,
};
