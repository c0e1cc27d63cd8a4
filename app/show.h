// show.h -- the program itself: the run it makes of a parsed command line, and its scenes.
#pragma once

#include "app/options.h"
#include "core/scene.h"

// Runs the show as the options ask (live or recording, from the start scene) on the machine that
// is already on, or prints the usage or the version; returns the process exit code.
int mode13_run(const Options& options);
// The same from a DOS command line (argv[0] is the program): parses it, then mode13_run.
int mode13_main(int argc, char** argv);

// Called on the show's flow each time another scene starts, with its number (1..11): the host
// names the scene in the window's title. nullptr: nobody is told.
using ShowSceneObserver = void (*)(int scene);
void show_set_scene_observer(ShowSceneObserver observer);

// Called on the show's flow after every pass of the main loop with the show tick of the pass:
// ticks since the start of the first scene as a recording of the whole show counts its frames
// (a recording's frame n is the pass of show tick n), 0 again when the show wraps. A recording
// from a later scene tells its passes from the start scene on. nullptr: nobody is told.
using ShowTickObserver = void (*)(uint32_t show_tick);
void show_set_tick_observer(ShowTickObserver observer);

// True while the run plays the show up to its start tick (unseen and unheard), with the show tick
// of the pass it plays.
bool show_playing_up(uint32_t* pass);

// The show tick at which the scene at `position` in the play order (0..10) starts (its setup
// pass); show_length_ticks() is that of position 11: the ticks of one pass of all scenes.
uint32_t show_scene_first_tick(int position);
uint32_t show_length_ticks();

// The show's scenes, scene index k belonging to sceneNN with NN = k + 1: their entries, as the
// sequencer calls them, and their timings. Every count and range of scenes follows this table.
extern const SceneSlot show_scenes[SCENE_COUNT];

// Ticks of a recording without a time limit from play position `position` (0 for one outside
// 0..SCENE_COUNT - 1) to the end of the order: each scene takes its D ticks plus the pass that
// finds it done.
uint32_t show_ticks_from(int position);
