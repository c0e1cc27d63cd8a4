// sound_fake_card.cpp -- the scripted card behind the driver's port hooks.
#include "support/sound_fake_card.h"

#include "sound/blaster.h"

namespace {

// Answers the driver's port reads and writes from a FakeCard, so tests can script the hardware and
// inspect the traffic. Each access is logged first, then handled by the interrupt controllers, the
// DMA counters or the card's DSP. The controllers and counters work even when the card is absent.
// The hooks take no context, so the attached card is kept in this pointer.
FakeCard* card = nullptr;

// Indexed by DMA channel; channels 4 to 7 belong to the second controller, which has its own
// flip-flop.
const uint16_t count_ports[8] = {0x01, 0x03, 0x05, 0x07, 0xC2, 0xC6, 0xCA, 0xCE};

int count_channel(uint16_t port) {
    for (int i = 0; i < 8; i++)
        if (count_ports[i] == port) return i;
    return -1;
}

uint8_t fake_in(uint16_t port) {
    FakeCard& c = *card;
    c.reads.push_back(port);
    if (port == 0x21) return c.pic_mask[0];
    if (port == 0xA1) return c.pic_mask[1];
    if (port == 0x20 || port == 0xA0) {
        const int i = port == 0xA0;
        return c.pic_reads_isr[i] ? c.pic_in_service[i] : 0;
    }
    int ch = count_channel(port);
    if (ch >= 0) {
        bool& ff = c.flip_flop[ch >= 4];
        uint16_t value = c.dma_count[ch];
        // A scripted count is taken only at the low byte, so both halves come from one value:
        // 0x1234 reads as 0x34, then 0x12. Once the script is empty the last count stays.
        if (!ff && !c.count_script.empty()) {
            c.dma_count[ch] = c.count_script.front();
            c.count_script.pop_front();
            value = c.dma_count[ch];
        }
        uint8_t byte = ff ? uint8_t(value >> 8) : uint8_t(value);
        ff = !ff;
        return byte;
    }
    if (!c.present) return 0xFF;
    int reg = port - c.port;
    switch (reg) {
    case 0x0A: {
        if (c.dsp_out.empty()) return 0;
        uint8_t b = c.dsp_out.front();
        c.dsp_out.pop_front();
        return b;
    }
    case 0x0C: return 0x00;                         // never busy
    case 0x0E: return c.dsp_out.empty() ? 0 : 0x80; // data available
    case 0x0F: return 0;
    default: return 0xFF;
    }
}

void fake_out(uint16_t port, uint8_t value) {
    FakeCard& c = *card;
    c.writes.push_back({port, value});
    if (port == 0x21) c.pic_mask[0] = value;
    if (port == 0xA1) c.pic_mask[1] = value;
    // 0x0B selects the in-service register and 0x0A the request register, which reads as 0 here;
    // an end of interrupt, 0x20, fails the test.
    if ((port == 0x20 || port == 0xA0) && (value & 0x1A) == 0x0A) // OCW3 choosing a register
        c.pic_reads_isr[port == 0xA0] = value & 1;
    if (port == 0x0C) c.flip_flop[0] = false;
    if (port == 0xD8) c.flip_flop[1] = false;
    if (!c.present) return;
    int reg = port - c.port;
    if (reg == 6) {
        if (value == 1) c.reset_high = true;
        if (value == 0 && c.reset_high) {
            c.reset_high = false;
            // Writing 1 then 0 completes a reset, and its 0xAA answer replaces any output still
            // waiting.
            c.dsp_out.assign(1, 0xAA);
        }
    } else if (reg == 0x0C) {
        c.dsp_bytes.push_back(value);
        if (value == 0xE1) {
            c.dsp_out.push_back(c.dsp_major);
            c.dsp_out.push_back(c.dsp_minor);
        }
    }
}

} // namespace

std::vector<uint8_t> FakeCard::writes_to(uint16_t p) const {
    std::vector<uint8_t> out;
    for (auto& w : writes)
        if (w.first == p) out.push_back(w.second);
    return out;
}

void fake_card_attach(FakeCard* c) {
    // Set before the hooks are installed, since both read through it. The caller keeps ownership,
    // so the card must outlive its attachment.
    card = c;
    sb_set_port_io(c ? SbPortIo{fake_in, fake_out} : SbPortIo{nullptr, nullptr});
}
