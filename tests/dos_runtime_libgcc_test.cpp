// dos_runtime_libgcc_test.cpp -- the DOS runtime's 64-bit helpers and bit counts against the
// compiler's own arithmetic, and its 8-byte atomics' results.
#include "platform/dos/runtime/rt.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Values at the edges of the 16- and 32-bit digits the division works in.
std::vector<uint64_t> edges() {
    std::vector<uint64_t> v = {0, 1, 2, 3, 7, 10, 70, 315, 1000, 22050, 1193182};
    for (int bits : {15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64}) {
        // Zero stands in for 2^64, which does not fit: p - 1 and p - 2 then wrap to the two
        // largest values, while p and p + 1 are skipped as they would only repeat 0 and 1. For 16
        // bits the four values are 65535, 65534, 65536 and 65537.
        const uint64_t p = bits == 64 ? 0 : uint64_t(1) << bits;
        v.push_back(p - 1);
        v.push_back(p - 2);
        if (p) v.push_back(p), v.push_back(p + 1);
    }
    v.push_back(0x8000000080000000ull);
    v.push_back(0xFFFFFFFF00000000ull);
    v.push_back(0x00000000FFFFFFFFull);
    v.push_back(0x0000FFFF0000FFFFull);
    v.push_back(0xFFFF0000FFFF0000ull);
    v.push_back(0x7FFF800000000000ull);
    v.push_back(0x0000800000008000ull);
    return v;
}

// The divisor must not be zero. The remainder starts at an arbitrary value so that a helper that
// forgets to store it is noticed, and the last call checks that a caller may pass null when it
// wants only the quotient.
void check_unsigned(uint64_t n, uint64_t d) {
    uint64_t r = 12345;
    ASSERT_EQ(rt_udivmoddi4(n, d, &r), n / d) << n << " / " << d;
    ASSERT_EQ(r, n % d) << n << " % " << d;
    ASSERT_EQ(rt_udivdi3(n, d), n / d);
    ASSERT_EQ(rt_umoddi3(n, d), n % d);
    EXPECT_EQ(rt_udivmoddi4(n, d, nullptr), n / d);
}

// C++ division rounds toward zero and the remainder takes the dividend's sign, so -7 / 2 must give
// -3 and -1. Pairs that have no defined result are passed over, which lets callers hand in any
// operands.
void check_signed(int64_t n, int64_t d) {
    if (d == 0 || (n == INT64_MIN && d == -1)) return; // the CPU traps on both
    int64_t r = 12345;
    ASSERT_EQ(rt_divmoddi4(n, d, &r), n / d) << n << " / " << d;
    ASSERT_EQ(r, n % d) << n << " % " << d;
    ASSERT_EQ(rt_divdi3(n, d), n / d);
    ASSERT_EQ(rt_moddi3(n, d), n % d);
}

TEST(DosRuntimeLibgcc, DivisionMatchesTheCompilersOnEdgesAndAtRandom) {
    const std::vector<uint64_t> v = edges();
    for (uint64_t n : v) {
        for (uint64_t d : v) {
            if (d) check_unsigned(n, d);
            // The same bits are read as signed here, so the all-ones edge becomes -1 and 2^63
            // becomes INT64_MIN.
            check_signed(int64_t(n), int64_t(d));
        }
    }
    // Random operands of every pair of widths, so each path of the division is taken often.
    std::mt19937_64 rng(64);
    for (int i = 0; i < 400000; ++i) {
        const int nb = int(rng() % 65), db = int(rng() % 65);
        const uint64_t n = nb == 64 ? rng() : rng() & ((uint64_t(1) << nb) - 1);
        uint64_t d = db == 64 ? rng() : rng() & ((uint64_t(1) << db) - 1);
        if (!d) d = 1;
        check_unsigned(n, d);
        check_signed(int64_t(n), int64_t(d));
        // Halving first leaves at most 63 bits, so the negation cannot overflow. It supplies
        // negative dividends of every width, which the line above gives only when bit 63 happens
        // to be set.
        check_signed(-int64_t(n >> 1), int64_t(d));
        // A failed ASSERT inside a helper returns from that helper only; without this test the
        // loop would go on and could report thousands of failures.
        if (HasFatalFailure()) return;
    }
}

// Products that need the carries between the 16-bit halves: the compiler's own product.
TEST(DosRuntimeLibgcc, ProductsShiftsAndComparesMatchTheCompilers) {
    std::mt19937_64 rng(65);
    const std::vector<uint64_t> v = edges();
    for (int i = 0; i < 200000; ++i) {
        // The index first walks through every pair of edges, with the remainder choosing a and the
        // quotient choosing b. With 60 edges that takes 3600 rounds, and round 61 pairs v[1] with
        // v[1]. The rounds after that are random, b being shifted to vary its width.
        const uint64_t a = i < int(v.size() * v.size()) ? v[size_t(i) % v.size()] : rng();
        const uint64_t b =
            i < int(v.size() * v.size()) ? v[size_t(i) / v.size()] : rng() >> (rng() % 64);
        ASSERT_EQ(uint64_t(rt_muldi3(int64_t(a), int64_t(b))), a * b) << a << " * " << b;
        // The compare helpers answer 0 for less, 1 for equal and 2 for greater, not the negative,
        // zero and positive of strcmp.
        ASSERT_EQ(rt_cmpdi2(int64_t(a), int64_t(b)), int64_t(a) < int64_t(b) ? 0 : a == b ? 1 : 2);
        ASSERT_EQ(rt_ucmpdi2(a, b), a < b ? 0 : a == b ? 1 : 2);
        // Subtracting from an unsigned 0 wraps, so the expected value is defined even for
        // INT64_MIN, which is its own negation.
        ASSERT_EQ(uint64_t(rt_negdi2(int64_t(a))), 0 - a);
    }
    for (uint64_t a : v) {
        for (int s = 0; s < 64; ++s) {
            ASSERT_EQ(uint64_t(rt_ashldi3(int64_t(a), s)), a << s) << a << " << " << s;
            ASSERT_EQ(rt_lshrdi3(a, s), a >> s) << a << " >> " << s;
            ASSERT_EQ(rt_ashrdi3(int64_t(a), s), int64_t(a) >> s) << a << " >> " << s;
        }
    }
}

