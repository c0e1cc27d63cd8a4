// ports.cpp -- the port decoder: which device answers each port, and the CPU's IN and OUT.
#include "platform/model/machine_internal.h"

#include <algorithm>

namespace {

// The 8237 pair: the 8-bit controller at 0x00-0x0F, the 16-bit one at 0xC0-0xDF, and the page
// registers at 0x81-0x8F.
bool dma_port(uint16_t port) {
    return port <= 0x0F || (port >= 0xC0 && port <= 0xDF) || (port >= 0x81 && port <= 0x8F);
}

bool vga_port(uint16_t port) {
    return port >= 0x3C0 && port <= 0x3DF;
}

bool pic_port(uint16_t port) {
    return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}

bool pit_port(uint16_t port) {
    return (port >= 0x40 && port <= 0x43) || port == 0x61;
}

// The last port access of this flow, to tell a loop polling the VGA status from other reads.
thread_local uint16_t last_port = 0;
thread_local int last_value = -1;
thread_local uint64_t last_access_ns = 0;

} // namespace

uint8_t port_read_locked(uint16_t port, uint64_t now) {
    Machine& m = *M;
    if (m.sb.owns(port)) return m.sb.read(port, m.pic);
    if (dma_port(port)) return m.dma.read(port);
    if (pic_port(port)) return m.pic.read(port);
    if (pit_port(port)) return m.pit.read(port, now);
    if (port == 0x60 || port == 0x64) return m.kbd.read(port, m.pic);
    if (vga_port(port)) return m.vga.read(port, now);
    return 0xFF; // nothing on the bus
}

void port_write_locked(uint16_t port, uint8_t v, uint64_t now) {
    Machine& m = *M;
    if (m.sb.owns(port)) {
        m.sb.write(port, v, now);
        if (m.sb.running) milestone_note(Milestone::Sound);
    } else if (dma_port(port)) {
        m.dma.write(port, v);
    } else if (pic_port(port)) {
        m.pic.write(port, v);
    } else if (pit_port(port)) {
        m.pit.write(port, v, now);
    } else if (vga_port(port)) {
        m.vga.write(port, v);
    }
}

uint8_t pc_inb(uint16_t port) {
    if (M->virtual_clock && !M->paced) {
        // Unpaced machine time: the access and the microsecond it takes under one hold of the lock.
        std::unique_lock<std::mutex> lock(M->dev);
        const uint64_t now = M->vnow.load();
        sync_locked(now);
        const uint8_t v = port_read_locked(port, now);
        last_port = port;
        last_value = v;
        last_access_ns = now + 1000;
        advance_after_access(lock, now + 1000);
        return v;
    }
    uint8_t v;
    uint64_t now, next = 0;
    bool wake;
    {
        std::lock_guard<std::mutex> g(M->dev);
        now = now_ns();
        sync_locked(now);
        v = port_read_locked(port, now);
        wake = M->pic.pending() >= 0;
        // Paced: the VGA status read again, straight after a read that gave the same value, is a
        // loop waiting for the retrace. It waits for the status to change instead of costing 1 us
        // a poll, which a paced machine spends asleep, so the loop costs no CPU. The show sees
        // the same values at the same machine times as a loop polling every microsecond would.
        if (M->paced && port == 0x3DA && last_port == port && last_value == v &&
            last_access_ns == now)
            next = M->vga.next_status_change(now);
    }
    last_port = port;
    last_value = v;
    if (M->virtual_clock) {
        const uint64_t target = std::max(now + 1000, next);
        advance_virtual(target);
        last_access_ns = target;
    } else if (wake) {
        kick();
    }
    return v;
}

void pc_outb(uint16_t port, uint8_t value) {
    last_port = port;
    last_value = -1;
    if (M->virtual_clock && !M->paced) {
        std::unique_lock<std::mutex> lock(M->dev);
        const uint64_t now = M->vnow.load();
        sync_locked(now);
        port_write_locked(port, value, now);
        advance_after_access(lock, now + 1000);
        return;
    }
    uint64_t now;
    bool wake;
    {
        std::lock_guard<std::mutex> g(M->dev);
        now = now_ns();
        sync_locked(now);
        port_write_locked(port, value, now);
        // A write may unmask a request or move the next timer or card event.
        wake = M->pic.pending() >= 0 || (port >= 0x40 && port <= 0x43) || M->sb.owns(port);
    }
    if (M->virtual_clock)
        advance_virtual(now + 1000);
    else if (wake)
        kick();
}
