// host_link.cpp -- what the host's side shares with the machine: the settings read from the
// environment, the window's outcome, the audio device's pull, the run's milestones and names.
#include "platform/model/frontend.h"
#include "platform/model/machine_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace {

// Milestones of the run (wall-clock ns), kept outside the machine so that they outlive it.
struct Milestones {
    std::atomic<uint64_t> at[6] = {};
    std::atomic<uint64_t> audio_dry{0};
    std::atomic<uint64_t> audio_queued{0};
    std::atomic<int64_t> audio_trim_ppm{0};
    std::atomic<uint64_t> audio_target{0};
    std::atomic<uint64_t> ear_sum_ns{0}, ear_count{0};
};
Milestones stats;

uint64_t wall_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

uint64_t milestone(Milestone m) {
    return stats.at[int(m)].load();
}

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// Why the window asked for at the last boot could not be opened; empty when it was, or when
// none was asked for. Written by the frontend's thread, which on machine time starts beside the
// machine: window_known tells when its attempt is over.
std::mutex window_m;
std::condition_variable window_cv;
std::string window_error;
bool window_known = true;

} // namespace

void milestone_note(Milestone m) {
    uint64_t none = 0;
    stats.at[int(m)].compare_exchange_strong(none, wall_ns());
}

void milestones_reset() {
    for (auto& a : stats.at) a.store(0);
    stats.audio_dry.store(0);
    stats.audio_queued.store(0);
    stats.audio_trim_ppm.store(0);
    stats.audio_target.store(0);
    stats.ear_sum_ns.store(0);
    stats.ear_count.store(0);
}

void stats_note_audio_end(uint64_t queued, int64_t trim_ppm, uint64_t target) {
    stats.audio_queued.store(queued);
    stats.audio_trim_ppm.store(trim_ppm);
    stats.audio_target.store(target);
}

MachineStats machine_stats() {
    MachineStats s;
    s.boot_ns = milestone(Milestone::Boot);
    s.frontend_ns = milestone(Milestone::Frontend);
    s.mode13_ns = milestone(Milestone::Mode13);
    s.sound_ns = milestone(Milestone::Sound);
    s.first_present_ns = milestone(Milestone::Present);
    s.first_shown_ns = milestone(Milestone::Shown);
    s.audio_dry = stats.audio_dry.load();
    s.audio_queued = stats.audio_queued.load();
    s.audio_trim_ppm = stats.audio_trim_ppm.load();
    s.audio_target = stats.audio_target.load();
    const uint64_t n = stats.ear_count.load();
    s.tick_to_ear_ns = n ? stats.ear_sum_ns.load() / n : 0;
    return s;
}

void machine_note_vga_write(uint32_t address, size_t size) {
    if (milestone(Milestone::Present) || !milestone(Milestone::Mode13)) return;
    if (address < PC_VGA_MEMORY + 64000 && address + size > PC_VGA_MEMORY) {
        milestone_note(Milestone::Present);
        if (the_machine && the_machine->paced) end_startup();
    }
}

bool machine_presented() {
    return milestone(Milestone::Present) != 0;
}

void machine_note_shown() {
    milestone_note(Milestone::Shown);
}

// ---- Settings ----------------------------------------------------------------------------------

MachineConfig machine_config_from_env() {
    MachineConfig c;
    const char* h = std::getenv("MODE13_HEADLESS");
    if (h && *h && std::strcmp(h, "0") != 0) c.frontend = MachineFrontend::Headless;
    if (env_is("MODE13_CLOCK", "virtual")) c.clock = MachineClock::Virtual;
    if (env_is("MODE13_CLOCK", "host")) c.clock = MachineClock::Host;
    const char* clock = std::getenv("MODE13_CLOCK");
    c.clock_named = clock && *clock;
    if (env_is("MODE13_CARD", "on")) c.card = MachineCard::Present;
    if (env_is("MODE13_CARD", "off")) c.card = MachineCard::Absent;
    if (const char* r = std::getenv("MODE13_REFRESH")) {
        double hz = std::atof(r);
        if (hz >= 20 && hz <= 200) c.refresh_hz = hz;
    }
    if (const char* m = std::getenv("MODE13_MEDIA")) c.media_dir = m;
    if (const char* f = std::getenv("MODE13_ROM_FONT")) c.rom_font_file = f;
    return c;
}

