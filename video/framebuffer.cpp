// framebuffer.cpp -- the back buffer, the video mode, and showing the buffer once per frame.
#include "platform/pc.h"
#include "video/timer.h"
#include "video/video.h"

#include <cstdlib>
#include <cstring>

uint8_t* back_buffer = nullptr;

static VideoHook pre_present_hook = nullptr;
static VideoHook post_present_hook = nullptr;
static int present_unseen = 0; // frames nobody sees: no wait, no copy

int video_alloc_back_buffer() {
    if (back_buffer) return 1;
    back_buffer = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    if (!back_buffer) return 0;
    std::memset(back_buffer, 0, SCREEN_BYTES);
    return 1;
}

void video_free_back_buffer() {
    std::free(back_buffer);
    back_buffer = nullptr;
}

void video_set_mode(uint8_t mode) {
    PcRegs regs;
    regs.eax = mode; // AH = 0: set mode
    pc_int386(0x10, &regs);
}

void video_set_pre_present_hook(VideoHook hook) {
    pre_present_hook = hook;
}
void video_set_post_present_hook(VideoHook hook) {
    post_present_hook = hook;
}

void video_set_unseen(int on) {
    // Seen again: the screen shows what the show has drawn so far, as if it had been presented,
    // in its colours (no retrace may have come to upload them while it played unseen).
    if (present_unseen && !on && back_buffer) {
        pc_mem_write(PC_VGA_MEMORY, back_buffer, SCREEN_BYTES);
        pc_cli();
        palette_upload_pending();
        pc_sti();
    }
    present_unseen = on;
}

void video_present() {
    if (timer_is_locked() && !present_unseen) {
        // Start the copy right after a retrace tick, so most of it lands in the blanking.
        if (pre_present_hook) pre_present_hook();
        wait_next_tick(timer_tick_counter());
    }
    if (back_buffer && !present_unseen) pc_mem_write(PC_VGA_MEMORY, back_buffer, SCREEN_BYTES);
    if (post_present_hook) post_present_hook();
}

void video_wait_retrace() {
    if (timer_is_locked()) {
        wait_next_tick(timer_tick_counter());
        return;
    }
    while (pc_inb(0x3DA) & 0x08) {
    }
    while (!(pc_inb(0x3DA) & 0x08)) {
    }
}

void video_hide_cursor() {
    PcRegs regs;
    regs.eax = 0x0100;
    regs.ecx = 0x1400;
    pc_int386(0x10, &regs);
}

void video_show_cursor() {
    PcRegs regs;
    regs.eax = 0x0100;
    regs.ecx = 0x0607;
    pc_int386(0x10, &regs);
}
