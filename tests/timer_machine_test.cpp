// timer_machine_test.cpp -- the tick on the modelled PIT and VGA: locked to the retrace or at the
// fallback rate, late interrupts, the BIOS chain, the ways of waiting and the Esc hook.
#include "platform/pc.h"
#include "support/test_machine.h"
#include "video/keyboard.h"
#include "video/timer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Runs the timer on a modelled machine and compares its tick counter with the retraces, the BIOS
// calls and the machine time that passed. Tick::boot puts a counting handler on vector 8 before
// timer_install, so the chain to the old handler can be measured. The hook counters are shared by
// the whole process, and boot clears them. Time moves only as the machine is advanced, waited on
// or accessed, so the results do not depend on the host's speed.
std::atomic<uint32_t> hook_calls{0};
std::atomic<uint32_t> hook_calls_in_retrace{0};

void counting_hook() {
    hook_calls.fetch_add(1);
    // Bit 3 of port 0x3DA is set during the vertical retrace, so the second counter equals the
    // first only when each call came inside one.
    if (pc_inb(0x3DA) & 0x08) hook_calls_in_retrace.fetch_add(1);
}

class Tick : public ::testing::Test {
protected:
    void boot(double hz, int cpl = 0) {
        test_machine_boot(hz, cpl);
        test_machine_bios_calls = 0;
        hook_calls = 0;
        hook_calls_in_retrace = 0;
        // Interrupts stay off while the vector is read and replaced, so no timer interrupt can
        // arrive between the two.
        pc_cli();
        bios = pc_get_vector(8);
        pc_set_vector(8, test_machine_bios_timer);
        pc_sti();
        booted = true;
    }
    // The looping tests also call this by hand and then clear both flags, so the framework's own
    // call at the end returns at once. The timer is uninstalled before vector 8 goes back to the
    // handler that boot saved.
    void TearDown() override {
        if (!booted) return;
        timer_set_retrace_hook(nullptr);
        if (installed) timer_uninstall();
        timer_set_idle(1);
        machine_set_retrace_observer(nullptr);
        pc_cli();
        pc_set_vector(8, bios);
        pc_sti();
        machine_shutdown();
    }
    void install() {
        timer_install();
        installed = true;
    }
    // Ticks counted over a stretch of machine time.
    uint32_t ticks_over(double seconds) {
        // Unsigned subtraction keeps the difference right even when the counter wraps past zero.
        const uint32_t t0 = timer_tick_counter();
        machine_advance_ns(test_machine_seconds(seconds));
        return timer_tick_counter() - t0;
    }
    PcIsr bios = nullptr;
    bool booted = false, installed = false;
};

TEST_F(Tick, LockedAt70HzCountsOneTickPerRetrace) {
    boot(70.086);
    install();
    ASSERT_EQ(timer_is_locked(), 1);
    // 1193182 / 70.086 is about 17024.5 PIT counts; the margin of 8 leaves room for edges seen
    // slightly late by polling.
    EXPECT_NEAR(double(timer_retrace_period()), 1193182.0 / 70.086, 8.0);
    EXPECT_NEAR(timer_rate_mhz(), 70086.0, 40.0);
    timer_set_retrace_hook(counting_hook);
    machine_advance_ns(test_machine_seconds(0.1)); // settle
    const uint32_t late = timer_late_count();
    test_machine_count_retraces();
    hook_calls = 0;
    hook_calls_in_retrace = 0;
    const uint32_t ticks = ticks_over(10.0);
    EXPECT_NEAR(double(ticks), 700.86, 2.0);
    EXPECT_NEAR(double(ticks), double(test_machine_retraces()), 1.0);
    EXPECT_EQ(timer_late_count(), late);
    // The hook runs once per tick, inside the retrace.
    EXPECT_NEAR(double(hook_calls.load()), double(ticks), 1.0);
    EXPECT_EQ(hook_calls_in_retrace.load(), hook_calls.load());
}

TEST_F(Tick, SixtyHertzDisplayIsAccepted) {
    boot(60.0);
    install();
    ASSERT_EQ(timer_is_locked(), 1);
    EXPECT_NEAR(double(timer_retrace_period()), 1193182.0 / 60.0, 8.0);
    machine_advance_ns(test_machine_seconds(0.1));
    // The fallback rate would give about 700 ticks here, so 600 shows that the display sets the
    // pace.
    EXPECT_NEAR(double(ticks_over(10.0)), 600.0, 2.0);
}

TEST_F(Tick, HundredHertzDisplayFallsBackTo70Hz) {
    boot(100.0);
    install();
    EXPECT_EQ(timer_is_locked(), 0);
    // A period of 17045 counts gives 1193182 / 17045 = 70.0018 Hz, which agrees with both 70001
    // mHz and the 700.02 ticks below.
    EXPECT_EQ(timer_rate_mhz(), 70001u);
    timer_set_retrace_hook(counting_hook);
    machine_advance_ns(test_machine_seconds(0.1));
    EXPECT_NEAR(double(ticks_over(10.0)), 700.02, 2.0);
    EXPECT_EQ(hook_calls.load(), 0u); // no retrace hook without the lock
}