// One line naming the first MODE13_* variable whose value is none of those it takes, and the
// values it takes; nullptr when every one is unset or well-formed. Unset and empty mean default.
const char* machine_config_env_error() {
    static std::string error;
    struct Choice {
        const char* name;
        const char* values[4];
        const char* accepted;
    };
    static const Choice choices[] = {
        {"MODE13_HEADLESS", {"0", "1"}, "1 (no window) or 0"},
        {"MODE13_CLOCK", {"paced", "host", "virtual"}, "paced, host or virtual"},
        {"MODE13_CARD", {"auto", "on", "off"}, "auto, on or off"},
    };
    for (const Choice& c : choices) {
        const char* v = std::getenv(c.name);
        if (!v || !*v) continue;
        bool known = false;
        for (const char* value : c.values)
            if (value && std::strcmp(v, value) == 0) known = true;
        if (!known) {
            error = std::string(c.name) + "=" + v + ": expected " + c.accepted;
            return error.c_str();
        }
    }
    if (const char* r = std::getenv("MODE13_REFRESH"); r && *r) {
        char* end = nullptr;
        const double hz = std::strtod(r, &end);
        if (*end || !(hz >= 20 && hz <= 200)) {
            error = std::string("MODE13_REFRESH=") + r +
                    ": expected the display's refresh in Hz, a number from 20 to 200";
            return error.c_str();
        }
    }
    return nullptr;
}

// ---- The window's outcome ----------------------------------------------------------------------

void window_reset(bool asked) {
    std::lock_guard<std::mutex> g(window_m);
    window_error.clear();
    window_known = !asked; // until the frontend has tried
}

void machine_window_failed(const char* why) {
    std::lock_guard<std::mutex> g(window_m);
    window_error = why && *why ? why : "unknown reason";
}

const char* machine_window_error() {
    std::unique_lock<std::mutex> lk(window_m);
    window_cv.wait_for(lk, std::chrono::seconds(30), [] { return window_known; });
    return window_error.c_str();
}

// The frontend has tried its window (and its sound device): the outcome is known.
void machine_note_frontend_up() {
    milestone_note(Milestone::Frontend);
    {
        std::lock_guard<std::mutex> g(window_m);
        window_known = true;
    }
    window_cv.notify_all();
}

// ---- Threads and sound -------------------------------------------------------------------------

void machine_name_thread(const char* name) {
#ifdef __EMSCRIPTEN__
    (void)name; // the browser build has no threads to name
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

namespace {

// The frames the device plays next: from the queue on machine time, from the DMA ring (moving it)
// on the host clock.
void audio_take(int16_t* out, int frames, unsigned device_rate) {
    if (the_machine->queues_audio) {
        unsigned rate;
        {
            std::lock_guard<std::mutex> g(the_machine->dev);
            rate = the_machine->sb.rate ? the_machine->sb.rate : device_rate;
        }
        uint64_t machine_ns = 0, span_ns = 0;
        if (audio_queue_pull(&the_machine->audio_queue, out, frames, double(rate) / device_rate,
                             &machine_ns, &span_ns))
            stats.audio_dry.fetch_add(1);
        if (span_ns) {
            {
                std::lock_guard<std::mutex> g(the_machine->heard_m);
                the_machine->heard = HeardPoint{host_now(), machine_ns, span_ns};
                the_machine->heard_known = true;
            }
            // From a tick to the ear: the program's lead, the way from machine time now to what
            // the device was handed, and the device's latency.
            const uint64_t now = the_machine->virtual_ns.load();
            if (now > machine_ns) {
                stats.ear_sum_ns.fetch_add(now - machine_ns + the_machine->cfg.sound_lead_ns +
                                           the_machine->device_latency_ns.load());
                stats.ear_count.fetch_add(1);
            }
        }
        return;
    }
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        Sb16& sb = the_machine->sb;
        unsigned rate = sb.rate ? sb.rate : device_rate;
        for (int i = 0; i < frames; i++) {
            the_machine->audio_acc += rate;
            while (the_machine->audio_acc >= device_rate) {
                the_machine->audio_acc -= device_rate;
                int16_t s;
                sb.play(1, &s, machine_bus);
                the_machine->audio_last = s;
                the_machine->audio_frames++;
                if (the_machine->cfg.keep_audio) the_machine->kept_audio.push_back(s);
            }
            out[i] = the_machine->audio_last;
        }
    }
    wake_irq_thread();
}

} // namespace

