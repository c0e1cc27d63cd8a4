// vga.h -- the VGA as the show sees it: the DAC, the status register's retrace, the mode.
#pragma once

#include "platform/model/devices/device.h"

#include <cstdint>

constexpr uint64_t VGA_LINE_NS = 31778;   // one scan line at 31.47 kHz
constexpr uint64_t VGA_HBLANK_NS = 25400; // the horizontal blank starts this far into a line

struct Vga {
    // The attribute, sequencer, DAC, graphics and CRT registers and the status register.
    static bool owns(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

    uint8_t mode = 0x03;
    uint16_t cursor = 0x0607;
    uint8_t dac[768] = {};
    int write_index = 0, write_comp = 0;
    int read_index = 0, read_comp = 0;
    uint64_t period_ns = 14268135;
    uint64_t retrace_ns = 1200000;

    void reset_dac();
    bool in_retrace(uint64_t now) const { return now % period_ns < retrace_ns; }
    uint64_t next_retrace(uint64_t now) const { return (now / period_ns + 1) * period_ns; }
    // The first time after now at which a read of 0x3DA may give another value.
    uint64_t next_status_change(uint64_t now) const;
    void write(uint16_t port, uint8_t v);
    uint8_t read(uint16_t port, uint64_t now);
};
