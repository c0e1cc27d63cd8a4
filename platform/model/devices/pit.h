// pit.h -- the 8254's channels 0 and 2 and port 0x61, counted in PIT clocks of machine time.
#pragma once

#include "platform/model/devices/device.h"

#include <cstdint>

struct PitChannel {
    int mode = 3;
    int access = 3;          // 1 low byte, 2 high byte, 3 low then high
    uint32_t reload = 65536; // N; 0 written means 65536
    uint64_t load_ns = 0;    // when counting started from N
    bool counting = false;
    bool write_high_next = false;
    bool read_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
    uint8_t pending_low = 0;
    bool gate = true;
    uint16_t frozen = 0;       // value while the gate is low
    uint64_t fired_events = 0; // mode 0: 1 once the terminal count was signalled
                               // mode 2/3: periods already signalled

    uint16_t value(uint64_t now) const;
    bool out(uint64_t now) const;
    uint64_t next_edge(uint64_t now) const; // next rising edge of OUT (an IRQ for channel 0)
};

struct Pit {
    static constexpr int IRQ = 0; // channel 0
    // Channels 0..2 and the mode port, and port 0x61 (channel 2 gate, speaker).
    static bool owns(uint16_t port) { return (port >= 0x40 && port <= 0x43) || port == 0x61; }

    PitChannel ch[3];
    uint8_t port61 = 0;

    Pit();
    void write(uint16_t port, uint8_t v, uint64_t now);
    uint8_t read(uint16_t port, uint64_t now);
    // Raises IRQ 0 for every channel-0 edge up to now. Returns the next edge time.
    uint64_t update(uint64_t now, const DeviceBus& bus);
};
