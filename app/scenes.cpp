// scenes.cpp -- the table of the show's scenes: what the sequencer runs, in scene order.
#include "scenes/scenes.h"
#include "app/show.h"

#include <iterator>

// Holds the show's scenes by scene index and sums their recording length; the bound is left to the
// initialisers, so a missing row stops the build instead of leaving an empty slot.
const SceneSlot show_scenes[] = {
    {scene01_entry, &scene01_timing}, {scene02_entry, &scene02_timing},
    {scene03_entry, &scene03_timing}, {scene04_entry, &scene04_timing},
    {scene05_entry, &scene05_timing}, {scene06_entry, &scene06_timing},
    {scene07_entry, &scene07_timing}, {scene08_entry, &scene08_timing},
    {scene09_entry, &scene09_timing}, {scene10_entry, &scene10_timing},
    {scene11_entry, &scene11_timing},
};
static_assert(std::size(show_scenes) == SCENE_COUNT, "one entry per scene");

uint32_t show_ticks_from(int position) {
    if (position < 0 || position >= SCENE_COUNT) position = 0;
    uint32_t ticks = 0;
    // p is a play position, which scene_order turns into a table index; from position 9 the sum is
    // the last two scenes' durations plus 2.
    for (int p = position; p < SCENE_COUNT; p++)
        ticks += show_scenes[scene_order[size_t(p)]].timing->duration + 1;
    return ticks;
}
