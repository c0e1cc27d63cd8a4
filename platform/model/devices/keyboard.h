// keyboard.h -- the keyboard controller: scan codes queued, read from port 0x60, IRQ 1.
#pragma once

#include "platform/model/devices/device.h"

#include <cstdint>
#include <deque>
#include <vector>

struct Keyboard {
    static constexpr int IRQ = 1;
    static bool owns(uint16_t port) { return port == 0x60 || port == 0x64; } // data, status

    std::deque<uint8_t> queue;
    uint8_t data = 0;
    bool full = false;
    struct Timed {
        uint64_t at;
        uint8_t code;
    };
    std::vector<Timed> timed; // virtual clock: keys that arrive later

    void push(uint8_t code, const DeviceBus& bus);
    void update(uint64_t now, const DeviceBus& bus);
    uint64_t next_event() const;
    uint8_t read(uint16_t port, const DeviceBus& bus);
};
