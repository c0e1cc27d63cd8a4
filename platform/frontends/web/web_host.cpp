// web_host.cpp -- the browser build's machine: no threads (interrupts delivered inline), paced
// machine time held to the page's audio clock by web_pace.cpp, pictures and sound handed to the
// page where the show waits.
//
// The page (platform/frontends/web/page.js) gives each run a fresh module instance and an object
// `Module.mode13Host` with the calls below. The entry (app/web_main.cpp) runs the show unchanged.
#include "platform/frontends/web/web.h"
#include "platform/model/frontend.h"
#include "platform/model/machine.h"
#include "platform/model/pace.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

// The page's side. Times are machine seconds.
// Whether this run is paced by the page's clock (a live run) or runs as fast as it can.
EM_JS(void, web_run_kind, (int paced), { Module.mode13Host.runKind(paced != 0); });
// A picture of the display at machine time `t`: 64000 palette indexes and the 768-byte DAC, and
// the show's tick it belongs to (-1: not known).
EM_JS(void, web_show_frame,
      (const uint8_t* pixels, const uint8_t* dac, int graphics, double t, double tick), {
          Module.mode13Host.frame(HEAPU8.subarray(pixels, pixels + 64000),
                                  HEAPU8.subarray(dac, dac + 768), graphics, t, tick);
      });
// Audio frames that the card played up to machine time `t`, at `rate` frames per second.
EM_JS(void, web_play_audio, (const int16_t* frames, int count, int rate, double t),
      { Module.mode13Host.audio(HEAP16.subarray(frames >> 1, (frames >> 1) + count), rate, t); });
// The frames a recording has captured so far.
EM_JS(void, web_recorded, (double frames), { Module.mode13Host.recorded(frames); });
// What the page needs to keep and restore the whole module while it sleeps (its seeking): the
// sleep's state, the memory, and the open files' count.
EM_JS(void, web_expose_runtime, (), {
    var rt = {};
    rt.asyncify = Asyncify;
    rt.memory = function() {
        return wasmMemory;
    };
    rt.grow = function(bytes) {
        var have = wasmMemory.buffer.byteLength;
        if (bytes > have) wasmMemory.grow(Math.ceil((bytes - have) / 65536));
        updateGlobalBufferAndViews(wasmMemory.buffer);
    };
    rt.openFiles = function() {
        return FS.streams.filter(function(s) { return !!s; }).length;
    };
    Module.mode13Runtime = rt;
});
// The show plays up to its start, unseen, and is at show tick `tick`.
EM_JS(void, web_playing_up, (double tick), { Module.mode13Host.playingUp(tick); });
// The next key event as a set-1 scan code, or -1.
EM_JS(int, web_next_key, (), { return Module.mode13Host.nextKey(); });

namespace {

uint64_t last_frame_ns = ~0ull;  // machine time of the last picture handed over (~0: none yet)
uint64_t frame_ns = 14268135;    // one display refresh
double last_yield_ms = 0;        // unpaced runs: when the page last had the thread
bool unpaced = false;            // a recording with /FAST
WebProgress progress = nullptr;  // a recording's frames so far, for the page
WebShowTick show_tick = nullptr; // the show's tick now, for the page

// An unpaced run (a recording with /FAST) gives the page the thread every few tens of ms, where
// the show waits, so that the page shows its progress and takes Esc.
void web_yield_unpaced(uint64_t now) {
    const double ms = emscripten_get_now();
    if (ms - last_yield_ms < 30) return;
    web_hand_over(now);
    web_pump_keys();
    emscripten_sleep(0);
    last_yield_ms = emscripten_get_now();
}

// A run playing up to its start never waits: now and then it tells the page where it is and waits
// as the show would, so that the page takes the thread (and a checkpoint).
void web_yield_playing_up(uint64_t now) {
    if (show_tick) web_playing_up(double(show_tick()));
    if (unpaced)
        web_yield_unpaced(now);
    else
        machine_pace(now, now, true);
}

} // namespace

void web_pump_keys() {
    for (int code = web_next_key(); code >= 0; code = web_next_key()) machine_key(uint8_t(code));
}

void web_hand_over(uint64_t now) {
    static uint8_t pixels[64000], dac[768];
    // One picture per display refresh at most.
    if (now / frame_ns != last_frame_ns / frame_ns || now < last_frame_ns) {
        machine_snapshot(pixels, dac);
        web_show_frame(pixels, dac, machine_video_mode() == 0x13, double(now) / 1e9,
                       show_tick ? double(show_tick()) : -1.0);
        last_frame_ns = now;
    }
    std::vector<int16_t> audio = machine_take_audio();
    if (!audio.empty()) {
        const unsigned rate = machine_dsp_rate();
        web_play_audio(audio.data(), int(audio.size()), int(rate ? rate : 22050),
                       double(now) / 1e9);
    }
    if (progress) web_recorded(double(progress()));
}

// The machine's frontend calls: the page draws and plays where the show waits, not on a thread.
bool frontend_start(const MachineConfig&, bool, bool, bool* audio_ok, bool) {
    *audio_ok = false;
    return false;
}
void frontend_stop() {}
void frontend_mode_changed() {}

void web_machine_boot(MachineConfig config) {
    config.frontend = MachineFrontend::Headless;
    config.card = MachineCard::Present; // played by machine time; the page takes what it played
    config.keep_audio = true;
    config.media_dir = "/media";
    const bool paced = config.clock != MachineClock::Virtual;
    config.clock = paced ? MachineClock::Paced : MachineClock::Virtual;
    last_frame_ns = ~0ull;
    web_expose_runtime();
    frame_ns = uint64_t(1e9 / config.refresh_hz);
    last_yield_ms = emscripten_get_now();
    web_run_kind(paced);
    unpaced = !paced;
    machine_boot(config);
    machine_set_host_yield(web_yield_playing_up);
    if (!paced) machine_set_pacer(web_yield_unpaced);
}

void web_set_show_tick(WebShowTick tick) {
    show_tick = tick;
}

void web_set_progress(WebProgress frames) {
    progress = frames;
}

void web_machine_shutdown() {
    web_hand_over(machine_time_ns() + frame_ns); // the last picture (text mode: black) and sound
    machine_set_pacer(nullptr);
    machine_set_host_yield(nullptr);
    machine_shutdown();
}
