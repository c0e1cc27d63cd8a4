// web_pace.cpp -- machine time held to the page's audio clock: the browser build's pace.cpp.
//
// The page maps machine time onto its clock (AudioContext.currentTime while sound plays): machine
// time t plays at anchor + t, and the machine may run up to the page's lead ahead of that, so
// that the sound it makes reaches Web Audio before it is due. The page sizes that lead itself
// (deeper after a shortfall, shallower after a long calm) and, when the machine fell behind the
// sound already played, moves its anchor so that the show goes on from where it was. Where the
// show waits (a halt, a release of the time slice, a polling pause), machine_pace hands the page
// the picture and the sound, and sleeps (ASYNCIFY) until the clock lets the machine go on.
#include "platform/frontends/web/web.h"
#include "platform/model/pace.h"

#include <emscripten.h>

// The machine time that may be reached now, given the machine's time `now` in seconds (negative:
// only read the clock); negative while the page holds the show (paused).
EM_JS(double, web_clock_outside, (double now), { return Module.mode13Host.clockOutside(now); });
// Sets the page's clock so that the machine time `t` plays after the page's lead.
EM_JS(void, web_clock_anchor, (double t), { Module.mode13Host.clockAnchor(t); });

namespace {

// While the page holds the show, it looks again this often (ms): keys still come through.
constexpr unsigned WEB_HOLD_MS = 40;

} // namespace

void pace_anchor(uint64_t machine_ns) {
    web_clock_anchor(double(machine_ns) / 1e9);
}

uint64_t pace_outside_ns() {
    const double t = web_clock_outside(-1);
    return t > 0 ? uint64_t(t * 1e9) : 0;
}

uint64_t machine_pace(uint64_t now, uint64_t target, bool waiting) {
    // Port accesses go on; only the show's waits give the page the thread.
    if (!waiting) return target;
    web_hand_over(now);
    web_pump_keys();
    for (;;) {
        const double t = web_clock_outside(double(now) / 1e9);
        if (t < 0) {
            emscripten_sleep(WEB_HOLD_MS);
        } else {
            const uint64_t outside = uint64_t(t * 1e9);
            if (outside >= target) return target;
            const uint64_t ms = (target - outside) / 1000000;
            emscripten_sleep(unsigned(ms < 1 ? 1 : ms));
        }
        web_pump_keys();
    }
}
