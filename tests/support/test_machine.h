// test_machine.h -- a virtual, headless machine per test, and counters of what it shows.
#pragma once

#include "platform/model/machine.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A machine on the virtual clock without a window, with or without a sound card.
MachineConfig test_machine_config(double refresh_hz = 70.086,
                                  MachineCard card = MachineCard::Absent);
// Boots a machine on the virtual clock, without window or sound card.
void test_machine_boot(double refresh_hz, int cpl = 0, const std::string& media_dir = "");

// Runs the show's entry from a DOS command line (the program's name is put in front), on the
// machine that is on, from show tick `start_tick` when it is not 0 (as the host starts a run again
// for a seek); returns its exit code.
int test_show_main(std::vector<std::string> args, uint32_t start_tick = 0);

// Retraces seen since test_machine_count_retraces was called (the machine's retrace observer).
void test_machine_count_retraces();
uint64_t test_machine_retraces();

// Machine time for a number of seconds.
constexpr uint64_t test_machine_seconds(double s) {
    return uint64_t(s * 1e9);
}

// A stand-in for the BIOS timer handler: counts its calls and ends the interrupt.
void test_machine_bios_timer();
extern std::atomic<uint32_t> test_machine_bios_calls;
