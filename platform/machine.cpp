// machine.cpp -- the modelled PC: clock, interrupt flag, interrupt thread, port dispatch, boot.
//
// Locks, always taken in this order: the CPU lock (held by the main flow while its interrupts are
// disabled, and by the interrupt thread while a handler runs), the device lock (every device
// model), the memory lock (physical memory shared with the display and the DMA).
#include "platform/machine.h"
#include "platform/audio_queue.h"
#include "platform/devices.h"
#include "platform/frontend.h"
#include "platform/machine_internal.h"
#include "platform/pace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// Milestones of the run (wall-clock ns), kept outside the machine so that they outlive it.
struct Milestones {
    std::atomic<uint64_t> boot{0}, frontend{0}, mode13{0}, sound{0}, present{0}, shown{0};
    std::atomic<uint64_t> audio_dry{0};
    std::atomic<uint64_t> audio_queued{0};
    std::atomic<int64_t> audio_trim_ppm{0};
};
Milestones stats;

uint64_t wall_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

// Stores the first time only.
void note_once(std::atomic<uint64_t>& at) {
    uint64_t none = 0;
    at.compare_exchange_strong(none, wall_ns());
}

using Clock = std::chrono::steady_clock;

struct Machine {
    MachineConfig cfg;
    bool virtual_clock = false; // machine time is vnow (paced or virtual)
    bool paced = false;         // ... held to the host's clock
    bool audio_queue = false;   // the card plays by machine time for a host audio device
    // Paced, until the show first presents a picture (or 1 s): machine time runs unpaced, so that
    // the tick's calibration and the first scene's setup do not hold back the first frame.
    std::atomic<bool> startup{false};
    bool inline_irqs = false; // machine time: handlers run on the main flow, no interrupt thread
    MachinePacer pacer = nullptr;
    Clock::time_point t0;
    std::atomic<uint64_t> vnow{0};

    std::mutex dev;
    Pic pic;
    Pit pit;
    Vga vga;
    Keyboard kbd;
    Dma dma;
    Sb16 sb;
    bool time_sink = false; // the card plays by machine time (no host audio device)
    std::vector<int16_t> kept_audio;
    uint64_t audio_frames = 0;
    uint64_t audio_acc = 0; // host audio: resampling accumulator
    int16_t audio_last = 0;
    uint64_t last_retrace = 0;
    MachineRetraceObserver observer = nullptr;
    AudioQueue aq;

    std::atomic<PcIsr> vectors[256];

    std::mutex cpu;
    bool main_if = true; // interrupt flag of the main flow (only the main flow touches it)
    std::atomic<uint64_t> irq_serial{0};
    std::mutex halt_m;
    std::condition_variable halt_cv;

    std::thread irq_thread;
    std::condition_variable_any irq_cv; // waits on dev
    std::atomic<bool> stop{false};
    // Virtual clock: the main flow hands each interrupt to the interrupt thread and waits.
    std::mutex hand_m;
    std::condition_variable hand_cv;
    uint64_t hand_req = 0, hand_done = 0;

    bool frontend_up = false;
};

Machine* M = nullptr;
// A stop request (window closed, SIGINT, SIGTERM, SIGHUP) waiting to reach the program as an Esc
// press. It lives outside the machine so that a signal handler touches nothing that boot or
// shutdown frees, and so that a request made before boot is kept.
std::atomic<bool> quit_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::mutex boot_lock;
thread_local bool in_isr = false;

uint64_t host_now() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - M->t0).count());
}

uint64_t now_ns() {
    return M->virtual_clock ? M->vnow.load() : host_now();
}

void bios_keyboard();

