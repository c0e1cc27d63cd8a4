// vga.cpp -- the VGA's DAC, status register and mode.
#include "platform/model/devices/vga.h"

#include <algorithm>
#include <cstring>

// Holds the 256-colour palette and answers the status register from machine time. reset_dac()
// builds the default palette; write() and read() step through it with separate index and component
// counters, three accesses to 0x3C9 per colour. The bits of 0x3DA follow from the time within the
// frame and the line, and next_status_change() tells a caller how far it can skip ahead.
void Vga::reset_dac() {
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    std::memset(dac, 0, sizeof dac);
    for (int i = 0; i < 16; i++) std::memcpy(dac + 3 * i, ega[i], 3);
    for (int i = 0; i < 16; i++) std::memset(dac + 3 * (16 + i), grey[i], 3);
    // Nine rings of 24 hues: three brightnesses, each at three saturations.
    static const int top[3] = {63, 28, 16};
    // The rings fill entries 32 to 247 (9 * 24 = 216); the last eight stay black from the memset.
    int e = 32;
    for (int b = 0; b < 3; b++) {
        for (int s = 0; s < 3; s++) {
            // A higher floor means a paler colour: for a top of 63, lo is 0, 28 and 56.
            int hi = top[b], lo = hi * s * 9 / 20;
            for (int h = 0; h < 24; h++, e++) {
                // Six segments of four hues, starting at blue. In each, one component stays at hi,
                // one at lo, and the third ramps between them: from 0 to 63, up gives 0, 15, 31,
                // 47.
                int seg = h / 4, f = h % 4;
                int up = lo + (hi - lo) * f / 4, down = hi - (hi - lo) * f / 4;
                int r, g, bl;
                switch (seg) {
                case 0: r = up, g = lo, bl = hi; break;
                case 1: r = hi, g = lo, bl = down; break;
                case 2: r = hi, g = up, bl = lo; break;
                case 3: r = down, g = hi, bl = lo; break;
                case 4: r = lo, g = hi, bl = up; break;
                default: r = lo, g = down, bl = hi; break;
                }
                dac[3 * e] = uint8_t(r);
                dac[3 * e + 1] = uint8_t(g);
                dac[3 * e + 2] = uint8_t(bl);
            }
        }
    }
    write_index = write_comp = read_index = read_comp = 0;
}

void Vga::write(uint16_t port, uint8_t v) {
    switch (port) {
    case 0x3C8:
        write_index = v;
        // Starting again at red keeps an unfinished colour from shifting the ones that follow.
        write_comp = 0;
        break;
    case 0x3C7:
        read_index = v;
        read_comp = 0;
        break;
    case 0x3C9:
        // DAC components are 6 bits wide, so the top two bits are dropped.
        dac[write_index * 3 + write_comp] = v & 63;
        if (++write_comp == 3) {
            write_comp = 0;
            // Wraps from 255 to 0, which keeps the offset within the 768 bytes.
            write_index = (write_index + 1) & 255;
        }
        break;
    default: break; // sequencer, CRTC and the rest: accepted, not modelled
    }
}

uint64_t Vga::next_status_change(uint64_t now) const {
    const uint64_t in_frame = now % period_ns, in_line = now % VGA_LINE_NS;
    // Retrace fills the start of each frame, so the next edge is its end or, once past that, the
    // next frame's start.
    const uint64_t retrace_edge = now - in_frame + (in_frame < retrace_ns ? retrace_ns : period_ns);
    const uint64_t hblank_edge =
        now - in_line + (in_line < VGA_HBLANK_NS ? VGA_HBLANK_NS : VGA_LINE_NS);
    return std::min(retrace_edge, hblank_edge);
}

uint8_t Vga::read(uint16_t port, uint64_t now) {
    switch (port) {
    case 0x3DA: {
        bool vr = in_retrace(now);
        bool hblank = (now % VGA_LINE_NS) >= VGA_HBLANK_NS; // 31.47 kHz lines
        // Bit 0 is set in either blank, so line edges during the retrace do not change the value.
        return uint8_t((vr ? 0x08 : 0) | ((vr || hblank) ? 0x01 : 0));
    }
    case 0x3C9: {
        uint8_t v = dac[read_index * 3 + read_comp];
        if (++read_comp == 3) {
            read_comp = 0;
            read_index = (read_index + 1) & 255;
        }
        return v;
    }
    case 0x3C8: return uint8_t(write_index);
    case 0x3CC: return 0x63;
    default: return 0xFF;
    }
}
