// web_pace.cpp -- machine time held to the page's audio clock: the browser build's pace.cpp.
//
// The page maps machine time onto its clock (AudioContext.currentTime while sound plays): machine
// time t is heard and shown at anchor + t, and the machine may run up to a fixed lead ahead of
// that, so that the sound it makes reaches Web Audio before it is due. Where the show waits (a
// halt, a release of the time slice, a polling pause), machine_pace hands the page the picture
// and the sound, and sleeps (ASYNCIFY) until the clock lets the machine go on.
#include "platform/pace.h"
#include "platform/web/web.h"

#include <emscripten.h>

// The page's clock, in seconds of machine time: the machine time that may be reached now.
EM_JS(double, web_clock_outside, (), { return Module.mode13Host.clockOutside(); });
// Sets the page's clock so that it reads `t` seconds of machine time now.
EM_JS(void, web_clock_anchor, (double t), { Module.mode13Host.clockAnchor(t); });

namespace {

// Behind the clock by less than this, the machine catches up by not sleeping. Further behind, the
// sound it makes next would play late (the page's lead is 0.25 s): the page's clock is moved back
// to the machine instead, so that a background tab or a busy page slows the show down rather than
// making it race through the time it missed.
constexpr uint64_t WEB_LATE_NS = 200000000;

uint64_t outside_ns() {
    const double t = web_clock_outside();
    return t > 0 ? uint64_t(t * 1e9) : 0;
}

} // namespace

void pace_anchor(uint64_t machine_ns) {
    web_clock_anchor(double(machine_ns) / 1e9);
}

uint64_t pace_outside_ns() {
    return outside_ns();
}

uint64_t machine_pace(uint64_t now, uint64_t target, bool waiting) {
    // Port accesses go on; only the show's waits give the page the thread.
    if (!waiting) return target;
    web_hand_over(now);
    web_pump_keys();
    for (;;) {
        const uint64_t outside = outside_ns();
        if (outside >= target) {
            if (outside > target + WEB_LATE_NS) pace_anchor(now);
            return target;
        }
        const uint64_t ms = (target - outside) / 1000000;
        emscripten_sleep(unsigned(ms < 1 ? 1 : ms));
        web_pump_keys();
    }
}