// Brings every device up to `now`; raises the interrupts that fell due. Device lock held.
void sync_locked(uint64_t now) {
    M->pit.update(now, M->pic);
    M->kbd.update(now, M->pic);
    // The request is held while the BIOS handler has the keyboard, which would drop the Esc: it
    // reaches the program once the program has hooked the keyboard interrupt.
    if (M->vectors[9].load() != bios_keyboard && quit_pending.exchange(false)) {
        M->kbd.push(0x01, M->pic);
        M->kbd.push(0x81, M->pic);
    }
    if (M->time_sink && M->sb.present) {
        uint32_t due = M->sb.frames_due(now);
        while (due) {
            int16_t buf[1024];
            uint32_t n = std::min<uint32_t>(due, 1024);
            M->sb.play(n, buf, M->dma, M->pic, pc_memory);
            M->sb.sink_done += n;
            M->audio_frames += n;
            if (M->cfg.keep_audio) M->kept_audio.insert(M->kept_audio.end(), buf, buf + n);
            if (M->audio_queue) audio_queue_push(&M->aq, buf, n);
            due -= n;
        }
    }
}

uint64_t next_event_locked(uint64_t now) {
    uint64_t e = M->pit.ch[0].next_edge(now);
    e = std::min(e, M->kbd.next_event());
    if (M->time_sink && M->sb.present) e = std::min(e, M->sb.next_block_time());
    if (M->observer) e = std::min(e, M->vga.next_retrace(now));
    return e;
}

// Retrace starts in (last_retrace, now], for the observer. Device lock held.
int retraces_passed_locked(uint64_t now, uint64_t* times, int max) {
    int n = 0;
    uint64_t p = M->vga.period_ns;
    uint64_t next = (M->last_retrace / p + 1) * p;
    while (next <= now && n < max) {
        times[n++] = next;
        M->last_retrace = next;
        next += p;
    }
    if (next <= now) M->last_retrace = now;
    return n;
}

void notify_observer(const uint64_t* times, int n) {
    MachineRetraceObserver obs = M->observer;
    if (!obs) return;
    for (int i = 0; i < n; i++) obs(times[i]);
}

void default_eoi_master() {
    pc_outb(0x20, 0x20);
}
void default_eoi_slave() {
    pc_outb(0xA0, 0x20);
    pc_outb(0x20, 0x20);
}
void bios_timer() {
    uint32_t ticks;
    pc_mem_read(PC_BIOS_TICKS, &ticks, 4);
    ticks++;
    pc_mem_write(PC_BIOS_TICKS, &ticks, 4);
    pc_outb(0x20, 0x20);
}
void bios_keyboard() {
    pc_inb(0x60);
    pc_outb(0x20, 0x20);
}

// Takes the pending interrupt and runs its handler, as the CPU would between two instructions.
void run_interrupt() {
    std::lock_guard<std::mutex> c(M->cpu);
    int vec;
    {
        std::lock_guard<std::mutex> g(M->dev);
        vec = M->pic.acknowledge();
    }
    if (vec < 0) return;
    PcIsr h = M->vectors[vec].load();
    in_isr = true;
    if (h)
        h();
    else if (vec >= 0x70)
        default_eoi_slave();
    else
        default_eoi_master();
    in_isr = false;
    {
        std::lock_guard<std::mutex> g(M->halt_m);
        M->irq_serial++;
    }
    M->halt_cv.notify_all();
}

bool pending_irq() {
    std::lock_guard<std::mutex> g(M->dev);
    return M->pic.pending() >= 0;
}

// Virtual clock: runs every deliverable interrupt on the interrupt thread, the main flow waiting.
void deliver_virtual() {
    if (in_isr || !M->main_if) return;
    if (M->inline_irqs) {
        while (pending_irq()) run_interrupt();
        return;
    }
    while (pending_irq()) {
        std::unique_lock<std::mutex> lk(M->hand_m);
        uint64_t req = ++M->hand_req;
        M->hand_cv.notify_all();
        M->hand_cv.wait(lk, [&] { return M->hand_done >= req; });
    }
}

constexpr uint64_t STARTUP_LIMIT_NS = 1000000000;

