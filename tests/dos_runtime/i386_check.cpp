// i386_check.cpp -- the runtime's 64-bit helpers as the 486 build compiles them (its divide
// instruction included), against the compiler's own arithmetic, with their speed beside
// libgcc's. Built and run by scripts/dos-runtime-i386.sh; prints "ok" or the first wrong result.
#include "platform/dos/runtime/rt.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The bit width is drawn first, evenly from 0 to 64, so short operands come up as often as long
// ones; plain 64-bit random numbers would almost all be near full width. Width 3 masks with 7,
// width 0 gives 0, and 64 is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t operand(std::mt19937_64& rng) {
    const int bits = int(rng() % 65);
    return bits == 64 ? rng() : rng() & ((uint64_t(1) << bits) - 1);
}

int fail(const char* what, uint64_t a, uint64_t b) {
    std::printf("wrong: %s of %llu and %llu\n", what, (unsigned long long)a, (unsigned long long)b);
    return 1;
}

} // namespace

int main() {
    std::mt19937_64 rng(486);
    for (int i = 0; i < 3000000; ++i) {
        const uint64_t n = operand(rng);
        uint64_t d = operand(rng);
        if (!d) d = 1;
        uint64_t r;
        if (rt_udivmoddi4(n, d, &r) != n / d || r != n % d) return fail("udivmoddi4", n, d);
        const int64_t sn = int64_t(n), sd = int64_t(d);
        // INT64_MIN / -1 does not fit in 64 bits and would trap in the compiler's own division, so
        // this pair must be ruled out before either side is computed.
        if (!(sn == INT64_MIN && sd == -1) &&
            (rt_divdi3(sn, sd) != sn / sd || rt_moddi3(sn, sd) != sn % sd))
            return fail("divdi3/moddi3", n, d);
        // The expected product is formed unsigned, where overflow wraps; its low 64 bits are the
        // same for signed operands.
        if (uint64_t(rt_muldi3(sn, sd)) != n * d) return fail("muldi3", n, d);
        const int s = int(d % 64);
        if (uint64_t(rt_ashldi3(sn, s)) != n << s || rt_lshrdi3(n, s) != n >> s ||
            rt_ashrdi3(sn, s) != sn >> s)
            return fail("shifts", n, uint64_t(s));
    }
    std::vector<uint64_t> n(4096), d32(4096), d64(4096);
    for (size_t i = 0; i < n.size(); ++i) {
        n[i] = rng();
        // These divisors run from 70 to 0xFFFFFFF + 70 and fit in 32 bits, while nearly all of d64
        // need more. Neither can be zero.
        d32[i] = (rng() & 0xFFFFFFF) + 70;
        d64[i] = (rng() >> 8) + 1;
    }
    for (const auto* dv : {&d32, &d64}) {
        uint64_t ours = 0, theirs = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int round = 0; round < 500; ++round)
            for (size_t i = 0; i < n.size(); ++i) ours += rt_udivdi3(n[i], (*dv)[i]);
        const auto t1 = std::chrono::steady_clock::now();
        for (int round = 0; round < 500; ++round)
            for (size_t i = 0; i < n.size(); ++i) {
                uint64_t a = n[i], b = (*dv)[i];
                __asm__("" : "+r"(a), "+r"(b)); // a real division each time
                theirs += a / b;
            }
        const auto t2 = std::chrono::steady_clock::now();
        // Comparing the sums checks the timed results as well and keeps both loops' work in use.
        if (ours != theirs) return fail("udivdi3 sums", ours, theirs);
        const double count = 500.0 * double(n.size());
        std::printf("%s divisors: %.1f ns a division here, %.1f ns with libgcc\n",
                    dv == &d32 ? "32-bit" : "64-bit",
                    std::chrono::duration<double, std::nano>(t1 - t0).count() / count,
                    std::chrono::duration<double, std::nano>(t2 - t1).count() / count);
    }
    std::puts("ok");
    return 0;
}
