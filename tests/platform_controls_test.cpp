// platform_controls_test.cpp -- the viewer's controls: pause (machine time and the sound queue
// hold, the paced tick goes on without catching up, a stop request ends it) and mute.
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"
#include "platform/pc.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> ticks{0};

void count_isr() {
    ticks++;
    pc_outb(0x20, 0x20);
}

// PIT channel 0 in mode 3 over 1193 counts: about 1 kHz.
void start_1khz_timer() {
    pc_cli();
    pc_set_vector(8, count_isr);
    pc_outb(0x43, 0x36);
    pc_outb(0x40, 0xA9);
    pc_outb(0x40, 0x04);
    pc_sti();
}

MachineConfig config_for(MachineClock clock) {
    MachineConfig c;
    c.clock = clock;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    return c;
}

// A paced machine runs unpaced until the show first presents a picture; this presents one.
void present_first_picture() {
    pc_bios_set_mode(0x13);
    const uint8_t pixel = 1;
    pc_mem_write(PC_VGA_MEMORY, &pixel, 1);
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Halts until `ms` of host time have passed.
void halt_for_ms(double ms) {
    const auto t0 = Clock::now();
    while (ms_since(t0) < ms) pc_sti_hlt();
}

} // namespace

TEST(PlatformPause, MachineTimeHoldsAndTheTickGoesOnWithoutCatchingUp) {
    machine_boot(config_for(MachineClock::Paced));
    present_first_picture();
    start_1khz_timer();
    halt_for_ms(30);
    ASSERT_TRUE(machine_pause(true));
    EXPECT_TRUE(machine_paused());
    std::thread resume([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        machine_pause(false);
    });
    const uint64_t m0 = machine_time_ns();
    const int ticks0 = ticks.load();
    const auto t0 = Clock::now();
    pc_sti_hlt(); // held until the resume
    const double held_ms = ms_since(t0);
    resume.join();
    EXPECT_GE(held_ms, 250.0);
    // The next timer interrupt at most: nothing moved while paused.
    EXPECT_LE(machine_time_ns() - m0, 1100000u);
    EXPECT_LE(ticks.load() - ticks0, 1);
    EXPECT_FALSE(machine_paused());
    // Afterwards the machine keeps to the host's pace: one tick a millisecond, no burst for the
    // 300 ms the pause took (a machine that caught up would deliver them in the first moments).
    ticks = 0;
    const uint64_t m1 = machine_time_ns();
    const auto t1 = Clock::now();
    halt_for_ms(100);
    const double host_ms = ms_since(t1);
    const double machine_ms = double(machine_time_ns() - m1) / 1e6;
    EXPECT_LE(machine_ms, host_ms + 2);
    EXPECT_GE(machine_ms, 95.0);
    EXPECT_LE(ticks.load(), int(host_ms) + 3);
    machine_shutdown();
}

TEST(PlatformPause, APauseTheFlowDidNotSeeStillLeavesNoCatchUp) {
    machine_boot(config_for(MachineClock::Paced));
    present_first_picture();
    start_1khz_timer();
    halt_for_ms(10);
    // The flow is busy elsewhere while the viewer pauses and resumes.
    machine_pause(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    machine_pause(false);
    ticks = 0;
    const auto t0 = Clock::now();
    halt_for_ms(50);
    EXPECT_LE(ticks.load(), int(ms_since(t0)) + 3);
    machine_shutdown();
}

TEST(PlatformPause, AStopRequestEndsAPausedWait) {
    struct Case {
        const char* name;
        void (*request)();
    } cases[] = {
        {"window closed", machine_request_quit},
        {"signal", machine_signal_quit}, // cannot notify: seen by the wait's poll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_boot(config_for(MachineClock::Paced));
        present_first_picture();
        start_1khz_timer();
        machine_pause(true);
        std::thread stop([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.request();
        });
        const auto t0 = Clock::now();
        pc_sti_hlt();
        const double waited = ms_since(t0);
        stop.join();
        EXPECT_GE(waited, 40.0);
        EXPECT_LT(waited, 1000.0);
        EXPECT_FALSE(machine_paused());
        machine_shutdown();
    }
}

TEST(PlatformPause, TheHostClockCannotPause) {
    machine_boot(config_for(MachineClock::Host));
    EXPECT_FALSE(machine_pause(true));
    EXPECT_FALSE(machine_paused());
    machine_shutdown();
}

// The audio device's side: paused it plays silence and leaves the queue as it was; muted it
// plays silence while the queue goes on; otherwise it plays the queue.
TEST(PlatformPause, PauseKeepsTheSoundQueueAndMuteOnlySilencesIt) {
    machine_boot(config_for(MachineClock::Paced));
    M->audio_queue = true; // as when a device plays the card (none in a headless test)
    std::vector<int16_t> ramp(AudioQueue::TARGET);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(100 + i);
    audio_queue_push(&M->aq, ramp.data(), uint32_t(ramp.size()));
    const uint64_t full = audio_queue_size(&M->aq);
    struct Case {
        bool paused, muted;
        bool sound;   // anything but silence played
        bool drained; // frames taken from the queue
    } cases[] = {
        {true, false, false, false},
        {true, true, false, false},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paused) + " " + std::to_string(c.muted));
        machine_pause(c.paused);
        machine_mute(c.muted);
        EXPECT_EQ(machine_muted(), c.muted);
        const uint64_t before = audio_queue_size(&M->aq);
        std::vector<int16_t> out(256, int16_t(-1));
        machine_audio_pull(out.data(), 256, 22050);
        bool sound = false;
        for (int16_t s : out) sound |= s != 0;
        EXPECT_EQ(sound, c.sound);
        EXPECT_EQ(audio_queue_size(&M->aq) < before, c.drained);
    }
    EXPECT_LT(audio_queue_size(&M->aq), full);
    machine_shutdown();
}

