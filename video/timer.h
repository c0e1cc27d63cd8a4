// timer.h -- the retrace-locked tick (1/70 s): PIT channel 0, its interrupt and the retrace hook.
#pragma once

#include <cstdint>

using TimerHook = void (*)();

void timer_install();
void timer_uninstall();
int timer_is_locked();
void timer_set_retrace_hook(TimerHook hook);
TimerHook timer_get_retrace_hook();
uint32_t timer_tick_counter(); // the interrupt's own counter, whatever the manual clock says
// Returns once the interrupt's tick counter differs from t: halting, releasing the time slice or,
// with idling off (timer_set_idle(0)), spinning.
void wait_next_tick(uint32_t t);
void timer_set_idle(int idle);
int timer_idle_method(); // -1 not chosen yet, 1 HLT, 2 release the time slice (int 0x2F)
void delay_ms(uint32_t ms);

// Diagnostics.
uint32_t timer_rate_mhz();
// The tick rate in millihertz for a measured retrace period in PIT counts (70001 for none).
uint32_t timer_rate_mhz_for(uint32_t period);
uint32_t timer_late_count();
void timer_recalibrate();        // uninstall then install; a diagnostic nothing in the show calls
uint32_t timer_retrace_period(); // PIT counts between two retraces, 0 before a locked install

// The decisions of calibration and of a late interrupt, exposed for the tests.
// Sorts the nine measured periods; returns the median when it is trusted, else 0.
uint32_t timer_pick_period(uint32_t periods[9]);
// An interrupt served `a` counts after it fired, too late for the retrace: the ticks to count
// and the count to arm for the next retrace.
void timer_late_rearm(uint32_t a, uint32_t period, uint32_t* ticks, uint32_t* next);
