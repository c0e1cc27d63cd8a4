// main.cpp -- the show's entry: a stand-in that shows a test pattern until Esc.
#include "core/demo.h"
#include "platform/pc.h"
#include "video/video.h"

#include <cstring>

// Hooks the keyboard interrupt, loads a palette, copies one x ^ y picture to VGA memory, then
// halts between interrupts until the handler sets esc_seen. The old vector and text mode are put
// back before it returns.
static volatile int esc_seen = 0;
static PcIsr old_kbd = nullptr;

static void kbd_isr() {
    if (pc_inb(0x60) == 1) esc_seen = 1;
    // Signals end of interrupt to the controller; without it no further key would arrive.
    pc_outb(0x20, 0x20);
}

int mode13_main(int, char**) {
    if (!video_alloc_back_buffer()) return 1;
    pc_bios_set_mode(0x13);
    pc_cli();
    old_kbd = pc_get_vector(9);
    pc_set_vector(9, kbd_isr);
    pc_sti();
    pc_outb(0x3C8, 0);
    for (int i = 0; i < 256; i++) {
        pc_outb(0x3C9, uint8_t(i & 63));
        pc_outb(0x3C9, uint8_t((i >> 2) & 63));
        // Components are 6-bit: i = 70 gives 6, 17, 57.
        pc_outb(0x3C9, uint8_t(63 - (i & 63)));
    }
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) back_buffer[y * SCREEN_W + x] = uint8_t(x ^ y);
    pc_mem_write(PC_VGA_MEMORY, back_buffer, SCREEN_BYTES);
    while (!esc_seen) pc_sti_hlt();
    pc_cli();
    pc_set_vector(9, old_kbd);
    pc_sti();
    pc_bios_set_mode(3);
    video_free_back_buffer();
    return 0;
}
