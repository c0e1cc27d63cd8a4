// device.cpp -- machine time in PIT clocks, for every device model.
#include "platform/model/devices/device.h"

// a * m / d rounded down, and rounded up, without overflow. Machine time asks these at every port
// access: while the product fits in 64 bits (hours of machine time) they take no 128-bit division.
uint64_t mul_div(uint64_t a, uint64_t m, uint64_t d) {
    uint64_t p;
    if (!__builtin_mul_overflow(a, m, &p)) return p / d;
    return uint64_t((unsigned __int128)a * m / d);
}

uint64_t mul_div_up(uint64_t a, uint64_t m, uint64_t d) {
    uint64_t p;
    if (!__builtin_mul_overflow(a, m, &p) && !__builtin_add_overflow(p, d - 1, &p)) return p / d;
    return uint64_t(((unsigned __int128)a * m + d - 1) / d);
}

uint64_t pit_clocks(uint64_t ns) {
    return mul_div(ns, PIT_HZ, NS_PER_S);
}

uint64_t pit_clocks_to_ns(uint64_t clk) {
    return mul_div_up(clk, NS_PER_S, PIT_HZ);
}
