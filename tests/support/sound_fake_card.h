// sound_fake_card.h -- a scripted Sound Blaster 16 with DMA and PIC registers behind the driver's
// port hooks, for tests that need to see every port access or to set the DMA count.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

struct FakeCard {
    int port = 0x220;
    bool present = true;
    uint8_t dsp_major = 4, dsp_minor = 5;
    uint8_t pic_mask[2] = {0xFF, 0xFF}; // ports 0x21 and 0xA1
    // What ports 0x20 and 0xA0 read after OCW3 0x0B: every line in service, as inside a handler.
    uint8_t pic_in_service[2] = {0xFF, 0xFF};
    bool pic_reads_isr[2] = {};
    uint16_t dma_count[8] = {};        // what each channel's count register reads
    std::deque<uint16_t> count_script; // readings served before dma_count, one per read
    std::vector<std::pair<uint16_t, uint8_t>> writes; // every port write, in order
    std::vector<uint16_t> reads;                      // every port read, in order
    std::vector<uint8_t> dsp_bytes;                   // bytes written to the DSP (port + 0xC)
    std::deque<uint8_t> dsp_out;
    bool reset_high = false;
    bool flip_flop[2] = {};

    // Sets the channel's count so that the play position is frame (units of 8192).
    void set_play_frame(int channel, uint32_t frame) {
        dma_count[channel] = uint16_t(8191 - frame);
    }
    // The writes to one port, in order.
    std::vector<uint8_t> writes_to(uint16_t port) const;
};

// Routes the driver's port accesses to card (nullptr: back to the machine's ports).
void fake_card_attach(FakeCard* card);