// Host audio: the frontend's audio callback takes frames from the card at the device's rate.
// Paused, it plays silence and takes nothing; muted, it takes as usual and plays silence.
void machine_audio_pull(int16_t* out, int frames, unsigned device_rate) {
    if (!the_machine) return;
    if (the_machine->paused.load()) {
        std::fill(out, out + frames, int16_t(0));
        return;
    }
    audio_take(out, frames, device_rate);
    if (the_machine->muted.load()) std::fill(out, out + frames, int16_t(0));
}

void machine_note_audio_device(bool heard, uint64_t latency_ns) {
    if (!the_machine) return;
    the_machine->device_latency_ns.store(latency_ns);
    the_machine->device_heard.store(heard);
}

bool machine_window_picture(RingPicture* out, uint64_t ahead_ns) {
    return window_picture_at(out, host_now() + ahead_ns);
}

bool window_picture_at(RingPicture* out, uint64_t wall_ns) {
    // While a seek runs the window keeps what it shows: the show's run may be ending or starting.
    if (the_machine->seeking.load() && out->serial) return false;
    if (!the_machine->pictures) {
        static thread_local uint8_t pixels[64000];
        uint8_t dac[768];
        machine_snapshot(pixels, dac);
        const bool graphics = machine_video_mode() == 0x13;
        if (out->serial && picture_same(*out, pixels, dac, graphics)) return false;
        std::memcpy(out->pixels, pixels, sizeof pixels);
        std::memcpy(out->dac, dac, sizeof dac);
        out->graphics = graphics;
        out->ns = now_ns();
        out->serial++;
        return true;
    }
    // Until the device plays, or with one nobody hears, the newest picture is shown at once.
    uint64_t at = picture_ring_newest_ns(the_machine->pictures.get());
    if (the_machine->device_heard.load()) {
        std::lock_guard<std::mutex> g(the_machine->heard_m);
        if (the_machine->heard_known) {
            const uint64_t heard = heard_machine_ns(the_machine->heard, wall_ns,
                                                    the_machine->device_latency_ns.load());
            const uint64_t lead =
                the_machine->cfg.sound_lead_ns > the_machine->cfg.picture_lag_ns
                    ? the_machine->cfg.sound_lead_ns - the_machine->cfg.picture_lag_ns
                    : 0;
            at = heard > lead ? heard - lead : 0;
        }
    }
    // The heard time wavers with each piece the device takes; what is shown never goes back.
    at = std::max(at, the_machine->window_at);
    the_machine->window_at = at;
    return picture_ring_take(the_machine->pictures.get(), at, out);
}

void machine_set_title_detail(const char* text) {
    if (!the_machine) return;
    std::lock_guard<std::mutex> g(the_machine->title_m);
    the_machine->title_detail = text ? text : "";
}

std::string machine_title_detail() {
    if (!the_machine) return "";
    std::lock_guard<std::mutex> g(the_machine->title_m);
    return the_machine->title_detail;
}
