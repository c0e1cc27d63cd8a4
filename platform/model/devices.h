// devices.h -- the models of the PC's devices behind the ports. Every call is made with the
// machine's device lock held; times are machine nanoseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

constexpr uint64_t NS_PER_S = 1000000000ull;
constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t NO_EVENT = ~0ull;

uint64_t pit_clocks(uint64_t ns);        // whole PIT clocks in ns
uint64_t pit_clocks_to_ns(uint64_t clk); // first ns at which clk clocks have elapsed

// ---- 8259A pair ------------------------------------------------------------------------------
struct Pic {
    uint8_t imr[2] = {0xF8, 0xFF}; // IRQ 0, 1 and the cascade enabled, as DOS leaves them
    uint8_t irr[2] = {0, 0};
    uint8_t isr[2] = {0, 0};
    uint64_t delivered[16] = {};

    void raise(int irq);
    void write(uint16_t port, uint8_t v);
    uint8_t read(uint16_t port) const;
    // The IRQ the CPU would take now, or -1.
    int pending() const;
    // Acknowledges pending(): IRR to ISR; returns the interrupt vector, or -1.
    int acknowledge();
};

// ---- 8254 channels 0 and 2, and port 0x61 ------------------------------------------------------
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
    PitChannel ch[3];
    uint8_t port61 = 0;

    Pit();
    void write(uint16_t port, uint8_t v, uint64_t now);
    uint8_t read(uint16_t port, uint64_t now);
    // Raises IRQ 0 for every channel-0 edge up to now. Returns the next edge time.
    uint64_t update(uint64_t now, Pic& pic);
};

// ---- VGA: DAC, status register, mode ------------------------------------------------------------
constexpr uint64_t VGA_LINE_NS = 31778;   // one scan line at 31.47 kHz
constexpr uint64_t VGA_HBLANK_NS = 25400; // the horizontal blank starts this far into a line

struct Vga {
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

// ---- Keyboard controller ------------------------------------------------------------------------
struct Keyboard {
    std::deque<uint8_t> queue;
    uint8_t data = 0;
    bool full = false;
    struct Timed {
        uint64_t at;
        uint8_t code;
    };
    std::vector<Timed> timed; // virtual clock: keys that arrive later

    void push(uint8_t code, Pic& pic);
    void update(uint64_t now, Pic& pic);
    uint64_t next_event() const;
    uint8_t read(uint16_t port, Pic& pic);
};

// ---- 8237 pair ----------------------------------------------------------------------------------
struct DmaChannel {
    uint16_t base_addr = 0, base_count = 0;
    uint16_t cur_addr = 0, cur_count = 0;
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
};

struct Dma {
    DmaChannel ch[8];
    bool flipflop[2] = {false, false};

    void write(uint16_t port, uint8_t v);
    uint8_t read(uint16_t port);
    // Reads one transfer unit (byte or word) for the channel; false when masked.
    bool transfer(int channel, uint16_t* unit, const uint8_t* memory);
};

// ---- Sound Blaster 16 ---------------------------------------------------------------------------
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
    uint8_t read(uint16_t port, Pic& pic);
    void mixer_reset();
    bool owns(uint16_t port) const { return present && port >= base && port < base + 16; }
    // Plays n frames from the DMA ring into dst (may be null); raises the block interrupt.
    void play(uint32_t n, int16_t* dst, Dma& dma, Pic& pic, const uint8_t* memory);
    // Time-driven output: frames due by now, and the time of the next block interrupt.
    uint32_t frames_due(uint64_t now) const;
    uint64_t next_block_time() const;
    void restart_sink(uint64_t now);
};
