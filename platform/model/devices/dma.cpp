// dma.cpp -- the 8237 DMA controller pair.
#include "platform/model/devices/dma.h"

// Keeps address, count, page, mode and mask for eight DMA channels, programmed a byte at a time
// through ports and used up one unit at a time by transfer. A port is tried as a page register
// first, then as a register of controller 0 (channels 0 to 3) or controller 1 (4 to 7). A channel
// is set up before it is unmasked, since transfer refuses a masked one.
static int dma_page_channel(uint16_t port) {
    switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    case 0x8F: return 4;
    case 0x8B: return 5;
    case 0x89: return 6;
    case 0x8A: return 7;
    default: return -1;
    }
}

// A controller's register: the 8-bit controller's 16 ports, the 16-bit one's at even ports.
static bool dma_register(uint16_t port, int* ctl, int* reg) {
    if (port <= 0x0F) {
        *ctl = 0;
        *reg = port;
        return true;
    }
    if (port >= 0xC0 && port <= 0xDF && !(port & 1)) {
        *ctl = 1;
        *reg = (port - 0xC0) / 2;
        return true;
    }
    return false;
}

void Dma::write(uint16_t port, uint8_t v) {
    int page_ch = dma_page_channel(port);
    if (page_ch >= 0) {
        ch[page_ch].page = v;
        return;
    }
    int ctl, reg;
    if (!dma_register(port, &ctl, &reg)) return;
    int off = ctl * 4;
    if (reg < 8) {
        DmaChannel& c = ch[off + reg / 2];
        uint16_t* base = (reg & 1) ? &c.base_count : &c.base_addr;
        uint16_t* cur = (reg & 1) ? &c.cur_count : &c.cur_addr;
        if (!flipflop[ctl])
            *base = uint16_t((*base & 0xFF00) | v);
        else
            *base = uint16_t((*base & 0x00FF) | (v << 8));
        *cur = *base;
        // The flipflop is shared by the controller's address and count registers, for reads as
        // well as writes: a lone byte access leaves the next one on the high byte, until register
        // 0x0C or 0x0D resets it.
        flipflop[ctl] = !flipflop[ctl];
        return;
    }
    switch (reg) {
    // Port 0xD4 is register 0x0A of controller 1: value 1 unmasks channel 5, value 5 masks it.
    case 0x0A: ch[off + (v & 3)].masked = v & 4; break;
    case 0x0B: ch[off + (v & 3)].mode = v; break;
    case 0x0C: flipflop[ctl] = false; break;
    case 0x0D:
        for (int i = 0; i < 4; i++) ch[off + i].masked = true;
        flipflop[ctl] = false;
        break;
    case 0x0E:
        for (int i = 0; i < 4; i++) ch[off + i].masked = false;
        break;
    case 0x0F:
        for (int i = 0; i < 4; i++) ch[off + i].masked = v & (1 << i);
        break;
    default: break;
    }
}

uint8_t Dma::read(uint16_t port) {
    int page_ch = dma_page_channel(port);
    if (page_ch >= 0) return ch[page_ch].page;
    int ctl, reg;
    if (!dma_register(port, &ctl, &reg)) return 0xFF;
    if (reg < 8) {
        DmaChannel& c = ch[ctl * 4 + reg / 2];
        uint16_t v = (reg & 1) ? c.cur_count : c.cur_addr;
        uint8_t b = flipflop[ctl] ? uint8_t(v >> 8) : uint8_t(v);
        flipflop[ctl] = !flipflop[ctl];
        return b;
    }
    return 0; // status: nothing to report
}

bool Dma::transfer(int channel, uint16_t* unit, const uint8_t* memory) {
    DmaChannel& c = ch[channel];
    if (c.masked) return false;
    if (channel >= 4) {
        // The address counts words, so page bit 0 gives way to its top bit: page 0x03 with address
        // 0x8000 reads from 0x30000.
        uint32_t phys = (uint32_t(c.page & 0xFE) << 16) | (uint32_t(c.cur_addr) << 1);
        *unit = uint16_t(memory[phys & 0xFFFFF] | (memory[(phys + 1) & 0xFFFFF] << 8));
    } else {
        uint32_t phys = (uint32_t(c.page) << 16) | c.cur_addr;
        *unit = memory[phys & 0xFFFFF];
    }
    c.cur_addr = uint16_t((c.mode & 0x20) ? c.cur_addr - 1 : c.cur_addr + 1);
    // Tested before counting down, so a count of 0x03FF moves 1024 units. The reload comes after
    // the address step and replaces it.
    if (c.cur_count == 0) { // terminal count
        if (c.mode & 0x10) {
            c.cur_addr = c.base_addr;
            c.cur_count = c.base_count;
        } else {
            c.cur_count = 0xFFFF;
            c.masked = true;
        }
    } else {
        c.cur_count--;
    }
    return true;
}
