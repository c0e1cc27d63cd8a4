// timer.h -- the retrace-locked tick (1/70 s), the manual clock and the keyboard hook.
#pragma once

#include <cstdint>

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
int clock_is_manual();
uint32_t ticks_between(uint32_t a, uint32_t b);
void wait_next_tick(uint32_t t);
void timer_set_idle(int idle);

void keyboard_install();
void keyboard_uninstall();

// Diagnostics.
uint32_t timer_rate_mhz();
uint32_t timer_late_count();
void timer_recalibrate();
uint32_t ticks_to_ms(uint32_t a, uint32_t b);
void delay_ms(uint32_t ms);
