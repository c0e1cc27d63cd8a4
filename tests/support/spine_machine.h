// spine_machine.h -- a virtual, headless machine per test, and counters of what it shows.
#pragma once

#include "platform/machine.h"

#include <atomic>
#include <cstdint>
#include <string>

// Boots a machine on the virtual clock, without window or sound card.
void spine_boot(double refresh_hz, int cpl = 0, const std::string& media_dir = "");

// Retraces seen since spine_count_retraces was called (the machine's retrace observer).
void spine_count_retraces();
uint64_t spine_retraces();

// Machine time for a number of seconds.
constexpr uint64_t spine_seconds(double s) {
    return uint64_t(s * 1e9);
}

// A stand-in for the BIOS timer handler: counts its calls and ends the interrupt.
void spine_bios_timer();
extern std::atomic<uint32_t> spine_bios_calls;
