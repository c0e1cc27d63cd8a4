// host_run.cpp -- the machine a command line needs, and the measurements of a run.
#include "app/host_run.h"

#include "recorder/recorder.h"
#include "sound/blaster.h"
#include "sound/sound.h"
#include "video/timer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

MachineConfig host_config_for(const Options& options) {
    MachineConfig config = machine_config_from_env();
    if (!config.clock_named && options.recording && (options.rec_flags & REC_FAST))
        config.clock = MachineClock::Virtual;
    // A tick's sound reaches the card TARGET_LEAD frames after the tick (the driver mixes that
    // far ahead); its picture reaches the display two ticks after it (drawn at the tick, copied
    // into VGA memory at the next, shown from the retrace after that).
    config.sound_lead_ns = uint64_t(TARGET_LEAD) * 1000000000ull / SOUND_RATE;
    config.picture_lag_ns = uint64_t(2 * 1e9 / config.refresh_hz);
    return config;
}

void host_write_stats() {
    const char* path = std::getenv("MODE13_STATS");
    if (!path || !*path) return;
    // Opened without blocking: a named pipe that no one reads must not hold the end of the run.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!f) {
        if (fd >= 0) close(fd);
        return;
    }
    const MachineStats s = machine_stats();
    // The tick locks at most once per run, at install; its measured period outlives the uninstall.
    const uint32_t period = timer_retrace_period();
    std::fprintf(f, "tick_locked %d\n", period ? 1 : 0);
    std::fprintf(f, "timer_rate_mhz %u\n", timer_rate_mhz_for(period));
    std::fprintf(f, "timer_late_count %u\n", timer_late_count());
    std::fprintf(f, "driver_underruns %u\n", output_ring.underruns);
    std::fprintf(f, "device_dry_callbacks %llu\n", (unsigned long long)s.audio_dry);
    std::fprintf(f, "audio_queued %llu\n", (unsigned long long)s.audio_queued);
    std::fprintf(f, "audio_trim_ppm %lld\n", (long long)s.audio_trim_ppm);
    std::fprintf(f, "audio_target %llu\n", (unsigned long long)s.audio_target);
    std::fprintf(f, "tick_to_ear_us %llu\n", (unsigned long long)(s.tick_to_ear_ns / 1000));
    const struct {
        const char* name;
        uint64_t ns;
    } marks[] = {{"boot_ns", s.boot_ns},
                 {"frontend_ns", s.frontend_ns},
                 {"mode13_ns", s.mode13_ns},
                 {"sound_ns", s.sound_ns},
                 {"present_ns", s.first_present_ns},
                 {"shown_ns", s.first_shown_ns}};
    for (const auto& m : marks) std::fprintf(f, "%s %llu\n", m.name, (unsigned long long)m.ns);
    std::fclose(f);
}
