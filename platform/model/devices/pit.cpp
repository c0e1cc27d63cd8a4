// pit.cpp -- the 8254 timer's channels 0 and 2 and port 0x61.
#include "platform/model/devices/pit.h"

#include <algorithm>

// Derives timer counts and output levels from elapsed machine time instead of ticking a counter. A
// mode byte on port 0x43 stops a channel, and the count bytes that follow set its reload value and
// start time, from which value(), out() and next_edge() work. Port 0x61 gates channel 2 and shows
// its output. Pit::update() compares elapsed periods with fired_events to raise channel 0's
// interrupt.
uint16_t PitChannel::value(uint64_t now) const {
    if (!counting) return uint16_t(reload);
    if (!gate) return frozen;
    uint64_t e = pit_clocks(now - load_ns);
    switch (mode) {
    case 0:
    case 1:
    case 4:
    // These modes do not reload at zero but wrap at 16 bits: with a reload of 1000, 1001 clocks
    // read as 65535.
    case 5: return uint16_t((reload - e) & 0xFFFF);
    // Mode 3 counts down by two, twice per period: with a reload of 1000, 300 clocks read as 400,
    // and at 500 clocks the count is back at 1000.
    case 3: return uint16_t((reload - ((2 * e) % reload)) & 0xFFFE);
    default: return uint16_t(reload - (e % reload));
    }
}

bool PitChannel::out(uint64_t now) const {
    if (!counting) return mode != 0;
    uint64_t e = gate ? pit_clocks(now - load_ns) : 0;
    switch (mode) {
    case 0: return e >= reload;
    // An odd reload stays high one clock longer than low: 5 gives three high and two low.
    case 3: return (e % reload) < (reload + 1) / 2;
    default: return (e % reload) != reload - 1;
    }
}

uint64_t PitChannel::next_edge(uint64_t) const {
    if (!counting || !gate) return NO_EVENT;
    if (mode == 0) return fired_events ? NO_EVENT : load_ns + pit_clocks_to_ns(reload);
    // Multiplied out from the load time, so rounding to nanoseconds does not add up over the
    // periods.
    return load_ns + pit_clocks_to_ns((fired_events + 1) * reload);
}

Pit::Pit() {
    // As the BIOS leaves it: channel 0 in mode 3 over 65536 (18.2 Hz), started at power-on.
    ch[0].mode = 3;
    ch[0].counting = true;
    ch[2].mode = 3;
}

void Pit::write(uint16_t port, uint8_t v, uint64_t now) {
    if (port == 0x43) {
        int sc = v >> 6;
        if (sc == 3) return; // read-back: not modelled
        PitChannel& c = ch[sc];
        int rw = (v >> 4) & 3;
        if (rw == 0) {
            // A second latch command before the first is read out changes nothing, so both bytes
            // come from the same instant.
            if (!c.latched) {
                c.latched = true;
                c.latch = c.value(now);
                c.read_high_next = false;
            }
            return;
        }
        int mode = (v >> 1) & 7;
        // Modes 6 and 7 are aliases of 2 and 3.
        if (mode > 5) mode -= 4;
        c.mode = mode;
        c.access = rw;
        c.counting = false;
        c.write_high_next = false;
        c.read_high_next = false;
        c.latched = false;
        c.fired_events = 0;
        return;
    }
    if (port == 0x61) {
        PitChannel& c = ch[2];
        bool gate = v & 1;
        if (gate != c.gate) {
            if (!gate) {
                // Taken before the gate drops, because value() returns frozen once it is low.
                c.frozen = c.value(now);
                c.gate = false;
            } else {
                c.gate = true;
                if (c.mode == 0 || c.mode == 4) {
                    // Counting resumes from where it stopped.
                    uint64_t done = (c.reload - c.frozen) & 0xFFFF;
                    // The load time is moved back by the clocks already counted: a reload of 1000
                    // frozen at 400 starts 600 clocks ago. The min keeps the subtraction from
                    // going below zero.
                    c.load_ns = now - std::min(now, pit_clocks_to_ns(done));
                } else {
                    c.load_ns = now; // a rising gate reloads the count
                    c.fired_events = 0;
                }
            }
        }
        port61 = v & 0x0F;
        return;
    }
    PitChannel& c = ch[port - 0x40];
    auto load = [&](uint32_t n) {
        // The substitution also keeps the modulo and division by reload away from zero.
        c.reload = n ? n : 65536;
        c.load_ns = now;
        c.counting = true;
        c.fired_events = 0;
    };
    switch (c.access) {
    case 1: load(v); break;
    case 2: load(uint32_t(v) << 8); break;
    default:
        if (!c.write_high_next) {
            c.pending_low = v;
            c.write_high_next = true;
            if (c.mode == 0) c.counting = false; // the low byte stops a mode 0 count
        } else {
            c.write_high_next = false;
            load(c.pending_low | (uint32_t(v) << 8));
        }
    }
}

uint8_t Pit::read(uint16_t port, uint64_t now) {
    if (port == 0x61) {
        uint8_t v = port61;
        if (ch[2].out(now)) v |= 0x20;
        if ((now / 15085) & 1) v |= 0x10; // memory refresh toggle
        return v;
    }
    if (port == 0x43) return 0xFF;
    PitChannel& c = ch[port - 0x40];
    uint16_t val = c.latched ? c.latch : c.value(now);
    uint8_t b;
    switch (c.access) {
    case 1:
        b = uint8_t(val);
        c.latched = false;
        break;
    case 2:
        b = uint8_t(val >> 8);
        c.latched = false;
        break;
    default:
        // The low byte leaves the latch in place; only the high byte releases it.
        if (!c.read_high_next) {
            b = uint8_t(val);
            c.read_high_next = true;
        } else {
            b = uint8_t(val >> 8);
            c.read_high_next = false;
            c.latched = false;
        }
    }
    return b;
}

uint64_t Pit::update(uint64_t now, const DeviceBus& bus) {
    PitChannel& c = ch[0];
    if (c.counting && c.gate) {
        if (c.mode == 0) {
            if (!c.fired_events && pit_clocks(now - c.load_ns) >= c.reload) {
                c.fired_events = 1;
                bus.raise_irq(IRQ);
            }
        } else {
            // Several periods may have passed since the last call: with 2 signalled and 5 elapsed,
            // one request is raised and the count jumps to 5.
            uint64_t periods = pit_clocks(now - c.load_ns) / c.reload;
            if (periods > c.fired_events) {
                c.fired_events = periods; // edges while IRR was already set are lost
                bus.raise_irq(IRQ);
            }
        }
    }
    return c.next_edge(now);
}
