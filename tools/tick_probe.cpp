// tick_probe.cpp -- installs the show's tick on the machine the environment describes (real time
// by default), lets it run, and prints the measured rate, the late interrupts and the ticks
// counted against the elapsed time. Usage: tick_probe [seconds] [/NOIDLE]
#include "platform/model/machine.h"
#include "video/timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    double seconds = 10.0;
    int idle = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "/NOIDLE") == 0)
            idle = 0;
        else if (std::atof(argv[i]) > 0)
            seconds = std::atof(argv[i]);
    }
    MachineConfig config = machine_config_from_env();
    config.frontend = MachineFrontend::Headless;
    machine_boot(config);
    timer_set_idle(idle);
    timer_install();
    const uint64_t t0 = machine_time_ns();
    const uint32_t start = timer_tick_counter();
    uint32_t waits = 0;
    while (machine_time_ns() - t0 < uint64_t(seconds * 1e9)) {
        wait_next_tick(timer_tick_counter());
        waits++;
    }
    const double elapsed = double(machine_time_ns() - t0) / 1e9;
    const uint32_t ticks = timer_tick_counter() - start;
    std::printf("clock %s, display %.3f Hz, %s\n",
                config.clock == MachineClock::Virtual ? "virtual" : "host", config.refresh_hz,
                timer_is_locked() ? "locked to the retrace" : "fallback rate");
    std::printf("retrace period %u PIT counts (1193182 a second), timer_rate_mhz %u "
                "(tick rate in millihertz: %.3f Hz)\n",
                timer_retrace_period(), timer_rate_mhz(), timer_rate_mhz() / 1000.0);
    std::printf("%u ticks in %.3f s (%.3f per second), %u waits\n", ticks, elapsed, ticks / elapsed,
                waits);
    std::printf("timer_late_count %u (timer interrupts served too late to wait for their "
                "retrace; each counted the missed retraces and re-aimed at the next one, so a "
                "frame came late)\n",
                timer_late_count());
    timer_uninstall();
    machine_shutdown();
    return 0;
}
