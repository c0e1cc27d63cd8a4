// ports.cpp -- the CPU's IN and OUT: each access goes to the device the table gives for its port.
#include "platform/model/machine_internal.h"

#include <algorithm>

namespace {

// The last port access of this flow, to tell a loop polling the VGA status from other reads.
thread_local uint16_t last_port = 0;
thread_local int last_value = -1;
thread_local uint64_t last_access_ns = 0;

// Unpaced machine time: the access (brought up to now first) and the microsecond it takes under
// one hold of the lock.
template <typename Access>
uint8_t unpaced_access(Access access) {
    std::unique_lock<std::mutex> lock(the_machine->dev);
    const uint64_t now = the_machine->virtual_ns.load();
    sync_locked(now);
    const uint8_t v = access(now);
    advance_after_access(lock, now + 1000);
    return v;
}

} // namespace

uint8_t port_read_locked(uint16_t port, uint64_t now) {
    const DeviceSlot* d = device_at(port);
    return d ? d->read(port, now) : 0xFF; // 0xFF: nothing on the bus
}

void port_write_locked(uint16_t port, uint8_t v, uint64_t now) {
    if (const DeviceSlot* d = device_at(port)) d->write(port, v, now);
}

uint8_t pc_inb(uint16_t port) {
    if (the_machine->virtual_clock && !the_machine->paced) {
        return unpaced_access([port](uint64_t now) {
            const uint8_t v = port_read_locked(port, now);
            last_port = port;
            last_value = v;
            last_access_ns = now + 1000;
            return v;
        });
    }
    uint8_t v;
    uint64_t now, next = 0;
    bool wake;
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        now = now_ns();
        sync_locked(now);
        v = port_read_locked(port, now);
        wake = the_machine->pic.pending() >= 0;
        // Paced: the VGA status read again, straight after a read that gave the same value, is a
        // loop waiting for the retrace. It waits for the status to change instead of costing 1 us
        // a poll, which a paced machine spends asleep, so the loop costs no CPU. The show sees
        // the same values at the same machine times as a loop polling every microsecond would.
        if (the_machine->paced && port == 0x3DA && last_port == port && last_value == v &&
            last_access_ns == now)
            next = the_machine->vga.next_status_change(now);
    }
    last_port = port;
    last_value = v;
    if (the_machine->virtual_clock) {
        const uint64_t target = std::max(now + 1000, next);
        advance_virtual(target);
        last_access_ns = target;
    } else if (wake) {
        wake_irq_thread();
    }
    return v;
}

void pc_outb(uint16_t port, uint8_t value) {
    last_port = port;
    last_value = -1;
    if (the_machine->virtual_clock && !the_machine->paced) {
        unpaced_access([port, value](uint64_t now) {
            port_write_locked(port, value, now);
            return uint8_t(0);
        });
        return;
    }
    uint64_t now;
    bool wake;
    {
        std::lock_guard<std::mutex> g(the_machine->dev);
        now = now_ns();
        sync_locked(now);
        port_write_locked(port, value, now);
        // A write may unmask a request or move a device's next event.
        const DeviceSlot* d = device_at(port);
        wake = the_machine->pic.pending() >= 0 || (d && d->write_moves_event);
    }
    if (the_machine->virtual_clock)
        advance_virtual(now + 1000);
    else if (wake)
        wake_irq_thread();
}
