// dma.h -- the 8237 pair: addresses, counts, pages, modes and masks, and one transfer at a time.
#pragma once

#include <cstdint>

struct DmaChannel {
    uint16_t base_addr = 0, base_count = 0;
    uint16_t cur_addr = 0, cur_count = 0;
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
};

struct Dma {
    // The 8-bit controller at 0x00-0x0F, the 16-bit one at 0xC0-0xDF, the page registers at
    // 0x81-0x8F.
    static bool owns(uint16_t port) {
        return port <= 0x0F || (port >= 0xC0 && port <= 0xDF) || (port >= 0x81 && port <= 0x8F);
    }

    DmaChannel ch[8];
    bool flipflop[2] = {false, false};

    void write(uint16_t port, uint8_t v);
    uint8_t read(uint16_t port);
    // Reads one transfer unit (byte or word) for the channel; false when masked.
    bool transfer(int channel, uint16_t* unit, const uint8_t* memory);
};
