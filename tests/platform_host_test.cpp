// platform_host_test.cpp -- the modelled PC on the host's clock: interrupts on their own thread,
// kept out of the main flow's disabled sections, and the SDL2 frontend on dummy drivers.
#include "platform/model/machine.h"
#include "platform/pc.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

std::atomic<int> ticks{0};
std::atomic<bool> main_in_cli{false};
std::atomic<int> overlaps{0};

void timer_isr() {
    if (main_in_cli.load()) overlaps++;
    ticks++;
    pc_outb(0x20, 0x20);
}

void start_1khz_timer() {
    pc_cli();
    pc_set_vector(8, timer_isr);
    pc_outb(0x43, 0x36);
    pc_outb(0x40, 0xA9); // 1193: about 1 kHz
    pc_outb(0x40, 0x04);
    pc_sti();
}

MachineConfig host_config(MachineFrontend fe = MachineFrontend::Headless) {
    MachineConfig c;
    c.clock = MachineClock::Host;
    c.frontend = fe;
    c.card = MachineCard::Absent;
    return c;
}

} // namespace

// What the machine guarantees whichever thread runs when: no handler inside a disabled section,
// the request raised meanwhile held and run by the STI itself, and a halt that ends only after a
// further interrupt.
TEST(PlatformHost, HandlersNeverRunInsideADisabledSection) {
    machine_boot(host_config());
    ticks = 0;
    overlaps = 0;
    start_1khz_timer();
    for (int round = 0; round < 20; round++) {
        pc_cli();
        main_in_cli = true;
        int before = ticks.load();
        // Three timer periods: the PIT raises its request while the section runs.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        while (std::chrono::steady_clock::now() < until) pc_inb(0x61);
        EXPECT_EQ(ticks.load(), before) << "round " << round;
        main_in_cli = false;
        pc_sti();
        int resumed = ticks.load();
        EXPECT_GT(resumed, before) << "the held request did not run at the sti, round " << round;
        pc_sti_hlt(); // waits for the next interrupt
        EXPECT_GT(ticks.load(), resumed) << "round " << round;
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GE(ticks.load(), 40); // two per round at least: one at each sti, one ending each halt
    machine_shutdown();
}

TEST(PlatformHost, HaltSleepsUntilTheTimerWithoutSpinning) {
    machine_boot(host_config());
    ticks = 0;
    start_1khz_timer();
    auto t0 = std::chrono::steady_clock::now();
    int halts = 0;
    while (ticks.load() < 50) {
        pc_sti_hlt();
        halts++;
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 40.0); // the 50 interrupts came from the timer, not from the halt itself
    EXPECT_LE(halts, 60);
    machine_shutdown();
}

TEST(PlatformSdl, DummyDriversShowTheFrameAndPlayTheCard) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    MachineConfig c = host_config(MachineFrontend::Sdl);
    c.card = MachineCard::Auto;
    machine_boot(c);
    pc_bios_set_mode(0x13);
    EXPECT_EQ(machine_video_mode(), 0x13);
    uint8_t row[320];
    for (int x = 0; x < 320; x++) row[x] = uint8_t(x);
    pc_mem_write(PC_VGA_MEMORY, row, sizeof row);
    static uint8_t pixels[64000], dac[768];
    machine_snapshot(pixels, dac);
    EXPECT_EQ(pixels[200], 200);
    // With an audio device the card exists and its DSP answers.
    pc_outb(0x226, 1);
    pc_outb(0x226, 0);
    bool found = false;
    for (int i = 0; i < 1000 && !found; i++)
        if (pc_inb(0x22E) & 0x80) found = pc_inb(0x22A) == 0xAA;
    EXPECT_TRUE(found);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(machine_audio_frames(), 1000u) << "the audio device takes frames from the card";
    machine_request_quit();
    machine_shutdown();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
}

// A window that cannot be opened leaves its reason for the entry to report; a window that opens,
// or none asked for, leaves none, and each boot starts afresh.
TEST(PlatformSdl, AWindowThatCannotOpenLeavesItsReason) {
    const struct {
        const char* driver;
        MachineFrontend frontend;
        bool fails;
    } cases[] = {
        {"no-such-video-driver", MachineFrontend::Sdl, true},
        {"dummy", MachineFrontend::Sdl, false},
        {"no-such-video-driver", MachineFrontend::Headless, false},
        {"no-such-video-driver", MachineFrontend::Sdl, true},
    };
    for (const auto& c : cases) {
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        machine_boot(host_config(c.frontend));
        const std::string why = machine_window_error();
        machine_shutdown();
        if (c.fails)
            EXPECT_NE(why, "") << c.driver;
        else
            EXPECT_EQ(why, "") << c.driver;
    }
    unsetenv("SDL_VIDEODRIVER");
    // A display that nobody answers: SDL falls back to a driver that shows nothing, which is no
    // window either.
    const char* old_display = std::getenv("DISPLAY");
    const std::string saved = old_display ? old_display : "";
    const char* old_wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string saved_wayland = old_wayland ? old_wayland : "";
    setenv("DISPLAY", ":987", 1);
    unsetenv("WAYLAND_DISPLAY");
    // On the host clock the machine waits for its frontend; on machine time the frontend starts
    // beside it, and its reason must still be there when asked for.
    for (MachineClock clock : {MachineClock::Host, MachineClock::Paced}) {
        MachineConfig c = host_config(MachineFrontend::Sdl);
        c.clock = clock;
        machine_boot(c);
        const std::string why = machine_window_error();
        machine_shutdown();
        EXPECT_NE(why.find(":987"), std::string::npos) << why;
    }
    if (old_display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (old_wayland) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}