// Paced: from now on machine time keeps to the outside clock, which reads the machine's time now.
// What the card played meanwhile is no more than the audio queue's target.
void end_startup() {
    if (!M->startup.exchange(false)) return;
    pace_anchor(M->vnow.load());
    audio_queue_trim(&M->aq);
}

// Virtual clock: moves time to `target`, stopping at each device event on the way. Paced, first
// holds machine time to the outside clock; a waiting flow (halt, spin) that fell behind catches up.
void advance_virtual(uint64_t target, bool waiting = false) {
    if (M->paced) {
        if (M->startup.load(std::memory_order_relaxed) && target >= STARTUP_LIMIT_NS) end_startup();
        if (!M->startup.load(std::memory_order_relaxed))
            target = machine_pace(M->vnow.load(), target, waiting);
    }
    for (;;) {
        uint64_t times[8];
        int n;
        bool done;
        {
            std::lock_guard<std::mutex> g(M->dev);
            uint64_t now = M->vnow.load();
            uint64_t step = std::min(target, std::max(now, next_event_locked(now)));
            if (step < now) step = now;
            M->vnow.store(step);
            sync_locked(step);
            n = retraces_passed_locked(step, times, 8);
            done = step >= target;
        }
        notify_observer(times, n);
        deliver_virtual();
        if (done) return;
    }
}

// Virtual clock: lets the host hold the machine to its clock where the main flow waits.
void pace_virtual() {
    if (M->pacer && !in_isr) M->pacer(M->vnow.load());
}

// Host clock: wakes the interrupt thread after a device may have raised an interrupt.
void kick() {
    if (!M->virtual_clock) M->irq_cv.notify_all();
}

void irq_thread_main() {
    machine_name_thread("mode13-irq");
    if (M->virtual_clock) {
        std::unique_lock<std::mutex> lk(M->hand_m);
        for (;;) {
            M->hand_cv.wait(lk, [] { return M->stop || M->hand_req > M->hand_done; });
            if (M->stop) return;
            lk.unlock();
            run_interrupt();
            lk.lock();
            M->hand_done = M->hand_req;
            M->hand_cv.notify_all();
        }
    }
    for (;;) {
        uint64_t times[8];
        int n;
        bool pending;
        {
            std::unique_lock<std::mutex> lk(M->dev);
            if (M->stop) return;
            uint64_t now = host_now();
            sync_locked(now);
            n = retraces_passed_locked(now, times, 8);
            pending = M->pic.pending() >= 0;
            if (!pending && n == 0) {
                uint64_t next = next_event_locked(now);
                uint64_t wait = std::min<uint64_t>(next - now, 20000000); // 20 ms at most
                if (next <= now) wait = 0;
                M->irq_cv.wait_for(lk, std::chrono::nanoseconds(wait));
                continue;
            }
        }
        notify_observer(times, n);
        if (pending) run_interrupt();
    }
}

uint8_t port_read_locked(uint16_t port, uint64_t now) {
    Machine& m = *M;
    if (m.sb.owns(port)) return m.sb.read(port, m.pic);
    if (port <= 0x0F || (port >= 0xC0 && port <= 0xDF) || (port >= 0x81 && port <= 0x8F))
        return m.dma.read(port);
    switch (port) {
    case 0x20:
    case 0x21:
    case 0xA0:
    case 0xA1: return m.pic.read(port);
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x61: return m.pit.read(port, now);
    case 0x60:
    case 0x64: return m.kbd.read(port, m.pic);
    default: break;
    }
    if (port >= 0x3C0 && port <= 0x3DF) return m.vga.read(port, now);
    return 0xFF; // nothing on the bus
}

void port_write_locked(uint16_t port, uint8_t v, uint64_t now) {
    Machine& m = *M;
    if (m.sb.owns(port)) {
        m.sb.write(port, v, now);
        if (m.sb.running) note_once(stats.sound);
        return;
    }
    if (port <= 0x0F || (port >= 0xC0 && port <= 0xDF) || (port >= 0x81 && port <= 0x8F))
        return m.dma.write(port, v);
    switch (port) {
    case 0x20:
    case 0x21:
    case 0xA0:
    case 0xA1: return m.pic.write(port, v);
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x61: return m.pit.write(port, v, now);
    default: break;
    }
    if (port >= 0x3C0 && port <= 0x3DF) m.vga.write(port, v);
}

