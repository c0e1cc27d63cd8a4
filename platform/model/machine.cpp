// machine.cpp -- the modelled PC as the host drives it: power on and off, keys and stop requests,
// what the display and the sound card give out.
#include "platform/model/machine.h"
#include "platform/model/frontend.h"
#include "platform/model/machine_internal.h"
#include "platform/model/pace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifndef __EMSCRIPTEN__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

Machine* the_machine = nullptr;
// A stop request (window closed, SIGINT, SIGTERM, SIGHUP) waiting to reach the program as an Esc
// press. It lives outside the machine so that a signal handler touches nothing that boot or
// shutdown frees, and so that a request made before boot is kept.
std::atomic<bool> quit_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

std::mutex boot_lock;

void raise_flow_priority() {
#ifndef __EMSCRIPTEN__
    // The calling thread only (Linux gives each thread its own nice value); without the right to
    // raise it, it stays as it was.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && now > -5) (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -5);
#endif
}

} // namespace

bool machine_display_named() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void machine_boot(const MachineConfig& config) {
    std::lock_guard<std::mutex> b(boot_lock);
    if (the_machine) return;
    milestones_reset();
    milestone_note(Milestone::Boot);
    the_machine = new Machine;
    the_machine->cfg = config;
    the_machine->virtual_clock = config.clock != MachineClock::Host;
    the_machine->paced = config.clock == MachineClock::Paced;
    the_machine->t0 = MachineSteadyClock::now();
    std::memset(pc_memory, 0, sizeof pc_memory);
    dos_reset();
    bios_reset();
    for (int i = 0; i < MACHINE_DEVICE_COUNT; i++)
        if (machine_devices[i].boot) machine_devices[i].boot(config);

    bool want_video = false, want_audio = false;
    switch (config.frontend) {
    case MachineFrontend::Sdl: want_video = true; break;
    case MachineFrontend::Auto: want_video = machine_display_named(); break;
    case MachineFrontend::Headless: break;
    }
    // A live run plays through the host's audio device, with a window or without one.
    if (config.frontend != MachineFrontend::Headless)
        want_audio = config.card != MachineCard::Absent && config.clock != MachineClock::Virtual;
    // On machine time the card plays by it and the host's audio device only follows: the machine
    // need not wait for the window and the device to come up.
    const bool wait = !the_machine->virtual_clock;
    window_reset(want_video);
    bool audio_ok = !wait && want_audio;
    if (wait && (want_video || want_audio))
        the_machine->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok, true);
    switch (config.card) {
    case MachineCard::Present: the_machine->sb.present = true; break;
    case MachineCard::Absent: the_machine->sb.present = false; break;
    case MachineCard::Auto: the_machine->sb.present = audio_ok; break;
    }
    the_machine->time_sink = the_machine->sb.present && (!audio_ok || the_machine->virtual_clock);
    // Read by the audio callback: set only where the frontend starts after it (paced or virtual).
    if (!wait) the_machine->queues_audio = the_machine->sb.present && audio_ok;
    // Pictures wait for their sound only where there is a picture to show and the sound is heard
    // after the machine played it.
    if (the_machine->queues_audio && want_video)
        the_machine->pictures = std::make_unique<PictureRing>();
    the_machine->startup.store(the_machine->paced);
    pace_anchor(0);
    if (!wait && (want_video || want_audio))
        the_machine->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok, false);
    if (!the_machine->frontend_up) milestone_note(Milestone::Frontend);
    // A live show keeps to the clock on a busy host: the flow that moves machine time asks for
    // more than a normal share of the processor (granted or not, it runs). The frontend's threads,
    // started before, keep their own.
    if (the_machine->paced && (want_video || want_audio)) raise_flow_priority();
    interrupts_start();
}

void machine_shutdown() {
    std::lock_guard<std::mutex> b(boot_lock);
    if (!the_machine) return;
    if (the_machine->frontend_up) frontend_stop();
    interrupts_stop();
    if (the_machine->queues_audio) {
        std::lock_guard<std::mutex> g(the_machine->audio_queue.m);
        stats_note_audio_end(the_machine->audio_queue.head - the_machine->audio_queue.tail,
                             int64_t(the_machine->audio_queue.trim * 1e6),
                             the_machine->audio_queue.target);
    }
    delete the_machine;
    the_machine = nullptr;
    quit_pending.store(false); // a request the run did not take does not carry over
}

const MachineConfig& machine_config() {
    return the_machine->cfg;
}

const std::string& machine_media_dir() {
    static const std::string none;
    return the_machine ? the_machine->cfg.media_dir : none;
}

// ---- Keys and stop requests --------------------------------------------------------------------

void machine_key(uint8_t scancode) {
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        the_machine->kbd.push(scancode, machine_bus);
    }
    wake_irq_thread();
}

void machine_key_at(uint64_t time_ns, uint8_t scancode) {
    std::lock_guard<std::mutex> g(the_machine->dev);
    auto& t = the_machine->kbd.timed;
    auto it = std::upper_bound(t.begin(), t.end(), time_ns,
                               [](uint64_t a, const Keyboard::Timed& k) { return a < k.at; });
    t.insert(it, Keyboard::Timed{time_ns, scancode});
}

void machine_request_quit() {
    if (!the_machine) return;
    quit_pending.store(true);
    wake_irq_thread();
    std::lock_guard<std::mutex> g(the_machine->pause_m);
    the_machine->pause_cv.notify_all();
}

// ---- The viewer's controls ---------------------------------------------------------------------

bool machine_pause(bool on) {
    if (!the_machine || !the_machine->virtual_clock) return false;
    if (on && !the_machine->paused.load()) {
        the_machine->paused.store(true);
        the_machine->pause_serial.fetch_add(1);
    } else if (!on) {
        std::lock_guard<std::mutex> g(the_machine->pause_m);
        the_machine->paused.store(false);
        the_machine->pause_cv.notify_all();
    }
    return true;
}

bool machine_paused() {
    return the_machine && the_machine->paused.load();
}

void machine_mute(bool on) {
    if (the_machine) the_machine->muted.store(on);
}

bool machine_muted() {
    return the_machine && the_machine->muted.load();
}

// Only a store to a lock-free atomic of static storage: safe in a signal handler, at any moment,
// before boot or after shutdown too. The machine sees it at its next device update.
void machine_signal_quit() {
    quit_pending.store(true);
}

// ---- What the display and the card give out ----------------------------------------------------

std::vector<int16_t> machine_take_audio() {
    std::lock_guard<std::mutex> g(the_machine->dev);
    std::vector<int16_t> out;
    out.swap(the_machine->kept_audio);
    return out;
}

uint64_t machine_audio_frames() {
    std::lock_guard<std::mutex> g(the_machine->dev);
    return the_machine->audio_frames;
}

unsigned machine_dsp_rate() {
    std::lock_guard<std::mutex> g(the_machine->dev);
    return the_machine->sb.rate;
}

void machine_snapshot(uint8_t pixels[64000], uint8_t dac[768]) {
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        std::memcpy(dac, the_machine->vga.dac, 768);
    }
    pc_mem_read(PC_VGA_MEMORY, pixels, 64000);
}

void machine_set_retrace_observer(MachineRetraceObserver observer) {
    std::lock_guard<std::mutex> g(the_machine->dev);
    the_machine->observer = observer;
    the_machine->last_retrace = now_ns();
}
