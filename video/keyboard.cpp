// keyboard.cpp -- the keyboard hook: Esc sets quit_requested.
#include "video/keyboard.h"

#include "platform/pc.h"

constexpr uint16_t PIC1_CMD = 0x20, KBD_DATA = 0x60;
constexpr uint8_t PIC_EOI = 0x20, KEY_ESC = 0x01;

std::atomic<int> quit_requested{0};
static std::atomic<PcIsr> saved_keyboard_vector{nullptr};

static void keyboard_isr() {
    // Only the press matches: releasing Esc sends 0x81, and nothing here clears the flag again.
    if (pc_inb(KBD_DATA) == KEY_ESC) quit_requested.store(1);
    // Without this the interrupt controller would hold back every later key.
    pc_outb(PIC1_CMD, PIC_EOI);
}

void keyboard_install() {
    // Interrupts stay off until the old vector is saved and ours is in place.
    pc_cli();
    saved_keyboard_vector.store(pc_get_vector(9));
    pc_set_vector(9, keyboard_isr);
    pc_sti();
}

void keyboard_uninstall() {
    pc_cli();
    pc_set_vector(9, saved_keyboard_vector.load());
    pc_sti();
}
