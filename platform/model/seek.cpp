// seek.cpp -- the show's timeline as the host gives it, and seeking: machine time run unpaced,
// unseen and unheard to the target's pass.
#include "platform/model/machine_internal.h"
#include "platform/model/pace.h"

#include <algorithm>

namespace {

// The scene (1..11) of a tick below the length. seek_m held.
int scene_of_locked(uint32_t tick) {
    const auto& s = M->scene_starts;
    const auto after = std::upper_bound(s.begin(), s.end(), tick);
    return int(after - s.begin());
}

// The seek reached its target: the device's queue starts again from here, the pacing reads
// machine time again from now (no catch-up of the time the run took), and a pause holds again.
void end_seek_locked() {
    M->seeking.store(false);
    if (M->audio_queue) audio_queue_clear(&M->aq);
    if (M->paced) pace_anchor(M->vnow.load());
    if (M->paused.load()) M->pause_serial.fetch_add(1);
}

} // namespace

void machine_set_timeline(const std::vector<uint32_t>& scene_starts, uint32_t length) {
    if (!M) return;
    std::lock_guard<std::mutex> g(M->seek_m);
    M->scene_starts = scene_starts;
    M->show_length = scene_starts.empty() ? 0 : length;
}

std::vector<uint32_t> machine_scene_starts() {
    if (!M) return {};
    std::lock_guard<std::mutex> g(M->seek_m);
    return M->scene_starts;
}

uint32_t machine_show_length() {
    if (!M) return 0;
    std::lock_guard<std::mutex> g(M->seek_m);
    return M->show_length;
}

int machine_scene_of(uint32_t tick) {
    if (!M) return 0;
    std::lock_guard<std::mutex> g(M->seek_m);
    if (!M->show_length) return 0;
    return scene_of_locked(tick % M->show_length);
}

void machine_note_show_tick(uint32_t tick) {
    if (!M) return;
    if (!M->seeking.load()) {
        M->show_tick.store(tick);
        return;
    }
    std::lock_guard<std::mutex> g(M->seek_m);
    // A run ending for the seek goes on to its end unwatched; the next run's passes lead to it.
    if (M->restart || !M->seeking.load()) return;
    if (tick >= M->seek_target) {
        M->show_tick.store(tick);
        end_seek_locked();
    }
}

uint32_t machine_show_tick() {
    if (!M) return 0;
    if (M->seeking.load()) {
        std::lock_guard<std::mutex> g(M->seek_m);
        if (M->seeking.load()) return M->seek_target;
    }
    return M->show_tick.load();
}

int machine_show_scene() {
    return machine_scene_of(machine_show_tick());
}

bool machine_seek(uint32_t tick) {
    if (!M) return false;
    {
        std::lock_guard<std::mutex> g(M->seek_m);
        if (!M->show_length) return false;
        tick %= M->show_length;
        // The show's run ends and starts again at the target's scene, whose start the host's
        // show gives exactly as the whole show has it; from there it runs to the target.
        const bool ending = M->restart;
        M->seek_target = tick;
        M->restart = true;
        M->restart_scene = scene_of_locked(tick);
        M->seeking.store(true);
        // The device plays silence from now (not counted as running dry) until the queue fills
        // again after the target.
        if (M->audio_queue) audio_queue_clear(&M->aq);
        if (!ending) machine_request_quit();
    }
    std::lock_guard<std::mutex> g(M->pause_m);
    M->pause_cv.notify_all(); // a paused flow runs the seek
    return true;
}

bool machine_seeking() {
    return M && M->seeking.load();
}

bool machine_take_restart(int* start_scene) {
    if (!M) return false;
    std::lock_guard<std::mutex> g(M->seek_m);
    if (!M->restart) return false;
    M->restart = false;
    M->show_tick.store(M->scene_starts.empty() ? 0 : M->scene_starts[size_t(M->restart_scene - 1)]);
    if (start_scene) *start_scene = M->restart_scene;
    return true;
}
