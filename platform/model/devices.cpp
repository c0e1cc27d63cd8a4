// devices.cpp -- PIC, PIT, VGA, keyboard controller, DMA controllers and Sound Blaster 16 models.
#include "platform/model/devices.h"

#include <algorithm>
#include <cstring>

namespace {

// a * m / d rounded down, and rounded up, without overflow. Machine time asks these at every port
// access: while the product fits in 64 bits (hours of machine time) they take no 128-bit division.
inline uint64_t mul_div(uint64_t a, uint64_t m, uint64_t d) {
    uint64_t p;
    if (!__builtin_mul_overflow(a, m, &p)) return p / d;
    return uint64_t((unsigned __int128)a * m / d);
}

inline uint64_t mul_div_up(uint64_t a, uint64_t m, uint64_t d) {
    uint64_t p;
    if (!__builtin_mul_overflow(a, m, &p) && !__builtin_add_overflow(p, d - 1, &p)) return p / d;
    return uint64_t(((unsigned __int128)a * m + d - 1) / d);
}

} // namespace

uint64_t pit_clocks(uint64_t ns) {
    return mul_div(ns, PIT_HZ, NS_PER_S);
}

uint64_t pit_clocks_to_ns(uint64_t clk) {
    return mul_div_up(clk, NS_PER_S, PIT_HZ);
}

// ---- PIC ----------------------------------------------------------------------------------------

void Pic::raise(int irq) {
    if (irq < 8)
        irr[0] |= uint8_t(1u << irq);
    else
        irr[1] |= uint8_t(1u << (irq - 8));
}

void Pic::write(uint16_t port, uint8_t v) {
    int c = (port & 0x80) ? 1 : 0;
    if (port & 1) {
        imr[c] = v;
        return;
    }
    if (v == 0x20) { // non-specific EOI: the highest priority in service
        for (int i = 0; i < 8; i++)
            if (isr[c] & (1u << i)) {
                isr[c] &= uint8_t(~(1u << i));
                break;
            }
    } else if ((v & 0xF8) == 0x60) { // specific EOI
        isr[c] &= uint8_t(~(1u << (v & 7)));
    }
    // Initialisation and other command words are accepted and ignored.
}

uint8_t Pic::read(uint16_t port) const {
    int c = (port & 0x80) ? 1 : 0;
    return (port & 1) ? imr[c] : irr[c];
}

int Pic::pending() const {
    for (int i = 0; i < 8; i++) {
        uint8_t b = uint8_t(1u << i);
        if (isr[0] & b) return -1; // fully nested: equal or higher priority in service
        if (i == 2) {
            if (imr[0] & b) continue;
            for (int s = 0; s < 8; s++) {
                uint8_t sb = uint8_t(1u << s);
                if (isr[1] & sb) break;
                if ((irr[1] & sb) && !(imr[1] & sb)) return 8 + s;
            }
            continue;
        }
        if ((irr[0] & b) && !(imr[0] & b)) return i;
    }
    return -1;
}

int Pic::acknowledge() {
    int p = pending();
    if (p < 0) return -1;
    delivered[p]++;
    if (p < 8) {
        irr[0] &= uint8_t(~(1u << p));
        isr[0] |= uint8_t(1u << p);
        return 8 + p;
    }
    irr[1] &= uint8_t(~(1u << (p - 8)));
    isr[1] |= uint8_t(1u << (p - 8));
    isr[0] |= 4;
    return 0x70 + (p - 8);
}

// ---- PIT ----------------------------------------------------------------------------------------

uint16_t PitChannel::value(uint64_t now) const {
    if (!counting) return uint16_t(reload);
    if (!gate) return frozen;
    uint64_t e = pit_clocks(now - load_ns);
    switch (mode) {
    case 0:
    case 1:
    case 4:
    case 5: return uint16_t((reload - e) & 0xFFFF);
    case 3: return uint16_t((reload - ((2 * e) % reload)) & 0xFFFE);
    default: return uint16_t(reload - (e % reload));
    }
}

bool PitChannel::out(uint64_t now) const {
    if (!counting) return mode != 0;
    uint64_t e = gate ? pit_clocks(now - load_ns) : 0;
    switch (mode) {
    case 0: return e >= reload;
    case 3: return (e % reload) < (reload + 1) / 2;
    default: return (e % reload) != reload - 1;
    }
}