void set_mode_locked(uint8_t mode) {
    M->vga.mode = mode & 0x7F;
    if (M->vga.mode == 0x13) note_once(stats.mode13);
    M->vga.reset_dac();
    if (!(mode & 0x80)) {
        std::lock_guard<std::mutex> g(pc_memory_lock);
        std::memset(pc_memory + PC_VGA_MEMORY, 0, 0x10000);
    }
}

void install_rom() {
    // The BIOS 8x8 character table for codes 0..127.
    static const uint8_t rom_font[1024] = {
#include "gfx/rom_font_8x8.inc"
    };
    std::memcpy(pc_memory + PC_ROM_FONT_8X8, rom_font, sizeof rom_font);
}

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

} // namespace

// ---- Host control -------------------------------------------------------------------------------

MachineConfig machine_config_from_env() {
    MachineConfig c;
    const char* h = std::getenv("MODE13_HEADLESS");
    if (h && *h && std::strcmp(h, "0") != 0) c.frontend = MachineFrontend::Headless;
    if (env_is("MODE13_CLOCK", "virtual")) c.clock = MachineClock::Virtual;
    if (env_is("MODE13_CLOCK", "host")) c.clock = MachineClock::Host;
    if (env_is("MODE13_CARD", "on")) c.card = MachineCard::Present;
    if (env_is("MODE13_CARD", "off")) c.card = MachineCard::Absent;
    if (const char* r = std::getenv("MODE13_REFRESH")) {
        double hz = std::atof(r);
        if (hz >= 20 && hz <= 200) c.refresh_hz = hz;
    }
    if (const char* m = std::getenv("MODE13_MEDIA")) c.media_dir = m;
    if (env_is("MODE13_INTERRUPTS", "inline")) c.interrupts = MachineInterrupts::Inline;
    return c;
}

// Why the window asked for at the last boot could not be opened; empty when it was, or when
// none was asked for. Written by the frontend's thread, which on machine time starts beside the
// machine: window_known tells when its attempt is over.
static std::mutex window_m;
static std::condition_variable window_cv;
static std::string window_error;
static bool window_known = true;

void machine_window_failed(const char* why) {
    std::lock_guard<std::mutex> g(window_m);
    window_error = why && *why ? why : "unknown reason";
}

// The frontend has tried its window (and its sound device): the outcome is known.
static void window_attempt_over() {
    {
        std::lock_guard<std::mutex> g(window_m);
        window_known = true;
    }
    window_cv.notify_all();
}

const char* machine_window_error() {
    std::unique_lock<std::mutex> lk(window_m);
    window_cv.wait_for(lk, std::chrono::seconds(30), [] { return window_known; });
    return window_error.c_str();
}

