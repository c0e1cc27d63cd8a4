// machine.cpp -- the modelled PC: clock, interrupt flag, interrupt thread, port dispatch, boot.
//
// Locks, always taken in this order: the CPU lock (held by the main flow while its interrupts are
// disabled, and by the interrupt thread while a handler runs), the device lock (every device
// model), the memory lock (physical memory shared with the display and the DMA).
#include "platform/machine.h"
#include "platform/devices.h"
#include "platform/frontend.h"
#include "platform/machine_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Machine {
    MachineConfig cfg;
    bool virtual_clock = false;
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

    std::atomic<bool> quit_pending{false};
    bool frontend_up = false;
};

Machine* M = nullptr;
std::atomic<std::atomic<bool>*> quit_flag{nullptr}; // for signal handlers
std::mutex boot_lock;
thread_local bool in_isr = false;

uint64_t host_now() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - M->t0).count());
}

uint64_t now_ns() {
    return M->virtual_clock ? M->vnow.load() : host_now();
}

// Brings every device up to `now`; raises the interrupts that fell due. Device lock held.
void sync_locked(uint64_t now) {
    M->pit.update(now, M->pic);
    M->kbd.update(now, M->pic);
    if (M->quit_pending.exchange(false)) {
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
    while (pending_irq()) {
        std::unique_lock<std::mutex> lk(M->hand_m);
        uint64_t req = ++M->hand_req;
        M->hand_cv.notify_all();
        M->hand_cv.wait(lk, [&] { return M->hand_done >= req; });
    }
}

// Virtual clock: moves time to `target`, stopping at each device event on the way.
void advance_virtual(uint64_t target) {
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

// Host clock: wakes the interrupt thread after a device may have raised an interrupt.
void kick() {
    if (!M->virtual_clock) M->irq_cv.notify_all();
}

void irq_thread_main() {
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
    if (m.sb.owns(port)) return m.sb.write(port, v, now);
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
    if (env_is("MODE13_CARD", "on")) c.card = MachineCard::Present;
    if (env_is("MODE13_CARD", "off")) c.card = MachineCard::Absent;
    if (const char* r = std::getenv("MODE13_REFRESH")) {
        double hz = std::atof(r);
        if (hz >= 20 && hz <= 200) c.refresh_hz = hz;
    }
    if (const char* m = std::getenv("MODE13_MEDIA")) c.media_dir = m;
    return c;
}

// Why the window asked for at the last boot could not be opened; empty when it was, or when
// none was asked for. Written by the frontend while machine_boot waits for it to start.
static std::string window_error;

void machine_window_failed(const char* why) {
    window_error = why && *why ? why : "unknown reason";
}

const char* machine_window_error() {
    return window_error.c_str();
}

void machine_boot(const MachineConfig& config) {
    std::lock_guard<std::mutex> b(boot_lock);
    if (M) return;
    window_error.clear();
    M = new Machine;
    M->cfg = config;
    M->virtual_clock = config.clock == MachineClock::Virtual;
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
    if (want_video || config.frontend == MachineFrontend::Sdl)
        want_audio = config.card != MachineCard::Absent && !M->virtual_clock;
    bool audio_ok = false;
    if (want_video || want_audio)
        M->frontend_up = frontend_start(config, want_video, want_audio, &audio_ok);
    switch (config.card) {
    case MachineCard::Present: M->sb.present = true; break;
    case MachineCard::Absent: M->sb.present = false; break;
    case MachineCard::Auto: M->sb.present = audio_ok; break;
    }
    M->time_sink = M->sb.present && !audio_ok;
    quit_flag = &M->quit_pending;
    M->irq_thread = std::thread(irq_thread_main);
}

void machine_shutdown() {
    std::lock_guard<std::mutex> b(boot_lock);
    if (!M) return;
    quit_flag = nullptr;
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
    M->irq_thread.join();
    delete M;
    M = nullptr;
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
    M->quit_pending.store(true);
    kick();
}

// Only an atomic store: safe in a signal handler. The machine sees it at its next device update.
void machine_signal_quit() {
    if (std::atomic<bool>* f = quit_flag.load()) f->store(true);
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

void machine_set_retrace_observer(MachineRetraceObserver observer) {
    std::lock_guard<std::mutex> g(M->dev);
    M->observer = observer;
    M->last_retrace = now_ns();
}

// Host audio: the frontend's audio callback takes frames from the card at the device's rate.
void machine_audio_pull(int16_t* out, int frames, unsigned device_rate) {
    if (!M) return;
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

uint8_t pc_inb(uint16_t port) {
    uint8_t v;
    uint64_t now;
    bool wake;
    {
        std::lock_guard<std::mutex> g(M->dev);
        now = now_ns();
        sync_locked(now);
        v = port_read_locked(port, now);
        wake = M->pic.pending() >= 0;
    }
    if (M->virtual_clock)
        advance_virtual(now + 1000);
    else if (wake)
        kick();
    return v;
}

void pc_outb(uint16_t port, uint8_t value) {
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
    uint64_t serial = M->irq_serial.load();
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
            advance_virtual(target);
        }
        return;
    }
    std::unique_lock<std::mutex> lk(M->halt_m);
    while (M->irq_serial.load() == serial) M->halt_cv.wait_for(lk, std::chrono::milliseconds(50));
}

void pc_pause() {
    if (M->virtual_clock)
        advance_virtual(M->vnow.load() + 1000);
    else
        std::this_thread::yield();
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
        advance_virtual(target);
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
