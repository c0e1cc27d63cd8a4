// devices.h -- the PC's devices behind the ports (one model a file in devices/) and the one table
// that plugs them into the machine: each slot gives a device's ports, what brings it up to machine
// time and its next event. Every call is made with the machine's device lock held.
#pragma once

#include "platform/model/devices/device.h"
#include "platform/model/devices/dma.h"
#include "platform/model/devices/keyboard.h"
#include "platform/model/devices/pic.h"
#include "platform/model/devices/pit.h"
#include "platform/model/devices/sb16.h"
#include "platform/model/devices/vga.h"

#include <cstdint>

struct MachineConfig;

struct DeviceSlot {
    const char* name;
    // Sets the device up as the machine's configuration asks, at power-on; nullptr: as built.
    void (*boot)(const MachineConfig& config);
    bool (*owns)(uint16_t port);
    uint8_t (*read)(uint16_t port, uint64_t now);
    void (*write)(uint16_t port, uint8_t value, uint64_t now);
    // Brings the device up to `now`, raising what fell due; nullptr: time alone changes nothing.
    void (*sync)(uint64_t now);
    // The next time the device changes something a waiting flow may see (NO_EVENT: none);
    // nullptr: never.
    uint64_t (*next_event)(uint64_t now);
    // A write may move the device's next event (the host clock's interrupt thread looks again).
    bool write_moves_event;
};

extern const DeviceSlot machine_devices[];
extern const int MACHINE_DEVICE_COUNT;
// The bus the machine's devices reach each other through: the interrupt controllers, and DMA
// from the machine's memory.
extern const DeviceBus machine_bus;

// The device that answers a port, or nullptr (nothing on the bus).
const DeviceSlot* device_at(uint16_t port);
