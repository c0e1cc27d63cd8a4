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

Machine* M = nullptr;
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
    if (M) return;
    milestones_reset();
    milestone_note(Milestone::Boot);
    M = new Machine;
    M->cfg = config;
    M->virtual_clock = config.clock != MachineClock::Host;
    M->paced = config.clock == MachineClock::Paced;
    M->t0 = MachineSteadyClock::now();
    std::memset(pc_memory, 0, sizeof pc_memory);
    dos_reset();
    bios_reset();
    double hz = config.refresh_hz > 1 ? config.refresh_hz : 70.086;
    M->vga.period_ns = uint64_t(1e9 / hz);
    M->vga.retrace_ns = uint64_t(config.retrace_ms * 1e6);
    if (M->vga.retrace_ns >= M->vga.period_ns / 2) M->vga.retrace_ns = M->vga.period_ns / 4;
    M->vga.reset_dac();
    M->sb.version_major = config.dsp_major;
    M->sb.version_minor = config.dsp_minor;
    M->sb.mixer_reset();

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
    const bool wait = !M->virtual_clock;
    window_reset(want_video);
    bool audio_ok = !wait && want_audio;
    if (wait && (want_video || want_audio))
        M->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok, true);
    switch (config.card) {
    case MachineCard::Present: M->sb.present = true; break;
    case MachineCard::Absent: M->sb.present = false; break;
    case MachineCard::Auto: M->sb.present = audio_ok; break;
    }
    M->time_sink = M->sb.present && (!audio_ok || M->virtual_clock);
    // Read by the audio callback: set only where the frontend starts after it (paced or virtual).
    if (!wait) M->audio_queue = M->sb.present && audio_ok;
    // Pictures wait for their sound only where there is a picture to show and the sound is heard
    // after the machine played it.
    if (M->audio_queue && want_video) M->pictures = std::make_unique<PictureRing>();
    M->startup.store(M->paced);
    pace_anchor(0);
    if (!wait && (want_video || want_audio))
        M->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok, false);
    if (!M->frontend_up) milestone_note(Milestone::Frontend);
    // A live show keeps to the clock on a busy host: the flow that moves machine time asks for
    // more than a normal share of the processor (granted or not, it runs). The frontend's threads,
    // started before, keep their own.
    if (M->paced && (want_video || want_audio)) raise_flow_priority();
    interrupts_start();
}

void machine_shutdown() {
    std::lock_guard<std::mutex> b(boot_lock);
    if (!M) return;
    if (M->frontend_up) frontend_stop();
    interrupts_stop();
    if (M->audio_queue) {
        std::lock_guard<std::mutex> g(M->aq.m);
        stats_note_audio_end(M->aq.head - M->aq.tail, int64_t(M->aq.trim * 1e6), M->aq.target);
    }
    delete M;
    M = nullptr;
    quit_pending.store(false); // a request the run did not take does not carry over
}

const MachineConfig& machine_config() {
    return M->cfg;
}

const std::string& machine_media_dir() {
    static const std::string none;
    return M ? M->cfg.media_dir : none;
}

// ---- Keys and stop requests --------------------------------------------------------------------

void machine_key(uint8_t scancode) {
    {
        std::lock_guard<std::mutex> g(M->dev);
        M->kbd.push(scancode, machine_bus);
    }
    kick();
}

void machine_key_at(uint64_t time_ns, uint8_t scancode) {
    std::lock_guard<std::mutex> g(M->dev);
    auto& t = M->kbd.timed;
    auto it = std::upper_bound(t.begin(), t.end(), time_ns,
                               [](uint64_t a, const Keyboard::Timed& k) { return a < k.at; });
    t.insert(it, Keyboard::Timed{time_ns, scancode});
}

void machine_request_quit() {
    if (!M) return;
    quit_pending.store(true);
    kick();
    std::lock_guard<std::mutex> g(M->pause_m);
    M->pause_cv.notify_all();
}

// ---- The viewer's controls ---------------------------------------------------------------------

bool machine_pause(bool on) {
    if (!M || !M->virtual_clock) return false;
    if (on && !M->paused.load()) {
        M->paused.store(true);
        M->pause_serial.fetch_add(1);
    } else if (!on) {
        std::lock_guard<std::mutex> g(M->pause_m);
        M->paused.store(false);
        M->pause_cv.notify_all();
    }
    return true;
}

bool machine_paused() {
    return M && M->paused.load();
}

void machine_mute(bool on) {
    if (M) M->muted.store(on);
}

bool machine_muted() {
    return M && M->muted.load();
}

// Only a store to a lock-free atomic of static storage: safe in a signal handler, at any moment,
// before boot or after shutdown too. The machine sees it at its next device update.
void machine_signal_quit() {
    quit_pending.store(true);
}

// ---- What the display and the card give out ----------------------------------------------------

std::vector<int16_t> machine_take_audio() {
    std::lock_guard<std::mutex> g(M->dev);
    std::vector<int16_t> out;
    out.swap(M->kept_audio);
    return out;
}

uint64_t machine_audio_frames() {
    std::lock_guard<std::mutex> g(M->dev);
    return M->audio_frames;
}

unsigned machine_dsp_rate() {
    std::lock_guard<std::mutex> g(M->dev);
    return M->sb.rate;
}

void machine_snapshot(uint8_t pixels[64000], uint8_t dac[768]) {
    {
        std::lock_guard<std::mutex> g(M->dev);
        std::memcpy(dac, M->vga.dac, 768);
    }
    pc_mem_read(PC_VGA_MEMORY, pixels, 64000);
}

void machine_set_retrace_observer(MachineRetraceObserver observer) {
    std::lock_guard<std::mutex> g(M->dev);
    M->observer = observer;
    M->last_retrace = now_ns();
}
