// rt_libgcc.cpp -- the compiler's helpers for 64-bit arithmetic and bit counts on a 32-bit
// target: division in 32-bit divide steps, shifts and products by halves.
#include "platform/dos/runtime/rt.h"

namespace {

// Nothing here may be written with a 64-bit divide or a builtin bit count: on the 32-bit target
// those are calls of the very functions this file defines.
uint32_t hi(uint64_t v) {
    return uint32_t(v >> 32);
}
uint32_t lo(uint64_t v) {
    return uint32_t(v);
}
uint64_t join(uint32_t h, uint32_t l) {
    return (uint64_t(h) << 32) | l;
}

// (hi:lo) / d with hi < d, so that the quotient fits 32 bits: the 486's own divide.
uint32_t divide_64_32(uint32_t h, uint32_t l, uint32_t d, uint32_t* remainder) {
#if defined(__i386__)
    uint32_t q, r;
    __asm__("divl %4" : "=a"(q), "=d"(r) : "a"(l), "d"(h), "rm"(d));
    *remainder = r;
    return q;
#else
    const uint64_t n = join(h, l); // a 64-bit host divides this itself
    *remainder = uint32_t(n % d);
    return uint32_t(n / d);
#endif
}

int leading_zeros(uint32_t v) { // v != 0
    int n = 0;
    if (v <= 0x0000FFFFu) n += 16, v <<= 16;
    if (v <= 0x00FFFFFFu) n += 8, v <<= 8;
    if (v <= 0x0FFFFFFFu) n += 4, v <<= 4;
    if (v <= 0x3FFFFFFFu) n += 2, v <<= 2;
    if (v <= 0x7FFFFFFFu) n += 1;
    return n;
}

uint64_t negate(uint64_t v) {
    return ~v + 1;
}
uint64_t magnitude(int64_t v) {
    return v < 0 ? negate(uint64_t(v)) : uint64_t(v);
}

} // namespace

uint64_t rt_udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
    const uint32_t dh = hi(d), dl = lo(d), nh = hi(n), nl = lo(n);
    if (!dh) {
        uint32_t r;
        if (nh < dl) { // one divide (a divisor of 0 traps in the next branch, as the CPU does)
            const uint32_t q = divide_64_32(nh, nl, dl, &r);
            if (remainder) *remainder = r;
            return q;
        }
        const uint32_t qh = nh / dl; // two: the high word, then the rest with its remainder
        const uint32_t ql = divide_64_32(nh - qh * dl, nl, dl, &r);
        if (remainder) *remainder = r;
        return join(qh, ql);
    }
    // A divisor of more than 32 bits: the quotient fits 32. Estimated from the divisor's top 32
    // bits, normalised, and half the dividend (so the divide cannot overflow); the estimate is
    // the quotient or one more, which the remainder tells.
    const int s = leading_zeros(dh);
    const uint32_t top = s ? (dh << s) | (dl >> (32 - s)) : dh;
    uint32_t unused;
    const uint32_t q1 = divide_64_32(nh >> 1, (nl >> 1) | (nh << 31), top, &unused);
    uint32_t q = q1 >> (31 - s);
    if (q) --q;
    uint64_t r = n - uint64_t(q) * d;
    if (r >= d) {
        ++q;
        r -= d;
    }
    if (remainder) *remainder = r;
    return q;
}

uint64_t rt_udivdi3(uint64_t n, uint64_t d) {
    return rt_udivmoddi4(n, d, nullptr);
}

uint64_t rt_umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    rt_udivmoddi4(n, d, &r);
    return r;
}

// Truncating toward zero: the quotient negative when the signs differ, the remainder with the
// dividend's sign.
int64_t rt_divmoddi4(int64_t n, int64_t d, int64_t* remainder) {
    uint64_t r;
    uint64_t q = rt_udivmoddi4(magnitude(n), magnitude(d), &r);
    if ((n < 0) != (d < 0)) q = negate(q);
    if (n < 0) r = negate(r);
    if (remainder) *remainder = int64_t(r);
    return int64_t(q);
}

int64_t rt_divdi3(int64_t n, int64_t d) {
    return rt_divmoddi4(n, d, nullptr);
}

int64_t rt_moddi3(int64_t n, int64_t d) {
    int64_t r;
    rt_divmoddi4(n, d, &r);
    return r;
}

int64_t rt_muldi3(int64_t a, int64_t b) {
    const uint64_t x = uint64_t(a), y = uint64_t(b);
    const uint32_t xl = lo(x), yl = lo(y);
    // The low halves' full product, the cross products only in the high half.
    const uint32_t a0 = xl & 0xFFFF, a1 = xl >> 16, b0 = yl & 0xFFFF, b1 = yl >> 16;
    const uint32_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint32_t middle = (p00 >> 16) + (p01 & 0xFFFF) + (p10 & 0xFFFF);
    const uint32_t low = (p00 & 0xFFFF) | (middle << 16);
    const uint32_t high =
        p11 + (p01 >> 16) + (p10 >> 16) + (middle >> 16) + xl * hi(y) + hi(x) * yl;
    return int64_t(join(high, low));
}

