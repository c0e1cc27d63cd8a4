// clock.cpp -- the show's clock: the tick, or the manual clock of a recording, and tick
// arithmetic.
#include "video/clock.h"

#include "video/timer.h"

#include <atomic>

// Written by the main flow only.
static std::atomic<int> manual_flag{0};
static std::atomic<uint32_t> manual_clock{0};
// What the tick counter lags the show's clock by: the manual clock's lead when it was left, so
// that the show's clock goes on from where the manual clock stood.
static std::atomic<uint32_t> counter_offset{0};

uint32_t tick_now() {
    if (manual_flag.load(std::memory_order_acquire))
        return manual_clock.load(std::memory_order_relaxed);
    return timer_tick_counter() + counter_offset.load(std::memory_order_relaxed);
}

void clock_set_manual(int on) {
    if (on) manual_clock.store(timer_tick_counter() + counter_offset.load());
    counter_offset.store(0);
    manual_flag.store(on != 0, std::memory_order_release);
}

void clock_leave_manual() {
    if (!manual_flag.load()) return;
    counter_offset.store(manual_clock.load() - timer_tick_counter());
    manual_flag.store(0, std::memory_order_release);
}

void clock_advance() {
    manual_clock.fetch_add(1);
}

void clock_set(uint32_t t) {
    manual_clock.store(t);
}

int clock_is_manual() {
    return manual_flag.load();
}

uint32_t ticks_between(uint32_t a, uint32_t b) {
    return b - a;
}

uint32_t ticks_to_ms(uint32_t a, uint32_t b) {
    return ticks_between(a, b) * 1000u / 70u;
}
