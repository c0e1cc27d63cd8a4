// blaster.cpp -- Sound Blaster 16 driver: DSP, mixer, 8237 DMA, IRQ hook and the polled ring.
//
// The card plays an auto-initialised DMA ring of 8192 frames; its interrupt counts finished blocks
// and silences the block just finished. sound_update, called from the main flow, reads the DMA
// position, silences what has been played and mixes enough frames to stay TARGET_LEAD ahead of the
// play position.
#include "sound/blaster.h"

#include "platform/pc.h"
#include "sound/module.h"
#include "sound/sound.h"
#include "sound/voices.h"

#include <cctype>

SbConfig sb_config;
uint8_t dsp_major = 0, dsp_minor = 0;
OutputRing output_ring;
bool sound_running = false;
bool capture_mode = false;
bool virtual_device = false;

namespace {

std::atomic<uint8_t (*)(uint16_t)> io_in{pc_inb};
std::atomic<void (*)(uint16_t, uint8_t)> io_out{pc_outb};

uint8_t inb(int port) {
    return io_in.load(std::memory_order_relaxed)(uint16_t(port));
}
void outb(int port, int value) {
    io_out.load(std::memory_order_relaxed)(uint16_t(port), uint8_t(value));
}

// 8237 ports by channel (16-bit channels 4..7 in the second controller).
const uint8_t dma_address_port[8] = {0x00, 0x02, 0x04, 0x06, 0xC0, 0xC4, 0xC8, 0xCC};
const uint8_t dma_count_port[8] = {0x01, 0x03, 0x05, 0x07, 0xC2, 0xC6, 0xCA, 0xCE};
const uint8_t dma_page_port[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

struct DmaController {
    int mask, mode, flip_flop;
};
constexpr DmaController DMA8 = {0x0A, 0x0B, 0x0C};
constexpr DmaController DMA16 = {0xD4, 0xD6, 0xD8};

// What the interrupt handler needs, set before the vector is hooked.
std::atomic<int> irq_port{0};
std::atomic<bool> irq_slave{false};

// The IRQ hook.
PcIsr old_vector = nullptr;
bool irq_installed = false;
int hooked_irq = -1;

int16_t scratch[MIX_PIECE];

int irq_vector(int irq) {
    return irq < 8 ? 8 + irq : 0x68 + irq;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads up to max_digits digits in base at s; returns how many were taken.
int read_number(const char*& s, int base, int max_digits, int* value) {
    int n = 0, v = 0;
    while (n < max_digits) {
        int d = hex_value(*s);
        if (d < 0 || d >= base) break;
        v = v * base + d;
        s++;
        n++;
    }
    if (n) *value = v;
    return n;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Stores count mixed frames at ring frame first (no wrap), converted to the ring's width.
void ring_store(uint32_t first, const int16_t* samples, uint32_t count) {
    uint8_t bytes[MIX_PIECE * 2];
    OutputRing& r = output_ring;
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        for (uint32_t i = 0; i < k; i++) {
            int32_t s = samples[done + i];
            if (r.bits == 16) {
                bytes[2 * i] = uint8_t(s & 0xFF);
                bytes[2 * i + 1] = uint8_t((s >> 8) & 0xFF);
            } else {
                bytes[i] = uint8_t((s + 32768) >> 8);
            }
        }
        pc_mem_write(r.ring + (first + done) * r.frame_bytes, bytes, k * r.frame_bytes);
        done += k;
    }
}

} // namespace

void sb_set_port_io(SbPortIo io) {
    io_in.store(io.in ? io.in : pc_inb);
    io_out.store(io.out ? io.out : pc_outb);
}

// ---- BLASTER --------------------------------------------------------------------------------

int blaster_parse() {
    sb_config = SbConfig{};
    const char* s = pc_getenv("BLASTER");
    if (!s || !*s) return 1;
    bool have_a = false, have_i = false, have_d = false;
    while (*s) {
        if (is_blank(*s)) {
            s++;
            continue;
        }
        char c = char(std::toupper(static_cast<unsigned char>(*s)));
        if (c == 'A' || c == 'I' || c == 'D' || c == 'H') {
            s++;
            int value = 0;
            int n = read_number(s, c == 'A' ? 16 : 10, c == 'A' ? 4 : 3, &value);
            // A later item overwrites an earlier one; an item without digits clears it.
            if (c == 'A') {
                have_a = n > 0;
                sb_config.port = n ? value : 0;
            } else if (c == 'I') {
                have_i = n > 0;
                sb_config.irq = n ? value : -1;
            } else if (c == 'D') {
                have_d = n > 0;
                sb_config.dma8 = n ? value : -1;
            } else {
                sb_config.dma16 = n ? value : -1;
            }
        } else {
            while (*s && !is_blank(*s)) s++; // T6, P330, M220 and the like
        }
    }
    if (!have_a || !have_i || !have_d) return 1;
    if (sb_config.irq < 0 || sb_config.irq > 15 || sb_config.dma8 < 0 || sb_config.dma8 > 3)
        return 1;
    if (sb_config.dma16 < 5 || sb_config.dma16 > 7) sb_config.dma16 = -1;
    sb_config.irq_on_slave = sb_config.irq >= 8;
    return 0;
}

// ---- DSP ------------------------------------------------------------------------------------

void dsp_write(uint8_t value) {
    for (int i = 0; i < 65535 && (inb(sb_config.port + 0xC) & 0x80); i++) {
    }
    outb(sb_config.port + 0xC, value); // written even when the DSP stayed busy
}

bool dsp_wait_data() {
    for (int i = 0; i < 65535 && !(inb(sb_config.port + 0xE) & 0x80); i++) {
    }
    return (inb(sb_config.port + 0xE) & 0x80) != 0;
}

uint8_t dsp_read() {
    return inb(sb_config.port + 0xA);
}

int dsp_reset() {
    dsp_major = dsp_minor = 0;
    outb(sb_config.port + 6, 1);
    for (int i = 0; i < 32; i++) inb(sb_config.port + 6);
    outb(sb_config.port + 6, 0);
    if (!dsp_wait_data() || dsp_read() != 0xAA) return 2;
    dsp_write(0xE1);
    dsp_major = dsp_wait_data() ? dsp_read() : 0;
    dsp_minor = dsp_wait_data() ? dsp_read() : 0;
    return 0;
}

void dsp_set_rate(uint32_t rate) {
    dsp_write(0x41);
    dsp_write(uint8_t(rate >> 8));
    dsp_write(uint8_t(rate));
}

void sb_mixer_full_volume() {
    outb(sb_config.port + 4, 0x22); // master
    outb(sb_config.port + 5, 0xFF);
    outb(sb_config.port + 4, 0x04); // voice
    outb(sb_config.port + 5, 0xFF);
}

// ---- Conventional memory --------------------------------------------------------------------

uint32_t low_buffer_alloc(uint32_t bytes, uint32_t* ring, uint32_t* block) {
    if (bytes == 0 || bytes > 32768) return 0;
    uint16_t segment = 0, selector = 0;
    if (!pc_dpmi_alloc_dos(uint16_t((2 * bytes + 15) / 16), &segment, &selector)) return 0;
    output_ring.low_block = selector;
    uint32_t base = uint32_t(segment) * 16;
    // ISA DMA cannot cross a 64 KB page: when the first half does, the second half cannot.
    uint32_t addr = base / 65536 == (base + bytes - 1) / 65536 ? base : base + bytes;
    if (ring) *ring = addr;
    if (block) *block = base;
    return addr;
}

void low_buffer_free() {
    if (output_ring.low_block) pc_dpmi_free_dos(output_ring.low_block);
    output_ring.low_block = 0;
}

// ---- IRQ ------------------------------------------------------------------------------------

void sb_irq_install(void (*handler)()) {
    int irq = sb_config.irq;
    irq_port.store(sb_config.port);
    irq_slave.store(irq >= 8);
    pc_cli();
    old_vector = pc_get_vector(irq_vector(irq));
    pc_set_vector(irq_vector(irq), handler);
    if (irq >= 8) {
        outb(0xA1, inb(0xA1) & ~(1 << (irq - 8)));
        outb(0x21, inb(0x21) & ~(1 << 2)); // cascade
    } else {
        outb(0x21, inb(0x21) & ~(1 << irq));
    }
    pc_sti();
    hooked_irq = irq;
    irq_installed = true;
}

void sb_irq_remove() {
    if (!irq_installed) return;
    int irq = hooked_irq;
    pc_cli();
    if (irq >= 8)
        outb(0xA1, inb(0xA1) | (1 << (irq - 8))); // the cascade stays open
    else
        outb(0x21, inb(0x21) | (1 << irq));
    pc_set_vector(irq_vector(irq), old_vector);
    pc_sti();
    irq_installed = false;
}

void sb_irq_ack() {
    int port = irq_port.load(std::memory_order_relaxed);
    inb(port + (output_ring.dma_16bit.load(std::memory_order_relaxed) ? 0xF : 0xE));
    if (irq_slave.load(std::memory_order_relaxed)) outb(0xA0, 0x20);
    outb(0x20, 0x20);
}

// The block the card has just finished holds nothing but played frames: it becomes silence here,
// so that a main flow stalled for any length of time never hears the last frames it mixed come
// round again (it only silences what it sees played when it reads the position). The writing is
// at most half the ring ahead of the play position, so it never reaches back into that block.
static void ring_silence_finished_block() {
    const OutputRing& r = output_ring;
    const uint32_t pos = sb_dma_position();
    if (r.dma_length.load() == 0 || r.frame_bytes == 0 || pos >= r.ring_bytes) return;
    const uint32_t play = (pos / r.frame_bytes) & RING_MASK;
    const uint32_t playing_block = play / BLOCK_FRAMES * BLOCK_FRAMES;
    ring_silence((playing_block - BLOCK_FRAMES) & RING_MASK, BLOCK_FRAMES);
}

void sb_irq_handler() {
    ring_silence_finished_block();
    sb_irq_ack();
    output_ring.blocks_played.fetch_add(1, std::memory_order_release);
}

// ---- DMA ------------------------------------------------------------------------------------

void sb_dma_start(uint32_t phys, uint32_t ring_bytes, uint32_t block_bytes, bool is16) {
    output_ring.dma_length.store(ring_bytes);
    output_ring.dma_16bit.store(is16);
    const DmaController& c = is16 ? DMA16 : DMA8;
    int ch = is16 ? sb_config.dma16 - 4 : sb_config.dma8;
    int index = is16 ? ch + 4 : ch;
    uint32_t address = is16 ? phys / 2 : phys;
    uint32_t count = is16 ? ring_bytes / 2 - 1 : ring_bytes - 1;
    uint32_t block = is16 ? block_bytes / 2 - 1 : block_bytes - 1;
    outb(c.mask, ch | 4);
    outb(c.flip_flop, 0);
    outb(c.mode, ch | 0x58); // single, auto-initialise, read from memory
    outb(dma_address_port[index], address & 0xFF);
    outb(dma_address_port[index], (address >> 8) & 0xFF);
    outb(dma_page_port[index], (phys >> 16) & 0xFF);
    outb(dma_count_port[index], count & 0xFF);
    outb(dma_count_port[index], (count >> 8) & 0xFF);
    outb(c.mask, ch);
    if (is16) {
        dsp_write(0xB6); // 16-bit output, auto-initialise, FIFO on
        dsp_write(0x10); // signed mono
    } else {
        dsp_write(0xC6); // 8-bit output, auto-initialise, FIFO on
        dsp_write(0x00); // unsigned mono
    }
    dsp_write(uint8_t(block & 0xFF));
    dsp_write(uint8_t((block >> 8) & 0xFF));
}

uint16_t sb_dma_count() {
    bool is16 = output_ring.dma_16bit.load();
    int index = is16 ? sb_config.dma16 : sb_config.dma8;
    if (index < 0) return 0xFFFF;
    pc_cli();
    outb(is16 ? DMA16.flip_flop : DMA8.flip_flop, 0);
    uint8_t lo = inb(dma_count_port[index]);
    uint8_t hi = inb(dma_count_port[index]);
    pc_sti();
    return uint16_t(lo | (hi << 8));
}

uint32_t sb_dma_position() {
    uint32_t length = output_ring.dma_length.load();
    if (length == 0) return 0;
    bool is16 = output_ring.dma_16bit.load();
    uint32_t units = is16 ? length / 2 : length;
    int count = sb_dma_count();
    // The count may be caught while it changes: read again until two readings agree closely.
    for (int i = 0; i < 4; i++) {
        int again = sb_dma_count();
        int diff = again - count;
        count = again;
        if (diff > -16 && diff < 16) break;
    }
    if (uint32_t(count) >= units) return length;
    return (units - 1 - uint32_t(count)) * (is16 ? 2 : 1);
}

void sb_dma_stop() {
    bool is16 = output_ring.dma_16bit.load();
    dsp_write(is16 ? 0xD5 : 0xD0); // pause the output
    dsp_reset();
    int ch = is16 ? sb_config.dma16 - 4 : sb_config.dma8;
    if (ch >= 0) outb(is16 ? DMA16.mask : DMA8.mask, ch | 4);
    output_ring.dma_length.store(0);
    output_ring.dma_16bit.store(false);
}

// ---- The ring -------------------------------------------------------------------------------

void ring_silence(uint32_t first, uint32_t count) {
    OutputRing& r = output_ring;
    first &= RING_MASK;
    while (count > 0) {
        uint32_t k = RING_FRAMES - first < count ? RING_FRAMES - first : count;
        pc_mem_fill(r.ring + first * r.frame_bytes, r.silence, k * r.frame_bytes);
        count -= k;
        first = (first + k) & RING_MASK;
    }
}

void ring_render(uint32_t first, uint32_t count) {
    first &= RING_MASK;
    while (count > 0) {
        uint32_t k = count;
        if (k > RING_FRAMES - first) k = RING_FRAMES - first;
        if (k > MIX_PIECE) k = MIX_PIECE;
        mix_music(scratch, k);
        mix_voices(scratch, k);
        ring_store(first, scratch, k);
        count -= k;
        first = (first + k) & RING_MASK;
    }
}

int ring_sync() {
    OutputRing& r = output_ring;
    uint32_t pos = sb_dma_position();
    if (pos >= r.ring_bytes) return 0;
    uint32_t play = (pos / r.frame_bytes) & RING_MASK;
    uint32_t played = r.blocks_played.load(std::memory_order_acquire);
    uint32_t n = played - r.blocks_seen;
    r.blocks_seen = played;
    if (!r.synced) {
        r.synced = true;
        r.write_cursor = play;
    } else {
        uint32_t advanced = (play - r.read_cursor) & RING_MASK;
        uint32_t ahead = (r.write_cursor - r.read_cursor) & RING_MASK;
        if (n >= 4 || advanced > ahead) {
            // Underrun: the position may have wrapped unseen, or overtook the writing.
            ring_silence(0, RING_FRAMES);
            r.write_cursor = play;
            r.underruns++;
        } else {
            ring_silence(r.read_cursor, advanced); // played frames become silence
        }
    }
    r.read_cursor = play;
    return 1;
}

void ring_push(const int16_t* samples, uint32_t count) {
    OutputRing& r = output_ring;
    if (!ring_sync()) return;
    if (((r.write_cursor - r.read_cursor) & RING_MASK) + count >= RING_FRAMES / 2) return;
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done;
        if (k > RING_FRAMES - r.write_cursor) k = RING_FRAMES - r.write_cursor;
        ring_store(r.write_cursor, samples + done, k);
        done += k;
        r.write_cursor = (r.write_cursor + k) & RING_MASK;
    }
}

// ---- What the show calls --------------------------------------------------------------------

static bool unheard = false; // sound_set_unheard

int sound_start() {
    OutputRing& r = output_ring;
    sound_running = false;
    r.synced = false;
    if (blaster_parse() != 0) return 1;
    if (dsp_reset() != 0) return 1;
    if (dsp_major < 4) return 5; // only Sound Blaster 16 class DSPs are driven
    sb_mixer_full_volume();
    r.bits = sb_config.dma16 >= 5 && sb_config.dma16 <= 7 ? 16 : 8;
    r.frame_bytes = r.bits / 8;
    r.ring_bytes = r.frame_bytes * RING_FRAMES;
    r.silence = r.bits == 16 ? 0 : 0x80;
    if (!low_buffer_alloc(r.ring_bytes, &r.ring, nullptr)) {
        r.low_block = 0;
        r.ring = 0;
        return 2;
    }
    pc_mem_fill(r.ring, r.silence, r.ring_bytes);
    dsp_set_rate(SOUND_RATE);
    module_set_rate(SOUND_RATE);
    samples_set_rate(SOUND_RATE);
    module_set_load_hook(sound_update);
    samples_set_load_hook(sound_update);
    r.blocks_played.store(0);
    r.blocks_seen = 0;
    r.underruns = 0;
    sb_irq_install(sb_irq_handler);
    r.read_cursor = r.write_cursor = 0;
    sb_dma_start(r.ring, r.ring_bytes, r.ring_bytes / 4, r.bits == 16);
    sound_running = true;
    return 0;
}

int sound_start_capture() {
    int result = sound_start();
    if (result != 0) {
        // No card: the mixer still runs for the recorder, nothing goes to hardware.
        module_set_rate(SOUND_RATE);
        samples_set_rate(SOUND_RATE);
        module_set_load_hook(nullptr);
        samples_set_load_hook(nullptr);
        output_ring.bits = 16;
        virtual_device = true;
        sound_running = true;
    }
    capture_mode = true;
    return result;
}

void sound_stop() {
    if (!sound_running) return;
    if (virtual_device) {
        module_unload();
        samples_free_all();
        virtual_device = false;
        capture_mode = false;
    } else {
        capture_mode = false;
        sb_dma_stop();
        sb_irq_remove();
        module_set_load_hook(nullptr);
        samples_set_load_hook(nullptr);
        module_unload();
        samples_free_all();
        low_buffer_free();
        output_ring.ring = 0;
        output_ring.low_block = 0;
    }
    sound_running = false;
}

void sound_update() {
    OutputRing& r = output_ring;
    if (!sound_running || r.busy || capture_mode || unheard) return;
    r.busy = true;
    if (ring_sync()) {
        uint32_t ahead = (r.write_cursor - r.read_cursor) & RING_MASK;
        if (ahead + 64 <= TARGET_LEAD) {
            uint32_t n = TARGET_LEAD - ahead;
            ring_render(r.write_cursor, n);
            r.write_cursor = (r.write_cursor + n) & RING_MASK;
        }
    }
    r.busy = false;
}

int sound_capture_live() {
    return sound_running && capture_mode && !virtual_device ? 1 : 0;
}

uint32_t sound_queued_frames() {
    if (!sound_capture_live()) return 0;
    if (!ring_sync()) return 0;
    return (output_ring.write_cursor - output_ring.read_cursor) & RING_MASK;
}

// The recorder's pull: the same mix as ring_render, handed to the recorder, and heard through the
// card when one plays.
void sound_capture_pull(int16_t* buffer, uint32_t count) {
    if (!sound_running || !capture_mode) {
        for (uint32_t i = 0; i < count; i++) buffer[i] = 0;
        return;
    }
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        mix_music(buffer + done, k);
        mix_voices(buffer + done, k);
        done += k;
    }
    if (!virtual_device) ring_push(buffer, count);
}

void sound_set_unheard(int on) {
    unheard = on != 0;
}

void sound_drop(uint32_t count) {
    if (!sound_running) return;
    int16_t piece[MIX_PIECE];
    for (uint32_t done = 0; done < count;) {
        uint32_t k = count - done < MIX_PIECE ? count - done : MIX_PIECE;
        mix_music(piece, k);
        mix_voices(piece, k);
        done += k;
    }
}
