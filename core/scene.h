// scene.h -- the scene contract, the scene runner and the sequencer that steps through the show.
//
// Every scene file provides three static operations (its scene_setup, scene_frame and
// scene_cleanup), a SceneTiming named sceneNN_timing and an entry sceneNN_entry that runs them
// through scene_runner_step with a SceneRunner of its own:
//
//     static SceneRunner runner = {&scene01_timing, scene_setup, scene_frame, scene_cleanup};
//     void scene01_entry() { scene_runner_step(&runner); }
//
// scene_setup: clears back_buffer to colour 0 and presents it, then takes what the scene needs.
// scene_frame(elapsed, phase, permille): draws one whole frame and ends with video_present.
// scene_cleanup: frees what setup took and marks it absent; does not present.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t PHASE_INTRO = 0;
constexpr uint32_t PHASE_BODY = 1;
constexpr uint32_t PHASE_OUTRO = 2;

// The number of scenes in the show: the length of the program's scene table (app/scenes.cpp),
// of scene_order and of every range of scene numbers (1..SCENE_COUNT on the command line).
constexpr int SCENE_COUNT = 11;

// Ticks of 1/70 s: whole length D, intro length IN, outro length OUT.
struct SceneTiming {
    uint32_t duration;
    uint32_t intro;
    uint32_t outro;
};

using SceneSetupFn = void (*)();
using SceneFrameFn = void (*)(uint32_t elapsed, uint32_t phase, uint32_t permille);
using SceneCleanupFn = void (*)();
using SceneEntryFn = void (*)();
using SceneDoneFn = void (*)(int scene);

// One scene as the sequencer and the program know it: its entry and its timing.
struct SceneSlot {
    SceneEntryFn entry;
    const SceneTiming* timing;
};

// One scene's runner: its timing, its operations and its own state.
struct SceneRunner {
    const SceneTiming* timing;
    SceneSetupFn setup;
    SceneFrameFn frame;
    SceneCleanupFn cleanup;
    int active = 0;          // 1 between setup and cleanup
    uint32_t last_frame = 0; // tick of the last frame drawn (pacing)
};

// The body of every scene_entry: setup on the first call, then at most one frame every 2 ticks
// with its phase and permille, cleanup and completion once D ticks have passed.
void scene_runner_step(SceneRunner* runner);

// Phase and progress of a frame at `elapsed` ticks into a scene (elapsed < duration).
void scene_phase(const SceneTiming* timing, uint32_t elapsed, uint32_t* phase, uint32_t* permille);

// ---- Sequencer -------------------------------------------------------------------------------
extern int8_t scene_current;      // index into scene_table; nothing runs outside 0..10
extern uint32_t scene_start_tick; // tick at which the current scene began
extern int scene_position;        // index into scene_order of the current scene

// The show's scenes, scene index k belonging to sceneNN with NN = k + 1: the program hands its
// table to the sequencer before the first scene starts (the scenes sit above this layer).
// nullptr until then.
extern const SceneSlot* scene_table;
void scene_set_table(const SceneSlot table[SCENE_COUNT]);
// The play order: the scene indexes in the order they are played, which is their own order.
inline constexpr std::array<int8_t, SCENE_COUNT> scene_order = [] {
    std::array<int8_t, SCENE_COUNT> order{};
    for (int k = 0; k < SCENE_COUNT; k++) order[size_t(k)] = int8_t(k);
    return order;
}();

void scene_set_done_callback(SceneDoneFn callback);
void scene_start(int n); // current = n, start tick = tick_now()
// Starts the show at scene index k: the position becomes k's place in scene_order (the first
// place for an index outside 0..SCENE_COUNT - 1) and that scene starts. Returns the position.
int scene_begin(int scene);
void scene_run_current(); // scene_table[current] when current is 0..10
void scene_notify_done(); // the completion callback with the current scene number
// A run stopped inside a scene ends it: the scene's cleanup runs as when its time is up (without
// the completion callback), so that a later run of this process starts it afresh. Nothing when
// no scene is between its setup and its cleanup.
void scene_end_current();

// What kind of run this is, set by the entry before the first scene; read by on_scene_done.
extern int run_recording;
extern int run_time_limited;

// The main program's completion callback: next scene in scene_order, wrapping after the last,
// except that an untimed recording ends there (quit_requested).
void on_scene_done(int scene);
