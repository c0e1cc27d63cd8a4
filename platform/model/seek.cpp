// seek.cpp -- the show's timeline as the host gives it, and seeking: machine time run unpaced,
// unseen and unheard to the target's pass.
#include "platform/model/machine_internal.h"
#include "platform/model/pace.h"

#include <algorithm>

namespace {

// The scene (1..11) of a tick below the length. seek_m held.
int scene_of_locked(uint32_t tick) {
    const auto& s = the_machine->scene_starts;
    const auto after = std::upper_bound(s.begin(), s.end(), tick);
    return int(after - s.begin());
}

// The seek reached its target: the device's queue starts again from here, the pacing reads
// machine time again from now (no catch-up of the time the run took), and a pause holds again.
void end_seek_locked() {
    the_machine->seeking.store(false);
    if (the_machine->queues_audio) audio_queue_clear(&the_machine->audio_queue);
    if (the_machine->paced) pace_anchor(the_machine->virtual_ns.load());
    if (the_machine->paused.load()) the_machine->pause_serial.fetch_add(1);
}

} // namespace

void machine_set_timeline(const std::vector<uint32_t>& scene_starts, uint32_t length) {
    if (!the_machine) return;
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    the_machine->scene_starts = scene_starts;
    the_machine->show_length = scene_starts.empty() ? 0 : length;
}

std::vector<uint32_t> machine_scene_starts() {
    if (!the_machine) return {};
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    return the_machine->scene_starts;
}

uint32_t machine_show_length() {
    if (!the_machine) return 0;
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    return the_machine->show_length;
}

int machine_scene_of(uint32_t tick) {
    if (!the_machine) return 0;
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    if (!the_machine->show_length) return 0;
    return scene_of_locked(tick % the_machine->show_length);
}

void machine_note_show_tick(uint32_t tick) {
    if (!the_machine) return;
    if (!the_machine->seeking.load()) {
        the_machine->show_tick.store(tick);
        return;
    }
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    // A run ending for the seek goes on to its end unwatched; the next run's passes lead to it.
    if (the_machine->restart || !the_machine->seeking.load()) return;
    if (tick >= the_machine->seek_target) {
        the_machine->show_tick.store(tick);
        end_seek_locked();
    }
}

uint32_t machine_show_tick() {
    if (!the_machine) return 0;
    if (the_machine->seeking.load()) {
        std::lock_guard<std::mutex> g(the_machine->seek_m);
        if (the_machine->seeking.load()) return the_machine->seek_target;
    }
    return the_machine->show_tick.load();
}

int machine_show_scene() {
    return machine_scene_of(machine_show_tick());
}

bool machine_seek(uint32_t tick) {
    if (!the_machine) return false;
    {
        std::lock_guard<std::mutex> g(the_machine->seek_m);
        if (!the_machine->show_length) return false;
        // The show's run ends, and the host starts it again at the target, which it plays up to as
        // a recording plays it: a run that went on from here would have its sound on the live
        // card's time, not the recording's. A seek while the run ends, or while it plays up to
        // an earlier target, moves the target.
        const bool ending = the_machine->restart;
        the_machine->seek_target = tick % the_machine->show_length;
        the_machine->restart = true;
        the_machine->seeking.store(true);
        // The device plays silence from now (not counted as running dry) until the queue fills
        // again after the target.
        if (the_machine->queues_audio) audio_queue_clear(&the_machine->audio_queue);
        if (!ending) machine_request_quit();
    }
    std::lock_guard<std::mutex> g(the_machine->pause_m);
    the_machine->pause_cv.notify_all(); // a paused flow runs the seek
    return true;
}

bool machine_seeking() {
    return the_machine && the_machine->seeking.load();
}

bool machine_take_restart(uint32_t* start_tick) {
    if (!the_machine) return false;
    std::lock_guard<std::mutex> g(the_machine->seek_m);
    if (!the_machine->restart) return false;
    the_machine->restart = false;
    the_machine->show_tick.store(the_machine->seek_target);
    if (start_tick) *start_tick = the_machine->seek_target;
    return true;
}