void machine_boot(const MachineConfig& config) {
    std::lock_guard<std::mutex> b(boot_lock);
    if (M) return;
    {
        std::lock_guard<std::mutex> g(window_m);
        window_error.clear();
        window_known = true;
    }
    for (auto* a : {&stats.boot, &stats.frontend, &stats.mode13, &stats.sound, &stats.present,
                    &stats.shown, &stats.audio_dry})
        a->store(0);
    stats.audio_queued.store(0);
    stats.audio_trim_ppm.store(0);
    note_once(stats.boot);
    M = new Machine;
    M->cfg = config;
    M->virtual_clock = config.clock != MachineClock::Host;
    M->paced = config.clock == MachineClock::Paced;
    M->inline_irqs = M->virtual_clock && config.interrupts == MachineInterrupts::Inline;
    M->t0 = Clock::now();
    std::memset(pc_memory, 0, sizeof pc_memory);
    install_rom();
    dos_reset();
    for (auto& v : M->vectors) v.store(nullptr);
    for (int i = 8; i < 16; i++) M->vectors[i].store(default_eoi_master);
    for (int i = 0x70; i < 0x78; i++) M->vectors[i].store(default_eoi_slave);
    M->vectors[8].store(bios_timer);
    M->vectors[9].store(bios_keyboard);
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
    case MachineFrontend::Auto:
        want_video = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        break;
    case MachineFrontend::Headless: break;
    }
    // A live run plays through the host's audio device, with a window or without one.
    if (config.frontend != MachineFrontend::Headless)
        want_audio = config.card != MachineCard::Absent && config.clock != MachineClock::Virtual;
    // On machine time the card plays by it and the host's audio device only follows: the machine
    // need not wait for the window and the device to come up.
    const bool wait = !M->virtual_clock;
    if (want_video) {
        std::lock_guard<std::mutex> g(window_m);
        window_known = false; // until the frontend has tried
    }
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
    M->startup.store(M->paced);
    pace_anchor(0);
    if (!wait && (want_video || want_audio))
        M->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok, false);
    if (!M->frontend_up) note_once(stats.frontend);
    if (!M->inline_irqs) M->irq_thread = std::thread(irq_thread_main);
}

void machine_shutdown() {
    std::lock_guard<std::mutex> b(boot_lock);
    if (!M) return;
    if (M->frontend_up) frontend_stop();
    {
        std::lock_guard<std::mutex> g(M->dev);
        M->stop = true;
    }
    {
        std::lock_guard<std::mutex> g(M->hand_m);
        M->stop = true;
    }
    M->irq_cv.notify_all();
    M->hand_cv.notify_all();
    if (M->irq_thread.joinable()) M->irq_thread.join();
    if (M->audio_queue) {
        std::lock_guard<std::mutex> g(M->aq.m);
        stats.audio_queued.store(M->aq.head - M->aq.tail);
        stats.audio_trim_ppm.store(int64_t(M->aq.trim * 1e6));
    }
    delete M;
    M = nullptr;
    quit_pending.store(false); // a request the run did not take does not carry over
}

bool machine_running() {
    return M != nullptr;
}
const MachineConfig& machine_config() {
    return M->cfg;
}
const std::string& machine_media_dir() {
    static const std::string none;
    return M ? M->cfg.media_dir : none;
}

uint64_t machine_time_ns() {
    return now_ns();
}