TEST(DosRuntimeLibgcc, BitCountsMatchTheBuiltins) {
    std::mt19937_64 rng(66);
    std::vector<uint64_t> v = edges();
    for (int i = 0; i < 5000; ++i) v.push_back(rng() >> (rng() % 64));
    for (int b = 0; b < 64; ++b) v.push_back(uint64_t(1) << b);
    for (uint64_t x : v) {
        // Takes the low half, or the high half when the low one is zero, so w is zero only if x
        // is. For x = 2^40 the 32-bit counts are tried on 2^8.
        const uint32_t w = uint32_t(x) ? uint32_t(x) : uint32_t(x >> 32);
        ASSERT_EQ(rt_popcountsi2(uint32_t(x)), __builtin_popcount(uint32_t(x)));
        ASSERT_EQ(rt_popcountdi2(x), __builtin_popcountll(x));
        ASSERT_EQ(rt_paritysi2(uint32_t(x)), __builtin_parity(uint32_t(x)));
        ASSERT_EQ(rt_paritydi2(x), __builtin_parityll(x));
        ASSERT_EQ(rt_ffssi2(uint32_t(x)), __builtin_ffs(int(uint32_t(x))));
        ASSERT_EQ(rt_ffsdi2(x), __builtin_ffsll((long long)x));
        ASSERT_EQ(rt_bswapsi2(uint32_t(x)), __builtin_bswap32(uint32_t(x)));
        ASSERT_EQ(rt_bswapdi2(x), __builtin_bswap64(x));
        // The builtins for leading and trailing zeros are undefined for 0, so there is nothing to
        // compare with then.
        if (w) {
            ASSERT_EQ(rt_ctzsi2(w), __builtin_ctz(w)) << w;
            ASSERT_EQ(rt_clzsi2(w), __builtin_clz(w)) << w;
        }
        if (x) {
            ASSERT_EQ(rt_ctzdi2(x), __builtin_ctzll(x)) << x;
            ASSERT_EQ(rt_clzdi2(x), __builtin_clzll(x)) << x;
        }
    }
}

TEST(DosRuntimeLibgcc, EightByteAtomicsGiveTheOldOrNewValueAsNamed) {
    // The steps depend on their order, as each works on the word the last one left. After the OR
    // it holds 0xFFFFFFFFE, the AND cuts that to 0xF0000FFFE, and the XOR with 1 makes it
    // 0xF0000FFFF.
    volatile uint64_t word = 0xFFFFFFFFull;
    EXPECT_EQ(rt_atomic_fetch_add_8(&word, 1, 5), 0xFFFFFFFFull); // the carry crosses the halves
    EXPECT_EQ(rt_atomic_load_8(&word, 5), 0x100000000ull);
    EXPECT_EQ(rt_atomic_sub_fetch_8(&word, 2, 5), 0xFFFFFFFEull);
    EXPECT_EQ(rt_atomic_fetch_or_8(&word, 0xF00000000ull, 5), 0xFFFFFFFEull);
    EXPECT_EQ(rt_atomic_and_fetch_8(&word, 0xF0000FFFFull, 5), 0xF0000FFFEull);
    EXPECT_EQ(rt_atomic_xor_fetch_8(&word, 1, 5), 0xF0000FFFFull);
    EXPECT_EQ(rt_atomic_nand_fetch_8(&word, ~0ull, 5), ~0xF0000FFFFull);
    EXPECT_EQ(rt_atomic_exchange_8(&word, 7, 5), ~0xF0000FFFFull);
    uint64_t expected = 6;
    // The failed exchange leaves 7 in the word and stores it in expected, which is why the same
    // call succeeds the second time without expected being set again.
    EXPECT_FALSE(rt_atomic_compare_exchange_8(&word, &expected, 9, 5, 5));
    EXPECT_EQ(expected, 7u); // what was there
    EXPECT_TRUE(rt_atomic_compare_exchange_8(&word, &expected, 9, 5, 5));
    EXPECT_EQ(word, 9u);
    rt_atomic_store_8(&word, 0x123456789ull, 5);
    // Returns the value from before the subtraction; adding 0 on the next line then shows the
    // 0x23456789 that was left.
    EXPECT_EQ(rt_atomic_fetch_sub_8(&word, 0x100000000ull, 5), 0x123456789ull);
    EXPECT_EQ(rt_atomic_add_fetch_8(&word, 0, 5), 0x023456789ull);
    EXPECT_TRUE(rt_atomic_is_lock_free(4, &word));
    EXPECT_FALSE(rt_atomic_is_lock_free(8, &word));
    // One byte past the start of an aligned word is a misaligned address, so even a 4-byte access
    // there must not be reported as lock-free.
    EXPECT_FALSE(rt_atomic_is_lock_free(4, reinterpret_cast<const volatile char*>(&word) + 1));
}

} // namespace