int64_t rt_ashldi3(int64_t a, int shift) {
    const uint64_t v = uint64_t(a);
    shift &= 63;
    if (!shift) return a;
    if (shift >= 32) return int64_t(join(lo(v) << (shift - 32), 0));
    return int64_t(join((hi(v) << shift) | (lo(v) >> (32 - shift)), lo(v) << shift));
}

uint64_t rt_lshrdi3(uint64_t v, int shift) {
    shift &= 63;
    if (!shift) return v;
    if (shift >= 32) return join(0, hi(v) >> (shift - 32));
    return join(hi(v) >> shift, (lo(v) >> shift) | (hi(v) << (32 - shift)));
}

int64_t rt_ashrdi3(int64_t a, int shift) {
    const uint64_t v = uint64_t(a);
    const uint32_t sign = a < 0 ? 0xFFFFFFFFu : 0;
    shift &= 63;
    if (!shift) return a;
    if (shift >= 32) return int64_t(join(sign, uint32_t(int32_t(hi(v)) >> (shift - 32))));
    return int64_t(
        join(uint32_t(int32_t(hi(v)) >> shift), (lo(v) >> shift) | (hi(v) << (32 - shift))));
}

int rt_popcountsi2(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return int((v * 0x01010101u) >> 24);
}

int rt_popcountdi2(uint64_t v) {
    return rt_popcountsi2(hi(v)) + rt_popcountsi2(lo(v));
}

int rt_ctzsi2(uint32_t v) {
    int n = 0;
    if (!(v & 0xFFFF)) n += 16, v >>= 16;
    if (!(v & 0xFF)) n += 8, v >>= 8;
    if (!(v & 0xF)) n += 4, v >>= 4;
    if (!(v & 0x3)) n += 2, v >>= 2;
    if (!(v & 0x1)) n += 1;
    return n;
}

int rt_ctzdi2(uint64_t v) {
    return lo(v) ? rt_ctzsi2(lo(v)) : 32 + rt_ctzsi2(hi(v));
}

int rt_clzsi2(uint32_t v) {
    return leading_zeros(v);
}

int rt_clzdi2(uint64_t v) {
    return hi(v) ? rt_clzsi2(hi(v)) : 32 + rt_clzsi2(lo(v));
}

int rt_ffssi2(uint32_t v) {
    return v ? rt_ctzsi2(v) + 1 : 0;
}

int rt_ffsdi2(uint64_t v) {
    return v ? rt_ctzdi2(v) + 1 : 0;
}

uint32_t rt_bswapsi2(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint64_t rt_bswapdi2(uint64_t v) {
    return join(rt_bswapsi2(lo(v)), rt_bswapsi2(hi(v)));
}

int rt_paritysi2(uint32_t v) {
    return rt_popcountsi2(v) & 1;
}

int rt_paritydi2(uint64_t v) {
    return rt_popcountdi2(v) & 1;
}

int rt_cmpdi2(int64_t a, int64_t b) {
    return a < b ? 0 : a == b ? 1 : 2;
}

int rt_ucmpdi2(uint64_t a, uint64_t b) {
    return a < b ? 0 : a == b ? 1 : 2;
}

int64_t rt_negdi2(int64_t a) {
    return int64_t(negate(uint64_t(a)));
}

RT_LIBC(__udivmoddi4, rt_udivmoddi4)
RT_LIBC(__divmoddi4, rt_divmoddi4)
RT_LIBC(__udivdi3, rt_udivdi3)
RT_LIBC(__umoddi3, rt_umoddi3)
RT_LIBC(__divdi3, rt_divdi3)
RT_LIBC(__moddi3, rt_moddi3)
RT_LIBC(__muldi3, rt_muldi3)
RT_LIBC(__ashldi3, rt_ashldi3)
RT_LIBC(__ashrdi3, rt_ashrdi3)
RT_LIBC(__lshrdi3, rt_lshrdi3)
RT_LIBC(__popcountsi2, rt_popcountsi2)
RT_LIBC(__popcountdi2, rt_popcountdi2)
RT_LIBC(__ctzsi2, rt_ctzsi2)
RT_LIBC(__ctzdi2, rt_ctzdi2)
RT_LIBC(__clzsi2, rt_clzsi2)
RT_LIBC(__clzdi2, rt_clzdi2)
RT_LIBC(__ffssi2, rt_ffssi2)
RT_LIBC(__ffsdi2, rt_ffsdi2)
RT_LIBC(__bswapsi2, rt_bswapsi2)
RT_LIBC(__bswapdi2, rt_bswapdi2)
RT_LIBC(__paritysi2, rt_paritysi2)
RT_LIBC(__paritydi2, rt_paritydi2)
RT_LIBC(__cmpdi2, rt_cmpdi2)
RT_LIBC(__ucmpdi2, rt_ucmpdi2)
RT_LIBC(__negdi2, rt_negdi2)
