// timer.h -- the retrace-locked tick (1/70 s), the manual clock and the keyboard hook.
#pragma once

#include <atomic>
#include <cstdint>

// The flag that ends the main loop: set by Esc (the keyboard hook below), by the recorder at its
// limits and by the sequencer after an untimed recording's last scene; cleared by the entry.
extern std::atomic<int> quit_requested;

using TimerHook = void (*)();

void timer_install();
void timer_uninstall();
int timer_is_locked();
void timer_set_retrace_hook(TimerHook hook);
TimerHook timer_get_retrace_hook();
uint32_t tick_now();
uint32_t timer_tick_counter(); // the interrupt's own counter, whatever the manual clock says
void clock_set_manual(int on);
void clock_advance();
void clock_set(uint32_t t); // sets the manual clock's value (tests start it anywhere)
int clock_is_manual();
uint32_t ticks_between(uint32_t a, uint32_t b);
void wait_next_tick(uint32_t t);
void timer_set_idle(int idle);

void keyboard_install();
void keyboard_uninstall();

// Diagnostics.
uint32_t timer_rate_mhz();
// The tick rate in millihertz for a measured retrace period in PIT counts (70001 for none).
uint32_t timer_rate_mhz_for(uint32_t period);
uint32_t timer_late_count();
void timer_recalibrate(); // uninstall then install; a diagnostic nothing in the show calls
uint32_t ticks_to_ms(uint32_t a, uint32_t b);
void delay_ms(uint32_t ms);
uint32_t timer_retrace_period(); // PIT counts between two retraces, 0 before a locked install
int timer_idle_method();         // -1 not chosen yet, 1 HLT, 2 release the time slice (int 0x2F)

// The decisions of calibration and of a late interrupt, exposed for the tests.
// Sorts the nine measured periods; returns the median when it is trusted, else 0.
uint32_t timer_pick_period(uint32_t periods[9]);
// An interrupt served `a` counts after it fired, too late for the retrace: the ticks to count
// and the count to arm for the next retrace.
void timer_late_rearm(uint32_t a, uint32_t period, uint32_t* ticks, uint32_t* next);
