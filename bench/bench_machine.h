// bench_machine.h -- the modelled machine as the frame benchmarks run on it: headless, no sound
// card, virtual clock, mode 13h with a back buffer and the timer uploading palettes on retrace.
#pragma once

#include "platform/model/machine.h"
#include "video/timer.h"
#include "video/video.h"

// Boots that machine; `pal` gets the palette read back from the hardware.
inline void bench_machine_start(Palette pal) {
    MachineConfig c;
    c.clock = MachineClock::Virtual;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    machine_boot(c);
    video_alloc_back_buffer();
    video_set_mode(0x13);
    palette_read_hw(pal);
    timer_install();
    timer_set_retrace_hook(palette_upload_pending);
}

// Undoes bench_machine_start: timer, text mode, back buffer, machine.
inline void bench_machine_stop() {
    timer_set_retrace_hook(nullptr);
    timer_uninstall();
    video_set_mode(3);
    video_free_back_buffer();
    machine_shutdown();
}
