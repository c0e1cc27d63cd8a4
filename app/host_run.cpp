// host_run.cpp -- the machine a command line needs, and the measurements of a run.
#include "app/host_run.h"

#include "recorder/recorder.h"
#include "sound/blaster.h"
#include "sound/sound.h"
#include "video/timer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// Why the statistics may not go to the file open on `fd` (nullptr when they may): only a regular
// file, and never the recording itself.
static const char* stats_refusal(int fd, const Options& options) {
    struct stat st;
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // The recording under its name, or under the partial name it was kept under.
    const char* names[] = {options.rec_file, recorder_kept_name()};
    for (const char* name : names) {
        struct stat rec;
        if (options.recording && *name && stat(name, &rec) == 0 && rec.st_dev == st.st_dev &&
            rec.st_ino == st.st_ino)
            return "that is the recording";
    }
    return nullptr;
}

int host_write_stats(const Options& options) {
    const char* path = std::getenv("MODE13_STATS");
    if (!path || !*path) return 0;
    // Opened without blocking (a named pipe that no one reads must not hold the end of the run)
    // and truncated only once the descriptor shows it may be written.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    const char* refused = fd < 0 ? std::strerror(errno) : stats_refusal(fd, options);
    if (!refused && ftruncate(fd, 0) != 0) refused = std::strerror(errno);
    FILE* f = refused ? nullptr : fdopen(fd, "w");
    if (!f) {
        if (!refused) refused = std::strerror(errno);
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "mode13: MODE13_STATS=%s: %s, no statistics written\n", path, refused);
        return 1;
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
    const bool written = !std::ferror(f) && std::fflush(f) == 0;
    const int why = errno;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "mode13: MODE13_STATS=%s: %s\n", path,
                     std::strerror(written ? errno : why));
        return 1;
    }
    return 0;
}
