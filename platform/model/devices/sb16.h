// sb16.h -- the Sound Blaster 16: DSP commands, mixer, 8- and 16-bit auto-initialised output
// read through DMA, the block interrupt, and output timed by machine time.
#pragma once

#include "platform/model/devices/device.h"

#include <cstdint>
#include <deque>

struct Sb16 {
    bool present = false;
    uint16_t base = 0x220;
    int irq = 5, dma8 = 1, dma16 = 5;
    uint8_t version_major = 4, version_minor = 5;
    uint8_t mixer_index = 0;
    uint8_t mixer[256] = {};
    bool resetting = false;
    std::deque<uint8_t> out; // bytes readable at base+0xA
    uint8_t last_read = 0xFF;
    // Command parser.
    uint8_t cmd = 0;
    int args_needed = 0;
    uint8_t args[4] = {};
    int args_have = 0;
    // Output.
    unsigned rate = 0;
    bool running = false, paused = false, is16 = false, autoinit = false, signed_data = false;
    uint8_t test_reg = 0;
    uint32_t block_len = 0;  // transfers per block
    uint32_t block_left = 0; // transfers before the next block interrupt
    bool irq8_pending = false, irq16_pending = false;
    // Time-driven output (no host audio device): frames due since sink_start_ns.
    uint64_t sink_start_ns = 0, sink_done = 0;
    int16_t last_frame = 0;
    uint64_t frames_played = 0;

    void reset_dsp();
    void write(uint16_t port, uint8_t v, uint64_t now);
    uint8_t read(uint16_t port);
    void mixer_reset();
    bool owns(uint16_t port) const { return present && port >= base && port < base + 16; }
    // Plays n frames from the DMA ring into dst (may be null); raises the block interrupt.
    void play(uint32_t n, int16_t* dst, const DeviceBus& bus);
    // Time-driven output: frames due by now, and the time of the next block interrupt.
    uint32_t frames_due(uint64_t now) const;
    uint64_t next_block_time() const;
    void restart_sink(uint64_t now);
};