uint64_t PitChannel::next_edge(uint64_t) const {
    if (!counting || !gate) return NO_EVENT;
    if (mode == 0) return fired_events ? NO_EVENT : load_ns + pit_clocks_to_ns(reload);
    return load_ns + pit_clocks_to_ns((fired_events + 1) * reload);
}

Pit::Pit() {
    // As the BIOS leaves it: channel 0 in mode 3 over 65536 (18.2 Hz), started at power-on.
    ch[0].mode = 3;
    ch[0].counting = true;
    ch[2].mode = 3;
}

void Pit::write(uint16_t port, uint8_t v, uint64_t now) {
    if (port == 0x43) {
        int sc = v >> 6;
        if (sc == 3) return; // read-back: not modelled
        PitChannel& c = ch[sc];
        int rw = (v >> 4) & 3;
        if (rw == 0) {
            if (!c.latched) {
                c.latched = true;
                c.latch = c.value(now);
                c.read_high_next = false;
            }
            return;
        }
        int mode = (v >> 1) & 7;
        if (mode > 5) mode -= 4;
        c.mode = mode;
        c.access = rw;
        c.counting = false;
        c.write_high_next = false;
        c.read_high_next = false;
        c.latched = false;
        c.fired_events = 0;
        return;
    }
    if (port == 0x61) {
        PitChannel& c = ch[2];
        bool gate = v & 1;
        if (gate != c.gate) {
            if (!gate) {
                c.frozen = c.value(now);
                c.gate = false;
            } else {
                c.gate = true;
                if (c.mode == 0 || c.mode == 4) {
                    // Counting resumes from where it stopped.
                    uint64_t done = (c.reload - c.frozen) & 0xFFFF;
                    c.load_ns = now - std::min(now, pit_clocks_to_ns(done));
                } else {
                    c.load_ns = now; // a rising gate reloads the count
                    c.fired_events = 0;
                }
            }
        }
        port61 = v & 0x0F;
        return;
    }
    PitChannel& c = ch[port - 0x40];
    auto load = [&](uint32_t n) {
        c.reload = n ? n : 65536;
        c.load_ns = now;
        c.counting = true;
        c.fired_events = 0;
    };
    switch (c.access) {
    case 1: load(v); break;
    case 2: load(uint32_t(v) << 8); break;
    default:
        if (!c.write_high_next) {
            c.pending_low = v;
            c.write_high_next = true;
            if (c.mode == 0) c.counting = false; // the low byte stops a mode 0 count
        } else {
            c.write_high_next = false;
            load(c.pending_low | (uint32_t(v) << 8));
        }
    }
}

uint8_t Pit::read(uint16_t port, uint64_t now) {
    if (port == 0x61) {
        uint8_t v = port61;
        if (ch[2].out(now)) v |= 0x20;
        if ((now / 15085) & 1) v |= 0x10; // memory refresh toggle
        return v;
    }
    if (port == 0x43) return 0xFF;
    PitChannel& c = ch[port - 0x40];
    uint16_t val = c.latched ? c.latch : c.value(now);
    uint8_t b;
    switch (c.access) {
    case 1:
        b = uint8_t(val);
        c.latched = false;
        break;
    case 2:
        b = uint8_t(val >> 8);
        c.latched = false;
        break;
    default:
        if (!c.read_high_next) {
            b = uint8_t(val);
            c.read_high_next = true;
        } else {
            b = uint8_t(val >> 8);
            c.read_high_next = false;
            c.latched = false;
        }
    }
    return b;
}

uint64_t Pit::update(uint64_t now, Pic& pic) {
    PitChannel& c = ch[0];
    if (c.counting && c.gate) {
        if (c.mode == 0) {
            if (!c.fired_events && pit_clocks(now - c.load_ns) >= c.reload) {
                c.fired_events = 1;
                pic.raise(0);
            }
        } else {
            uint64_t periods = pit_clocks(now - c.load_ns) / c.reload;
            if (periods > c.fired_events) {
                c.fired_events = periods; // edges while IRR was already set are lost
                pic.raise(0);
            }
        }
    }
    return c.next_edge(now);
}

