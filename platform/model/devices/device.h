// device.h -- what the device models share: machine time in nanoseconds and PIT clocks, and the
// bus through which a device raises its interrupt line and reads memory by DMA. Every call of a
// device model is made with the machine's device lock held.
#pragma once

#include <cstdint>

constexpr uint64_t NS_PER_S = 1000000000ull;
constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t NO_EVENT = ~0ull;

// a * m / d rounded down, and rounded up, without overflow.
uint64_t mul_div(uint64_t a, uint64_t m, uint64_t d);
uint64_t mul_div_up(uint64_t a, uint64_t m, uint64_t d);

uint64_t pit_clocks(uint64_t ns);        // whole PIT clocks in ns
uint64_t pit_clocks_to_ns(uint64_t clk); // first ns at which clk clocks have elapsed

// What a device reaches of the rest of the machine (the board wires it to the interrupt
// controllers, the DMA controllers and memory).
struct DeviceBus {
    void (*raise_irq)(int irq);
    // One transfer unit (byte or word) of a DMA channel read from memory; false when masked.
    bool (*dma_read)(int channel, uint16_t* unit);
};
