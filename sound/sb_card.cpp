// sb_card.cpp -- the Sound Blaster 16 card: DSP, mixer, the ring's conventional memory, the IRQ
// hook and the 8237 DMA transfer.
#include "sound/blaster.h"

#include "platform/pc.h"

uint8_t dsp_major = 0, dsp_minor = 0;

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

int irq_vector(int irq) {
    return irq < 8 ? 8 + irq : 0x68 + irq;
}

} // namespace

void sb_set_port_io(SbPortIo io) {
    io_in.store(io.in ? io.in : pc_inb);
    io_out.store(io.out ? io.out : pc_outb);
}

// ---- DSP ------------------------------------------------------------------------------------

static void dsp_write(uint8_t value) {
    for (int i = 0; i < 65535 && (inb(sb_config.port + 0xC) & 0x80); i++) {
    }
    outb(sb_config.port + 0xC, value); // written even when the DSP stayed busy
}

static bool dsp_wait_data() {
    for (int i = 0; i < 65535 && !(inb(sb_config.port + 0xE) & 0x80); i++) {
    }
    return (inb(sb_config.port + 0xE) & 0x80) != 0;
}

static uint8_t dsp_read() {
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
    hooked_irq = irq;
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

// IRQ 7 and 15 are also what an 8259A signals when a request goes away before the processor
// takes it: the card's own interrupt is the one the controller has put in service (OCW3 0x0B
// selects the in-service register for the next read of the command port). A spurious IRQ 15
// still came through the master's cascade line, which is in service and is ended. An interrupt
// the platform has ended already (pc_irq_already_ended) was in service when it came.
bool sb_irq_spurious() {
    const int irq = hooked_irq;
    if ((irq != 7 && irq != 15) || pc_irq_already_ended()) return false;
    const int cmd = irq == 7 ? 0x20 : 0xA0;
    outb(cmd, 0x0B);
    const bool in_service = (inb(cmd) & 0x80) != 0;
    outb(cmd, 0x0A); // back to the request register, as the controller starts
    if (in_service) return false;
    if (irq == 15) outb(0x20, 0x20);
    output_ring.spurious_irqs.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void sb_irq_ack() {
    int port = irq_port.load(std::memory_order_relaxed);
    inb(port + (output_ring.dma_16bit.load(std::memory_order_relaxed) ? 0xF : 0xE));
    if (pc_irq_already_ended()) return;
    if (irq_slave.load(std::memory_order_relaxed)) outb(0xA0, 0x20);
    outb(0x20, 0x20);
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

static uint16_t sb_dma_count() {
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