// ---- VGA ----------------------------------------------------------------------------------------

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
    int e = 32;
    for (int b = 0; b < 3; b++) {
        for (int s = 0; s < 3; s++) {
            int hi = top[b], lo = hi * s * 9 / 20;
            for (int h = 0; h < 24; h++, e++) {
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
        write_comp = 0;
        break;
    case 0x3C7:
        read_index = v;
        read_comp = 0;
        break;
    case 0x3C9:
        dac[write_index * 3 + write_comp] = v & 63;
        if (++write_comp == 3) {
            write_comp = 0;
            write_index = (write_index + 1) & 255;
        }
        break;
    default: break; // sequencer, CRTC and the rest: accepted, not modelled
    }
}

uint64_t Vga::next_status_change(uint64_t now) const {
    const uint64_t in_frame = now % period_ns, in_line = now % VGA_LINE_NS;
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

// ---- Keyboard -----------------------------------------------------------------------------------

void Keyboard::push(uint8_t code, Pic& pic) {
    queue.push_back(code);
    if (!full) {
        data = queue.front();
        queue.pop_front();
        full = true;
        pic.raise(1);
    }
}

void Keyboard::update(uint64_t now, Pic& pic) {
    while (!timed.empty() && timed.front().at <= now) {
        uint8_t code = timed.front().code;
        timed.erase(timed.begin());
        push(code, pic);
    }
}

uint64_t Keyboard::next_event() const {
    return timed.empty() ? NO_EVENT : timed.front().at;
}

uint8_t Keyboard::read(uint16_t port, Pic& pic) {
    if (port == 0x64) return uint8_t((full ? 0x01 : 0) | 0x14);
    uint8_t v = data;
    full = false;
    if (!queue.empty()) {
        data = queue.front();
        queue.pop_front();
        full = true;
        pic.raise(1);
    }
    return v;
}

// ---- DMA ----------------------------------------------------------------------------------------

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

void Dma::write(uint16_t port, uint8_t v) {
    int page_ch = dma_page_channel(port);
    if (page_ch >= 0) {
        ch[page_ch].page = v;
        return;
    }
    int ctl, reg;
    if (port <= 0x0F) {
        ctl = 0;
        reg = port;
    } else if (port >= 0xC0 && port <= 0xDF && !(port & 1)) {
        ctl = 1;
        reg = (port - 0xC0) / 2;
    } else {
        return;
    }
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
        flipflop[ctl] = !flipflop[ctl];
        return;
    }
    switch (reg) {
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
    if (port <= 0x0F) {
        ctl = 0;
        reg = port;
    } else if (port >= 0xC0 && port <= 0xDF && !(port & 1)) {
        ctl = 1;
        reg = (port - 0xC0) / 2;
    } else {
        return 0xFF;
    }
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
        uint32_t phys = (uint32_t(c.page & 0xFE) << 16) | (uint32_t(c.cur_addr) << 1);
        *unit = uint16_t(memory[phys & 0xFFFFF] | (memory[(phys + 1) & 0xFFFFF] << 8));
    } else {
        uint32_t phys = (uint32_t(c.page) << 16) | c.cur_addr;
        *unit = memory[phys & 0xFFFFF];
    }
    c.cur_addr = uint16_t((c.mode & 0x20) ? c.cur_addr - 1 : c.cur_addr + 1);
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

// ---- Sound Blaster 16 ---------------------------------------------------------------------------

void Sb16::mixer_reset() {
    std::memset(mixer, 0, sizeof mixer);
    mixer[0x22] = 0xCC; // master
    mixer[0x04] = 0xCC; // voice
    mixer[0x26] = 0xCC; // FM
}

void Sb16::reset_dsp() {
    out.clear();
    out.push_back(0xAA);
    running = paused = false;
    args_needed = args_have = 0;
    irq8_pending = irq16_pending = false;
}

static int dsp_arg_count(uint8_t cmd) {
    if ((cmd & 0xF0) == 0xB0 || (cmd & 0xF0) == 0xC0) return 3;
    switch (cmd) {
    case 0x10:
    case 0x40:
    case 0xE0:
    case 0xE4: return 1;
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x41:
    case 0x42:
    case 0x48:
    case 0x80: return 2;
    default: return 0;
    }
}

void Sb16::write(uint16_t port, uint8_t v, uint64_t now) {
    switch (port - base) {
    case 0x4: mixer_index = v; return;
    case 0x5:
        if (mixer_index == 0)
            mixer_reset();
        else
            mixer[mixer_index] = v;
        return;
    case 0x6:
        if (v & 1) {
            resetting = true;
        } else if (resetting) {
            resetting = false;
            reset_dsp();
        }
        return;
    case 0xC: break;
    default: return;
    }
    if (args_needed) {
        args[args_have++] = v;
        if (args_have < args_needed) return;
        args_needed = 0;
    } else {
        cmd = v;
        args_have = 0;
        args_needed = dsp_arg_count(v);
        if (args_needed) return;
    }
    // Execute cmd with its arguments.
    if ((cmd & 0xF0) == 0xB0 || (cmd & 0xF0) == 0xC0) {
        if (cmd & 0x08) return; // input: not modelled
        is16 = (cmd & 0xF0) == 0xB0;
        autoinit = cmd & 0x04;
        signed_data = args[0] & 0x10;
        block_len = uint32_t(args[1] | (args[2] << 8)) + 1;
        block_left = block_len;
        running = true;
        paused = false;
        restart_sink(now);
        return;
    }
    switch (cmd) {
    case 0xE1:
        out.push_back(version_major);
        out.push_back(version_minor);
        break;
    case 0x41:
    case 0x42: rate = unsigned(args[0] << 8 | args[1]); break;
    case 0x40: rate = 1000000u / unsigned(256 - args[0]); break;
    case 0xD0:
    case 0xD5: paused = true; break;
    case 0xD4:
    case 0xD6:
        if (paused) {
            paused = false;
            restart_sink(now);
        }
        break;
    case 0xD9:
    case 0xDA: autoinit = false; break;
    case 0xD8: out.push_back(0xFF); break;
    case 0xE0: out.push_back(uint8_t(~args[0])); break;
    case 0xE4: test_reg = args[0]; break;
    case 0xE8: out.push_back(test_reg); break;
    default: break;
    }
}

uint8_t Sb16::read(uint16_t port, Pic&) {
    switch (port - base) {
    case 0x4: return mixer_index;
    case 0x5:
        switch (mixer_index) {
        case 0x80: return irq == 5 ? 0x02 : irq == 7 ? 0x04 : irq == 10 ? 0x08 : 0x01;
        case 0x81: return uint8_t((1 << dma8) | (1 << dma16));
        case 0x82: return uint8_t((irq8_pending ? 1 : 0) | (irq16_pending ? 2 : 0));
        default: return mixer[mixer_index];
        }
    case 0xA:
        if (!out.empty()) {
            last_read = out.front();
            out.pop_front();
        }
        return last_read;
    case 0xC: return 0x7F; // ready for a command
    case 0xE: irq8_pending = false; return uint8_t(out.empty() ? 0x7F : 0xFF);
    case 0xF: irq16_pending = false; return 0xFF;
    default: return 0xFF;
    }
}

void Sb16::play(uint32_t n, int16_t* dst, Dma& dma, Pic& pic, const uint8_t* memory) {
    for (uint32_t i = 0; i < n; i++) {
        int16_t s = 0;
        uint16_t unit;
        if (running && !paused && dma.transfer(is16 ? dma16 : dma8, &unit, memory)) {
            if (is16)
                s = signed_data ? int16_t(unit) : int16_t(unit - 32768);
            else
                s = int16_t(((signed_data ? int(int8_t(unit)) : int(unit & 0xFF) - 128)) * 256);
            frames_played++;
            if (--block_left == 0) {
                bool& pending = is16 ? irq16_pending : irq8_pending;
                if (!pending) pic.raise(irq); // the line stays up until acknowledged
                pending = true;
                if (autoinit)
                    block_left = block_len;
                else
                    running = false;
            }
        }
        last_frame = s;
        if (dst) dst[i] = s;
    }
}

uint32_t Sb16::frames_due(uint64_t now) const {
    if (!running || paused || now < sink_start_ns) return 0;
    unsigned r = rate ? rate : 22050;
    uint64_t due = mul_div(now - sink_start_ns, r, NS_PER_S);
    return due > sink_done ? uint32_t(std::min<uint64_t>(due - sink_done, 1u << 20)) : 0;
}

uint64_t Sb16::next_block_time() const {
    if (!running || paused) return NO_EVENT;
    unsigned r = rate ? rate : 22050;
    uint64_t frame = sink_done + block_left;
    return sink_start_ns + mul_div_up(frame, NS_PER_S, r);
}

void Sb16::restart_sink(uint64_t now) {
    sink_start_ns = now;
    sink_done = 0;
}
