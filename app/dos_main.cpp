// dos_main.cpp -- the DOS program's entry: the command line as the runtime split it, then the show.
#include "app/show.h"
#include "platform/pc.h"
#include "recorder/recorder.h"
#include "sound/blaster.h"
#include "video/timer.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

uint32_t bios_ticks() {
    uint32_t ticks = 0;
    pc_mem_read(PC_BIOS_TICKS, &ticks, sizeof ticks);
    return ticks;
}

// The run's measurements, when MODE13_STATS names a file: the tick's lock and rate, the ticks it
// counted and missed, DOS's own clock over the same time, the card's blocks and the recording.
void write_stats(uint32_t bios_start) {
    const char* path = getenv("MODE13_STATS");
    if (!path || !*path) return;
    const uint32_t bios_end = bios_ticks();
    FILE* f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "mode13: MODE13_STATS=%s: cannot be written\n", path);
        return;
    }
    const uint32_t period = timer_retrace_period();
    fprintf(f, "tick_locked %d\n", period ? 1 : 0);
    fprintf(f, "timer_rate_mhz %lu\n", (unsigned long)timer_rate_mhz_for(period));
    fprintf(f, "timer_late_count %lu\n", (unsigned long)timer_late_count());
    fprintf(f, "idle_method %d\n", timer_idle_method()); // 1 HLT, 2 int 0x2F, -1 never waited
    fprintf(f, "ticks %lu\n", (unsigned long)timer_tick_counter());
    // BIOS ticks since midnight (0x1800B0 a day); the run never spans two midnights.
    fprintf(f, "bios_ticks %lu\n", (unsigned long)((bios_end + 0x1800B0 - bios_start) % 0x1800B0));
    fprintf(f, "sb_blocks %lu\n", (unsigned long)output_ring.blocks_played.load());
    fprintf(f, "sb_spurious_irqs %lu\n", (unsigned long)output_ring.spurious_irqs.load());
    fprintf(f, "driver_underruns %lu\n", (unsigned long)output_ring.underruns);
    fprintf(f, "recorded_frames %lu\n", (unsigned long)recorder_frame_count());
    fclose(f);
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t bios_start = bios_ticks();
    const int code = mode13_main(argc, argv);
    write_stats(bios_start);
    return code;
}
