// clock.h -- the show's clock in ticks of 1/70 s: tick_now (the manual clock while recording) and
// tick arithmetic.
#pragma once

#include <cstdint>

uint32_t tick_now();
// Manual on: the clock holds its value and moves by clock_advance alone. Off: it reads the tick
// counter again.
void clock_set_manual(int on);
// Off, the clock going on from the manual clock's value: from now on it reads the tick counter
// plus the manual clock's lead over it (a run that played up to a moment of the show goes on
// live from there). Until clock_set_manual.
void clock_leave_manual();
void clock_advance();
void clock_set(uint32_t t); // sets the manual clock's value (tests start it anywhere)
int clock_is_manual();
uint32_t ticks_between(uint32_t a, uint32_t b);
uint32_t ticks_to_ms(uint32_t a, uint32_t b);
