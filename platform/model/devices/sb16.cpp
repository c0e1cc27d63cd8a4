// sb16.cpp -- the Sound Blaster 16 model.
#include "platform/model/devices/sb16.h"

#include <algorithm>
#include <cstring>

// Turns DSP commands into playback state and DMA data into 16-bit samples. write() collects a
// command and its arguments before acting on it; play() then takes one DMA unit per sample, counts
// down the block and raises the interrupt, which a read of base+0xE or base+0xF acknowledges.
// Timing rests on sink_start_ns and sink_done. play() does not advance sink_done, so its caller
// must, or the same frames come due again.
void Sb16::mixer_reset() {
    std::memset(mixer, 0, sizeof mixer);
    mixer[0x22] = 0xCC; // master
    mixer[0x04] = 0xCC; // voice
    mixer[0x26] = 0xCC; // FM
}

void Sb16::reset_dsp() {
    out.clear();
    // The byte software waits for after a reset to know that a DSP is there.
    out.push_back(0xAA);
    running = paused = false;
    args_needed = args_have = 0;
    irq8_pending = irq16_pending = false;
}

// Commands with no effect here, such as 0x14, still need their count, or their arguments would be
// taken for new commands.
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
        // A reset takes a 1 and then a 0; a 0 on its own does nothing.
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
        // The largest count is 3, which fits in args.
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
        // The length arrives low byte first and one less than meant: 0xFF, 0x07 gives 2048
        // transfers, bytes or words depending on is16.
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
    // High byte first, unlike the block length: 0x56, 0x22 is 22050 Hz.
    case 0x42: rate = unsigned(args[0] << 8 | args[1]); break;
    // A time constant: 211 gives 1000000 / 45 = 22222 Hz. The divisor is at least 1, as the
    // argument is at most 255.
    case 0x40: rate = 1000000u / unsigned(256 - args[0]); break;
    case 0xD0:
    case 0xD5: paused = true; break;
    case 0xD4:
    case 0xD6:
        // Restarting the clock keeps the paused time from coming due as frames.
        if (paused) {
            paused = false;
            restart_sink(now);
        }
        break;
    case 0xD9:
    // The current block still plays to its end, where play() stops.
    case 0xDA: autoinit = false; break;
    case 0xD8: out.push_back(0xFF); break;
    case 0xE0: out.push_back(uint8_t(~args[0])); break;
    case 0xE4: test_reg = args[0]; break;
    case 0xE8: out.push_back(test_reg); break;
    default: break;
    }
}

uint8_t Sb16::read(uint16_t port) {
    switch (port - base) {
    case 0x4: return mixer_index;
    case 0x5:
        switch (mixer_index) {
        case 0x80: return irq == 5 ? 0x02 : irq == 7 ? 0x04 : irq == 10 ? 0x08 : 0x01;
        // One bit per channel: DMA 1 and 5 give 0x22.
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
    // Bit 7 tells whether a byte waits at base+0xA.
    case 0xE: irq8_pending = false; return uint8_t(out.empty() ? 0x7F : 0xFF);
    case 0xF: irq16_pending = false; return 0xFF;
    default: return 0xFF;
    }
}

void Sb16::play(uint32_t n, int16_t* dst, const DeviceBus& bus) {
    for (uint32_t i = 0; i < n; i++) {
        int16_t s = 0;
        uint16_t unit;
        // The DMA read comes last, so no data is used up while stopped or paused. If it fails, the
        // sample is silence and the block count stands still.
        if (running && !paused && bus.dma_read(is16 ? dma16 : dma8, &unit)) {
            // Unsigned samples are centred on zero and 8-bit ones scaled by 256: an unsigned 0xFF
            // becomes 127 * 256 = 32512.
            if (is16)
                s = signed_data ? int16_t(unit) : int16_t(unit - 32768);
            else
                s = int16_t(((signed_data ? int(int8_t(unit)) : int(unit & 0xFF) - 128)) * 256);
            frames_played++;
            if (--block_left == 0) {
                bool& pending = is16 ? irq16_pending : irq8_pending;
                if (!pending) bus.raise_irq(irq); // the line stays up until acknowledged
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
    // Caps one call at 1048576 frames; the remainder stays due for later calls.
    return due > sink_done ? uint32_t(std::min<uint64_t>(due - sink_done, 1u << 20)) : 0;
}

uint64_t Sb16::next_block_time() const {
    if (!running || paused) return NO_EVENT;
    unsigned r = rate ? rate : 22050;
    // The frame that ends the block, counted from the sink's start: 2048 frames at 22050 Hz end
    // about 92.9 ms after it.
    uint64_t frame = sink_done + block_left;
    return sink_start_ns + mul_div_up(frame, NS_PER_S, r);
}

void Sb16::restart_sink(uint64_t now) {
    sink_start_ns = now;
    sink_done = 0;
}
