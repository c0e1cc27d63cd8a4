// pic.h -- the 8259A pair: interrupt requests, masks and what the CPU takes next.
#pragma once

#include <cstdint>

struct Pic {
    // The command and mask ports of both controllers.
    static bool owns(uint16_t port) {
        return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
    }

    uint8_t imr[2] = {0xF8, 0xFF}; // IRQ 0, 1 and the cascade enabled, as DOS leaves them
    uint8_t irr[2] = {0, 0};
    uint8_t isr[2] = {0, 0};
    bool read_isr[2] = {false, false}; // OCW3's choice for the command port: ISR, else IRR
    uint64_t delivered[16] = {};

    void raise(int irq);
    void write(uint16_t port, uint8_t v);
    uint8_t read(uint16_t port) const;
    // The IRQ the CPU would take now, or -1.
    int pending() const;
    // Acknowledges pending(): IRR to ISR; returns the interrupt vector, or -1.
    int acknowledge();
};
