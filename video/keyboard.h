// keyboard.h -- the keyboard hook and the flag it sets.
#pragma once

#include <atomic>

// The flag that ends the main loop: set by Esc (the keyboard hook), by the recorder at its limits
// and by the sequencer after an untimed recording's last scene; cleared by the entry.
extern std::atomic<int> quit_requested;

void keyboard_install();
void keyboard_uninstall();
