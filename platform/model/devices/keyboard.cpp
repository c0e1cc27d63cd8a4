// keyboard.cpp -- the keyboard controller.
#include "platform/model/devices/keyboard.h"

// Holds one scan code at a time for the guest, queues the rest, and raises an interrupt for each
// byte loaded. Timed keys reach push() through update(); reading the data port loads the next
// queued code.
void Keyboard::push(uint8_t code, const DeviceBus& bus) {
    queue.push_back(code);
    if (!full) {
        data = queue.front();
        queue.pop_front();
        full = true;
        bus.raise_irq(IRQ);
    }
}

void Keyboard::update(uint64_t now, const DeviceBus& bus) {
    // Stops at the first key still in the future, so timed has to stay sorted by time.
    while (!timed.empty() && timed.front().at <= now) {
        uint8_t code = timed.front().code;
        timed.erase(timed.begin());
        push(code, bus);
    }
}

uint64_t Keyboard::next_event() const {
    return timed.empty() ? NO_EVENT : timed.front().at;
}

uint8_t Keyboard::read(uint16_t port, const DeviceBus& bus) {
    if (port == 0x64) return uint8_t((full ? 0x01 : 0) | 0x14);
    uint8_t v = data;
    full = false;
    if (!queue.empty()) {
        data = queue.front();
        queue.pop_front();
        full = true;
        bus.raise_irq(IRQ);
    }
    return v;
}
