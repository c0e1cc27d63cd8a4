// sequencer.cpp -- which scene is current, the scene runner, and moving on when a scene ends.
#include "core/scene.h"
#include "video/clock.h"
#include "video/keyboard.h"

// Keeps the position in the scene order and drives one scene through setup, timed frames and
// cleanup. scene_run_current dispatches through the table to the current scene's entry. When
// scene_runner_step reaches the duration, it cleans up and reports through the done callback;
// on_scene_done has the matching shape and moves to the next position, wrapping at the end.
int8_t scene_current = 0;
uint32_t scene_start_tick = 0;
int scene_position = 0;
int run_recording = 0;
int run_time_limited = 0;

static SceneDoneFn done_callback = nullptr;

const SceneSlot* scene_table = nullptr;

void scene_set_table(const SceneSlot table[SCENE_COUNT]) {
    scene_table = table;
}

void scene_set_done_callback(SceneDoneFn callback) {
    done_callback = callback;
}

void scene_start(int n) {
    scene_current = int8_t(n);
    scene_start_tick = tick_now();
}

// A scene absent from scene_order falls back to position 0; if it appears twice, the last position
// wins.
int scene_begin(int scene) {
    scene_position = 0;
    for (int p = 0; p < SCENE_COUNT; p++)
        if (scene_order[size_t(p)] == scene) scene_position = p;
    scene_start(scene_order[size_t(scene_position)]);
    return scene_position;
}

void scene_run_current() {
    // The unsigned cast turns a negative scene into a large number, so one comparison rejects both
    // ends.
    if (scene_table && static_cast<uint8_t>(scene_current) < SCENE_COUNT)
        scene_table[scene_current].entry();
}

void scene_notify_done() {
    if (done_callback) done_callback(scene_current);
}

void on_scene_done(int) {
    int p = scene_position + 1;
    if (p >= SCENE_COUNT) {
        if (run_recording && !run_time_limited) {
            quit_requested = 1;
            return;
        }
        p = 0;
    }
    scene_position = p;
    scene_start(scene_order[size_t(p)]);
}

void scene_phase(const SceneTiming* t, uint32_t elapsed, uint32_t* phase, uint32_t* permille) {
    const uint32_t d = t->duration, in = t->intro, out = t->outro;
    if (in > 0 && elapsed < in) {
        *phase = PHASE_INTRO;
        *permille = elapsed * 1000u / in;
    } else if (out > 0 && elapsed >= d - out) {
        *phase = PHASE_OUTRO;
        *permille = (elapsed - (d - out)) * 1000u / out;
    } else {
        // A body of zero length is never reached with a sound timing; guard the division.
        const uint32_t body = d - in - out;
        *phase = PHASE_BODY;
        *permille = body ? (elapsed - in) * 1000u / body : 0;
    }
}

// The runner between its setup and its cleanup, for scene_end_current.
static SceneRunner* running = nullptr;

void scene_end_current() {
    SceneRunner* r = running;
    // Cleared before cleanup, so a nested call returns early instead of cleaning up twice.
    running = nullptr;
    if (!r || !r->active) return;
    r->cleanup();
    r->active = 0;
}

void scene_runner_step(SceneRunner* r) {
    const uint32_t now = tick_now();
    if (!r->active) {
        r->active = 1;
        running = r;
        // Restarts the clock, so the duration counts from this step, setup time included.
        scene_start_tick = now;
        r->last_frame = now;
        r->setup();
        return;
    }
    const uint32_t elapsed = ticks_between(scene_start_tick, now);
    if (elapsed >= r->timing->duration) {
        r->cleanup();
        // Reset before notifying, so the callback finds the runner ready for a fresh setup.
        r->active = 0;
        if (running == r) running = nullptr;
        scene_notify_done();
        return;
    }
    if (ticks_between(r->last_frame, now) < 2) return;
    // From last_frame 10, now 13 gives 12 and keeps the odd tick; now 15 jumps to 15.
    r->last_frame += 2;
    if (ticks_between(r->last_frame, now) >= 2) r->last_frame = now; // drop, don't catch up
    uint32_t phase, permille;
    scene_phase(r->timing, elapsed, &phase, &permille);
    r->frame(elapsed, phase, permille);
}
