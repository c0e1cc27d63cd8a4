// web_main.cpp -- the browser build's entry: a machine without threads (virtual clock, interrupts
// delivered inline) that sleeps back to the page wherever it gets ahead of the page's audio clock.
//
// The page (platform/web/page.js) gives each run a fresh module instance and an object
// `Module.mode13Host` with the calls below. The show itself runs unchanged through mode13_main.
#include "core/demo.h"
#include "platform/frontend.h"
#include "platform/machine.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The page's side. Times are machine seconds; the host maps them onto its audio clock.
// clock_wait: milliseconds the machine must wait before machine time `t` may be reached (0 when
// it may go on); the host also moves its clock forward here when the machine fell behind.
EM_JS(double, web_clock_wait, (double t), { return Module.mode13Host.clockWait(t); });
// A picture of the display at machine time `t`: 64000 palette indexes and the 768-byte DAC.
EM_JS(void, web_show_frame, (const uint8_t* pixels, const uint8_t* dac, int graphics, double t), {
    Module.mode13Host.frame(HEAPU8.subarray(pixels, pixels + 64000),
                            HEAPU8.subarray(dac, dac + 768), graphics, t);
});
// Audio frames that the card played up to machine time `t`, at `rate` frames per second.
EM_JS(void, web_play_audio, (const int16_t* frames, int count, int rate, double t),
      { Module.mode13Host.audio(HEAP16.subarray(frames >> 1, (frames >> 1) + count), rate, t); });
// The next key event as a set-1 scan code, or -1.
EM_JS(int, web_next_key, (), { return Module.mode13Host.nextKey(); });

namespace {

// How far machine time may run ahead of what the speakers play: the audio it makes must reach
// the page before it is due.
bool paced = true;
uint64_t free_until = 0;    // machine time up to which no wait is needed
double last_yield_ms = 0;   // unpaced runs: when the page last had the thread
uint64_t last_frame_ns = 0; // machine time of the last picture handed over (~0: none yet)
uint64_t frame_ns = 14268135;

void pump_keys() {
    for (int code = web_next_key(); code >= 0; code = web_next_key()) machine_key(uint8_t(code));
}

void hand_over(uint64_t now) {
    static uint8_t pixels[64000], dac[768];
    // One picture per display refresh at most.
    if (now / frame_ns != last_frame_ns / frame_ns || now < last_frame_ns) {
        machine_snapshot(pixels, dac);
        web_show_frame(pixels, dac, machine_video_mode() == 0x13, double(now) / 1e9);
        last_frame_ns = now;
    }
    std::vector<int16_t> audio = machine_take_audio();
    if (!audio.empty()) {
        unsigned rate = machine_dsp_rate();
        web_play_audio(audio.data(), int(audio.size()), int(rate ? rate : 22050),
                       double(now) / 1e9);
    }
}

// Called by the machine each time the show waits (halt, time slice, polling pause).
void web_pace(uint64_t now) {
    if (!paced) {
        // A recording at full speed: the page gets the thread back every few tens of ms.
        double ms = emscripten_get_now();
        if (ms - last_yield_ms < 30) return;
        hand_over(now);
        pump_keys();
        emscripten_sleep(0);
        last_yield_ms = emscripten_get_now();
        return;
    }
    if (now < free_until) return;
    for (;;) {
        hand_over(now);
        pump_keys();
        double wait_ms = web_clock_wait(double(now) / 1e9);
        if (wait_ms <= 0) break;
        emscripten_sleep(unsigned(wait_ms < 1 ? 1 : wait_ms));
    }
    // Polling loops call in every microsecond of machine time: ask the page again a little
    // later in machine time, not at every call.
    free_until = now + 2000000;
}

std::vector<std::string> split_args(const char* args) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = args; *p; p++) {
        if (*p == ' ' || *p == '\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

} // namespace

// The machine's frontend calls: the page draws and plays from the pacer, not from a thread.
bool frontend_start(const MachineConfig&, bool, bool, bool* audio_ok) {
    *audio_ok = false;
    return false;
}
void frontend_stop() {}
void frontend_mode_changed() {}

// Runs the show once with the command line `args` (options separated by spaces); `live` paces it
// by the page's audio clock, otherwise it runs as fast as it can (a recording with /FAST).
// Returns the show's exit code. Called through ccall with {async: true}.
extern "C" EMSCRIPTEN_KEEPALIVE int web_run(const char* args, int live) {
    MachineConfig c;
    c.clock = MachineClock::Virtual;
    c.interrupts = MachineInterrupts::Inline;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Present; // played by machine time; the page takes what it played
    c.keep_audio = true;
    c.media_dir = "/media";
    paced = live != 0;
    free_until = 0;
    last_yield_ms = emscripten_get_now();
    last_frame_ns = ~0ull;
    frame_ns = uint64_t(1e9 / c.refresh_hz);
    machine_boot(c);
    machine_set_pacer(web_pace);

    std::vector<std::string> words = split_args(args);
    words.insert(words.begin(), "MODE13.EXE");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int rc = mode13_main(int(words.size()), argv.data());

    hand_over(machine_time_ns() + frame_ns); // the last picture (text mode: black) and sound
    machine_set_pacer(nullptr);
    machine_shutdown();
    return rc;
}
