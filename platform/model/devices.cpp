// devices.cpp -- the devices plugged into the machine: the one table of their ports, time and
// events, and the bus between them.
#include "platform/model/devices.h"
#include "platform/model/machine_internal.h"

#include <algorithm>
#include <iterator>

namespace {

void bus_raise_irq(int irq) {
    the_machine->pic.raise(irq);
}

bool bus_dma_read(int channel, uint16_t* unit) {
    return the_machine->dma.transfer(channel, unit, pc_memory);
}

// ---- Interrupt controllers ---------------------------------------------------------------------

bool pic_owns(uint16_t port) {
    return Pic::owns(port);
}
uint8_t pic_read(uint16_t port, uint64_t) {
    return the_machine->pic.read(port);
}
void pic_write(uint16_t port, uint8_t v, uint64_t) {
    the_machine->pic.write(port, v);
}

// ---- Timer -------------------------------------------------------------------------------------

bool pit_owns(uint16_t port) {
    return Pit::owns(port);
}
uint8_t pit_read(uint16_t port, uint64_t now) {
    return the_machine->pit.read(port, now);
}
void pit_write(uint16_t port, uint8_t v, uint64_t now) {
    the_machine->pit.write(port, v, now);
}
void pit_sync(uint64_t now) {
    the_machine->pit.update(now, machine_bus);
}
uint64_t pit_next_event(uint64_t now) {
    return the_machine->pit.ch[0].next_edge(now);
}

// ---- Keyboard controller -----------------------------------------------------------------------

bool keyboard_owns(uint16_t port) {
    return Keyboard::owns(port);
}
uint8_t keyboard_read(uint16_t port, uint64_t) {
    return the_machine->kbd.read(port, machine_bus);
}
void keyboard_write(uint16_t, uint8_t, uint64_t) {}
void keyboard_sync(uint64_t now) {
    the_machine->kbd.update(now, machine_bus);
    // The request is held while the BIOS handler has the keyboard, which would drop the Esc: it
    // reaches the program once the program has hooked the keyboard interrupt.
    if (quit_pending.load(std::memory_order_relaxed) &&
        the_machine->vectors[9].load() != bios_keyboard && quit_pending.exchange(false)) {
        the_machine->kbd.push(0x01, machine_bus);
        the_machine->kbd.push(0x81, machine_bus);
    }
}
uint64_t keyboard_next_event(uint64_t) {
    return the_machine->kbd.next_event();
}

// ---- VGA ---------------------------------------------------------------------------------------

bool vga_owns(uint16_t port) {
    return Vga::owns(port);
}
uint8_t vga_read(uint16_t port, uint64_t now) {
    return the_machine->vga.read(port, now);
}
void vga_write(uint16_t port, uint8_t v, uint64_t) {
    the_machine->vga.write(port, v);
}
// The retraces matter to a waiting flow only when someone watches them.
void vga_boot(const MachineConfig& config) {
    Vga& vga = the_machine->vga;
    const double hz = config.refresh_hz > 1 ? config.refresh_hz : 70.086;
    vga.period_ns = uint64_t(1e9 / hz);
    vga.retrace_ns = uint64_t(config.retrace_ms * 1e6);
    if (vga.retrace_ns >= vga.period_ns / 2) vga.retrace_ns = vga.period_ns / 4;
    vga.reset_dac();
}
uint64_t vga_next_event(uint64_t now) {
    return the_machine->observer ? the_machine->vga.next_retrace(now) : NO_EVENT;
}

// ---- DMA controllers ---------------------------------------------------------------------------

bool dma_owns(uint16_t port) {
    return Dma::owns(port);
}
uint8_t dma_read(uint16_t port, uint64_t) {
    return the_machine->dma.read(port);
}
void dma_write(uint16_t port, uint8_t v, uint64_t) {
    the_machine->dma.write(port, v);
}

// ---- Sound Blaster 16 --------------------------------------------------------------------------

// Whether the card is there at all the machine decides at boot, with the frontend's sound.
void sb_boot(const MachineConfig& config) {
    the_machine->sb.version_major = config.dsp_major;
    the_machine->sb.version_minor = config.dsp_minor;
    the_machine->sb.mixer_reset();
}
bool sb_owns(uint16_t port) {
    return the_machine->sb.owns(port);
}
uint8_t sb_read(uint16_t port, uint64_t) {
    return the_machine->sb.read(port);
}
void sb_write(uint16_t port, uint8_t v, uint64_t now) {
    the_machine->sb.write(port, v, now);
    if (the_machine->sb.running) milestone_note(Milestone::Sound);
}
// Without a host audio device the card plays by machine time: what fell due is played here.
void sb_sync(uint64_t now) {
    if (!the_machine->time_sink || !the_machine->sb.present) return;
    uint32_t due = the_machine->sb.frames_due(now);
    while (due) {
        int16_t buf[1024];
        uint32_t n = std::min<uint32_t>(due, 1024);
        the_machine->sb.play(n, buf, machine_bus);
        the_machine->sb.sink_done += n;
        the_machine->audio_frames += n;
        // While a seek runs the sound is nobody's: neither kept nor queued for the device.
        const bool heard = !the_machine->seeking.load(std::memory_order_relaxed);
        if (the_machine->cfg.keep_audio && heard)
            the_machine->kept_audio.insert(the_machine->kept_audio.end(), buf, buf + n);
        if (the_machine->queues_audio && heard)
            audio_queue_push(&the_machine->audio_queue, buf, n, now, the_machine->sb.rate);
        due -= n;
    }
}
uint64_t sb_next_event(uint64_t) {
    return the_machine->time_sink && the_machine->sb.present ? the_machine->sb.next_block_time()
                                                             : NO_EVENT;
}

} // namespace

const DeviceBus machine_bus = {bus_raise_irq, bus_dma_read};

const DeviceSlot machine_devices[] = {
    {"pic", nullptr, pic_owns, pic_read, pic_write, nullptr, nullptr, false},
    {"pit", nullptr, pit_owns, pit_read, pit_write, pit_sync, pit_next_event, true},
    {"keyboard", nullptr, keyboard_owns, keyboard_read, keyboard_write, keyboard_sync,
     keyboard_next_event, false},
    {"vga", vga_boot, vga_owns, vga_read, vga_write, nullptr, vga_next_event, false},
    {"dma", nullptr, dma_owns, dma_read, dma_write, nullptr, nullptr, false},
    {"sb16", sb_boot, sb_owns, sb_read, sb_write, sb_sync, sb_next_event, true},
};
const int MACHINE_DEVICE_COUNT = int(std::size(machine_devices));

const DeviceSlot* device_at(uint16_t port) {
    for (const DeviceSlot& d : machine_devices)
        if (d.owns(port)) return &d;
    return nullptr;
}