TEST_F(Tick, FiftyHertzDisplayFallsBackToo) {
    boot(50.0);
    install();
    EXPECT_EQ(timer_is_locked(), 0);
    machine_advance_ns(test_machine_seconds(0.1));
    EXPECT_NEAR(double(ticks_over(5.0)), 350.0, 2.0);
}

TEST_F(Tick, LateInterruptCountsTheMissedRetraces) {
    boot(70.086);
    install();
    ASSERT_EQ(timer_is_locked(), 1);
    machine_advance_ns(test_machine_seconds(0.1));
    const uint32_t late = timer_late_count();
    test_machine_count_retraces();
    const uint32_t t0 = timer_tick_counter();
    // Keep interrupts off for about two and a half periods: port reads take machine time.
    pc_cli();
    // 36 ms divided by a period of about 14.27 ms is 2.5 periods.
    const uint64_t until = machine_time_ns() + 36'000'000;
    while (machine_time_ns() < until) pc_inb(0x3DA);
    EXPECT_EQ(timer_tick_counter(), t0);
    pc_sti();
    machine_advance_ns(test_machine_seconds(1.0));
    // One late interrupt raises this count by one, however many retraces it missed.
    EXPECT_EQ(timer_late_count(), late + 1);
    // Nothing is lost: the ticks still match the retraces the display made.
    EXPECT_NEAR(double(timer_tick_counter() - t0), double(test_machine_retraces()), 1.0);
    EXPECT_EQ(timer_is_locked(), 1);
}

TEST_F(Tick, BiosClockKeepsRunningAt18HzThroughTheChain) {
    for (double hz : {70.086, 100.0}) {
        SCOPED_TRACE(hz);
        boot(hz);
        install();
        machine_advance_ns(test_machine_seconds(0.1));
        test_machine_bios_calls = 0;
        machine_advance_ns(test_machine_seconds(20.0));
        // 1193182 / 65536 is 18.2065 calls a second, so 20 seconds give about 364.
        EXPECT_NEAR(double(test_machine_bios_calls.load()), 20.0 * 1193182.0 / 65536.0, 2.0);
        TearDown();
        booted = installed = false;
    }
}

TEST_F(Tick, UninstallRestoresTheBiosRateAndVector) {
    boot(70.086);
    install();
    timer_uninstall();
    // Keeps TearDown from uninstalling the timer a second time.
    installed = false;
    EXPECT_EQ(pc_get_vector(8), test_machine_bios_timer);
    EXPECT_EQ(timer_is_locked(), 0);
    machine_advance_ns(test_machine_seconds(0.1));
    test_machine_bios_calls = 0;
    const uint32_t t0 = timer_tick_counter();
    machine_advance_ns(test_machine_seconds(10.0));
    EXPECT_NEAR(double(test_machine_bios_calls.load()), 182.06, 2.0);
    EXPECT_EQ(timer_tick_counter(), t0);
}

TEST_F(Tick, WaitNextTickReturnsOnceTheTickMovedWhicheverWayItWaits) {
    const struct {
        const char* what;
        int cpl, idle, method;
    } ways[] = {{"halt", 0, 1, 1}, {"release time slice", 3, 1, 2}, {"spin", 0, 0, -1}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        boot(70.086, w.cpl);
        install();
        timer_set_idle(w.idle);
        for (int i = 0; i < 20; i++) {
            const uint32_t t = timer_tick_counter();
            wait_next_tick(t);
            // Only a change is required, since a late interrupt may add more than one tick.
            EXPECT_NE(timer_tick_counter(), t);
        }
        EXPECT_EQ(timer_idle_method(), w.method);
        const uint64_t t0 = machine_time_ns();
        delay_ms(1000);
        // The margin of 0.03 s is about two ticks of 14.27 ms.
        EXPECT_NEAR(double(machine_time_ns() - t0) / 1e9, 1.0, 0.03);
        TearDown();
        booted = installed = false;
    }
}

TEST_F(Tick, EscPressSetsQuitOtherKeysDoNot) {
    boot(70.086);
    quit_requested = 0;
    PcIsr before = pc_get_vector(9);
    keyboard_install();
    EXPECT_NE(pc_get_vector(9), before);
    // None of these is the Esc press, 0x01. 0x81 is the same key with the release bit 0x80 set, so
    // letting go of Esc must not quit.
    for (uint8_t key : {uint8_t(0x1C), uint8_t(0x9C), uint8_t(0x81), uint8_t(0x39)}) {
        machine_key(key);
        machine_advance_ns(test_machine_seconds(0.05));
    }
    EXPECT_EQ(quit_requested.load(), 0);
    machine_key(0x01);
    machine_advance_ns(test_machine_seconds(0.05));
    EXPECT_EQ(quit_requested.load(), 1);
    keyboard_uninstall();
    EXPECT_EQ(pc_get_vector(9), before);
    quit_requested = 0;
}

} // namespace