void machine_advance_ns(uint64_t ns) {
    if (M->virtual_clock)
        advance_virtual(M->vnow.load() + ns);
    else
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void machine_set_pacer(MachinePacer pacer) {
    M->pacer = pacer;
}

void machine_key(uint8_t scancode) {
    {
        std::lock_guard<std::mutex> g(M->dev);
        M->kbd.push(scancode, M->pic);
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
}

// Only a store to a lock-free atomic of static storage: safe in a signal handler, at any moment,
// before boot or after shutdown too. The machine sees it at its next device update.
void machine_signal_quit() {
    quit_pending.store(true);
}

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

uint8_t machine_video_mode() {
    std::lock_guard<std::mutex> g(M->dev);
    return M->vga.mode;
}

uint64_t machine_irq_count(int irq) {
    std::lock_guard<std::mutex> g(M->dev);
    return (irq >= 0 && irq < 16) ? M->pic.delivered[irq] : 0;
}

MachineStats machine_stats() {
    MachineStats s;
    s.boot_ns = stats.boot.load();
    s.frontend_ns = stats.frontend.load();
    s.mode13_ns = stats.mode13.load();
    s.sound_ns = stats.sound.load();
    s.first_present_ns = stats.present.load();
    s.first_shown_ns = stats.shown.load();
    s.audio_dry = stats.audio_dry.load();
    s.audio_queued = stats.audio_queued.load();
    s.audio_trim_ppm = stats.audio_trim_ppm.load();
    return s;
}

void machine_name_thread(const char* name) {
#ifdef __EMSCRIPTEN__
    (void)name; // the browser build has no threads to name
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

void machine_note_vga_write(uint32_t address, size_t size) {
    if (stats.present.load(std::memory_order_relaxed) || !stats.mode13.load()) return;
    if (address < PC_VGA_MEMORY + 64000 && address + size > PC_VGA_MEMORY) {
        note_once(stats.present);
        if (M && M->paced) end_startup();
    }
}

bool machine_presented() {
    return stats.present.load() != 0;
}

void machine_note_shown() {
    note_once(stats.shown);
}

void machine_note_frontend_up() {
    note_once(stats.frontend);
    window_attempt_over();
}

void machine_set_retrace_observer(MachineRetraceObserver observer) {
    std::lock_guard<std::mutex> g(M->dev);
    M->observer = observer;
    M->last_retrace = now_ns();
}

// Host audio: the frontend's audio callback takes frames from the card at the device's rate.
void machine_audio_pull(int16_t* out, int frames, unsigned device_rate) {
    if (!M) return;
    if (M->audio_queue) {
        unsigned rate;
        {
            std::lock_guard<std::mutex> g(M->dev);
            rate = M->sb.rate ? M->sb.rate : device_rate;
        }
        if (audio_queue_pull(&M->aq, out, frames, double(rate) / device_rate))
            stats.audio_dry.fetch_add(1);
        return;
    }
    {
        std::lock_guard<std::mutex> g(M->dev);
        Sb16& sb = M->sb;
        unsigned rate = sb.rate ? sb.rate : device_rate;
        for (int i = 0; i < frames; i++) {
            M->audio_acc += rate;
            while (M->audio_acc >= device_rate) {
                M->audio_acc -= device_rate;
                int16_t s;
                sb.play(1, &s, M->dma, M->pic, pc_memory);
                M->audio_last = s;
                M->audio_frames++;
                if (M->cfg.keep_audio) M->kept_audio.push_back(s);
            }
            out[i] = M->audio_last;
        }
    }
    kick();
}

// ---- The PC ---------------------------------------------------------------------------------

// The last port access of this flow, to tell a loop polling the VGA status from other reads.
thread_local uint16_t last_port = 0;
thread_local int last_value = -1;
thread_local uint64_t last_access_ns = 0;

uint8_t pc_inb(uint16_t port) {
    uint8_t v;
    uint64_t now, next = 0;
    bool wake;
    {
        std::lock_guard<std::mutex> g(M->dev);
        now = now_ns();
        sync_locked(now);
        v = port_read_locked(port, now);
        wake = M->pic.pending() >= 0;
        // Paced: the VGA status read again, straight after a read that gave the same value, is a
        // loop waiting for the retrace. It waits for the status to change instead of costing 1 us
        // a poll, which a paced machine spends asleep, so the loop costs no CPU. The show sees
        // the same values at the same machine times as a loop polling every microsecond would.
        if (M->paced && port == 0x3DA && last_port == port && last_value == v &&
            last_access_ns == now)
            next = M->vga.next_status_change(now);
    }
    last_port = port;
    last_value = v;
    if (M->virtual_clock) {
        const uint64_t target = std::max(now + 1000, next);
        advance_virtual(target);
        last_access_ns = target;
    } else if (wake) {
        kick();
    }
    return v;
}

void pc_outb(uint16_t port, uint8_t value) {
    last_port = port;
    last_value = -1;
    uint64_t now;
    bool wake;
    {
        std::lock_guard<std::mutex> g(M->dev);
        now = now_ns();
        sync_locked(now);
        port_write_locked(port, value, now);
        // A write may unmask a request or move the next timer or card event.
        wake = M->pic.pending() >= 0 || (port >= 0x40 && port <= 0x43) || M->sb.owns(port);
    }
    if (M->virtual_clock)
        advance_virtual(now + 1000);
    else if (wake)
        kick();
}

PcIsr pc_get_vector(int vector) {
    return M->vectors[vector & 255].load();
}
void pc_set_vector(int vector, PcIsr handler) {
    M->vectors[vector & 255].store(handler);
}

void pc_cli() {
    if (in_isr || !M->main_if) return;
    M->cpu.lock();
    M->main_if = false;
}

void pc_sti() {
    if (in_isr || M->main_if) return;
    M->main_if = true;
    M->cpu.unlock();
    if (M->virtual_clock) deliver_virtual();
}

void pc_sti_hlt() {
    if (in_isr) return;
    uint64_t serial;
    if (M->main_if) {
        // With interrupts on, a handler may be running on the interrupt thread right now. A
        // single processor would finish it before reaching the halt, so it must not count as the
        // interrupt the halt waits for: read the count once it is done.
        std::lock_guard<std::mutex> c(M->cpu);
        serial = M->irq_serial.load();
    } else {
        serial = M->irq_serial.load();
    }
    pc_sti();
    if (M->virtual_clock) {
        while (M->irq_serial.load() == serial) {
            uint64_t target;
            {
                std::lock_guard<std::mutex> g(M->dev);
                uint64_t now = M->vnow.load();
                target = next_event_locked(now);
                if (target == NO_EVENT || target <= now) target = now + 1000000;
            }
            advance_virtual(target, true);
        }
        pace_virtual();
        return;
    }
    std::unique_lock<std::mutex> lk(M->halt_m);
    while (M->irq_serial.load() == serial) M->halt_cv.wait_for(lk, std::chrono::milliseconds(50));
}

void pc_pause() {
    if (M->paced) {
        // A spin loop waits for what an interrupt or a device changes: on a paced machine it
        // sleeps until the next device event, or 1 ms at most.
        uint64_t target;
        {
            std::lock_guard<std::mutex> g(M->dev);
            uint64_t now = M->vnow.load();
            target = std::min(std::max(next_event_locked(now), now + 1000), now + 1000000);
        }
        advance_virtual(target, true);
        pace_virtual();
    } else if (M->virtual_clock) {
        advance_virtual(M->vnow.load() + 1000);
        pace_virtual();
    } else {
        std::this_thread::yield();
    }
}

int pc_cpl() {
    return M->cfg.cpl & 3;
}

void pc_release_time_slice() {
    if (M->virtual_clock) {
        uint64_t target;
        {
            std::lock_guard<std::mutex> g(M->dev);
            uint64_t now = M->vnow.load();
            target = next_event_locked(now);
            if (target == NO_EVENT || target <= now) target = now + 1000000;
        }
        advance_virtual(target, true);
        pace_virtual();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void pc_int386(int intno, PcRegs* r) {
    switch (intno) {
    case 0x10: {
        uint8_t ah = uint8_t(r->eax >> 8);
        if (ah == 0x00) {
            {
                std::lock_guard<std::mutex> g(M->dev);
                set_mode_locked(uint8_t(r->eax));
            }
            frontend_mode_changed();
        } else if (ah == 0x01) {
            std::lock_guard<std::mutex> g(M->dev);
            M->vga.cursor = uint16_t(r->ecx);
        } else if (ah == 0x0F) {
            std::lock_guard<std::mutex> g(M->dev);
            r->eax = (r->eax & ~0xFFu) | M->vga.mode;
        }
        break;
    }
    case 0x2F:
        if ((r->eax & 0xFFFF) == 0x1680) {
            pc_release_time_slice();
            r->eax &= ~0xFFu;
        }
        break;
    case 0x31: dpmi_int31(r); break;
    default: break;
    }
}

void pc_bios_set_mode(uint8_t mode) {
    PcRegs r;
    r.eax = mode;
    pc_int386(0x10, &r);
}

void pc_bios_set_cursor(uint16_t shape) {
    PcRegs r;
    r.eax = 0x0100;
    r.ecx = shape;
    pc_int386(0x10, &r);
}
