// math.cpp -- sin, exp, log, pow and floor for the DOS image, in plain double arithmetic.
//
// Each function evaluates its result in double-double arithmetic (about 100 bits) and rounds once
// at the end, so the result is the correctly rounded double in all but astronomically rare cases:
// the same double the Linux build's libm gives wherever that libm rounds correctly. Every
// intermediate is a double (no long double, no x87 transcendental instruction), so an x87 set to
// 53-bit precision computes exactly what SSE2 does. errno is not set.
//
// RT_MATH_NAME(name) gives the functions their names: the C library's by default; a native test
// compiles this file under other names to compare it with the host's libm.
#include <bit>
#include <cstdint>

#ifndef RT_MATH_NAME
#define RT_MATH_NAME(name) name
#define RT_MATH_LINKAGE extern "C"
#endif
#ifndef RT_MATH_LINKAGE
#define RT_MATH_LINKAGE
#endif

namespace {

// ---- Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2 ----------------------

struct DD {
    double hi, lo;
};

inline DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// |a| >= |b| (or a == 0).
inline DD fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

inline DD split(double a) {
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

inline DD two_prod(double a, double b) {
    const double p = a * b;
    const DD x = split(a);
    const DD y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

inline DD dd_add(DD a, DD b) {
    DD s = two_sum(a.hi, b.hi);
    const DD t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

inline DD dd_add_d(DD a, double b) {
    DD s = two_sum(a.hi, b);
    s.lo += a.lo;
    return fast_two_sum(s.hi, s.lo);
}

inline DD dd_mul(DD a, DD b) {
    DD p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}

inline DD dd_mul_d(DD a, double b) {
    DD p = two_prod(a.hi, b);
    p.lo += a.lo * b;
    return fast_two_sum(p.hi, p.lo);
}

inline DD dd_div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = dd_add(a, dd_mul_d(b, -q1));
    const double q2 = r.hi / b.hi;
    r = dd_add(r, dd_mul_d(b, -q2));
    const double q3 = r.hi / b.hi;
    return dd_add_d(fast_two_sum(q1, q2), q3);
}

inline DD dd_div_d(DD a, double b) {
    return dd_div(a, DD{b, 0.0});
}

// ---- Bits ------------------------------------------------------------------------------------

inline uint64_t bits_of(double x) {
    return std::bit_cast<uint64_t>(x);
}
inline double from_bits(uint64_t b) {
    return std::bit_cast<double>(b);
}
// 2^k for -1022 <= k <= 1023.
inline double pow2(int k) {
    return from_bits(uint64_t(k + 1023) << 52);
}

// ---- Constants -------------------------------------------------------------------------------

// ln 2 in three parts; the first two have 42 significant bits, so k * part is exact for |k| < 2^11.
constexpr double LN2_1 = 0x1.62e42fefa3800p-1;
constexpr double LN2_2 = 0x1.ef35793c76800p-45;
constexpr double LN2_3 = -0x1.9ff0342542fc3p-90;
constexpr double INV_LN2 = 0x1.71547652b82fep+0;
constexpr DD PI_2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double PI_4 = 0x1.921fb54442d18p-1;

// 2 / pi in binary, 32 bits a word, from the first bit after the point.
constexpr uint32_t TWO_OVER_PI[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

// ---- floor -----------------------------------------------------------------------------------

double floor_d(double x) {
    const uint64_t b = bits_of(x);
    const int e = int((b >> 52) & 0x7ff) - 1023;
    if (e >= 52) return x != x ? x + x : x; // integral or infinite; NaN quietened
    if (e < 0) {
        if ((b << 1) == 0) return x; // +-0
        return (b >> 63) ? -1.0 : 0.0;
    }
    const uint64_t frac = (uint64_t(1) << (52 - e)) - 1;
    if ((b & frac) == 0) return x;
    const double t = from_bits(b & ~frac);
    return (b >> 63) ? t - 1.0 : t;
}

// Nearest integer, ties away from zero (for |x| < 2^52).
inline double round_d(double x) {
    return x < 0.0 ? -floor_d(-x + 0.5) : floor_d(x + 0.5);
}

// ---- exp -------------------------------------------------------------------------------------

// exp(x) - 1 for |s| <= 2^-9, to about 2^-110 relative.
DD expm1_small(DD s) {
    DD q = {1.0, 0.0};
    for (int n = 11; n >= 2; n--) q = dd_add_d(dd_div_d(dd_mul(q, s), double(n)), 1.0);
    return dd_mul(q, s);
}

// exp(hi + lo) = y 2^k with y in about [1/sqrt 2, sqrt 2], for |hi| < 746.
DD exp_reduced(DD x, int* k_out) {
    const double k = round_d(x.hi * INV_LN2);
    // r = x - k ln 2: the first two products are exact and the first difference is too
    // (Sterbenz), so r keeps about 125 bits.
    DD r = two_sum(x.hi - k * LN2_1, -k * LN2_2);
    r = dd_add(r, two_prod(-k, LN2_3));
    r = dd_add_d(r, x.lo);
    // exp(r) = (exp(r / 256))^256, carried as u = exp(.) - 1 so that small values keep their bits.
    DD u = expm1_small(DD{r.hi * 0x1p-8, r.lo * 0x1p-8});
    for (int i = 0; i < 8; i++) u = dd_add(dd_mul_d(u, 2.0), dd_mul(u, u));
    *k_out = int(k);
    return dd_add_d(u, 1.0);
}

// y 2^ki rounded once.
double scale_round(DD y, int ki) {
    if (ki >= -1021) { // y >= 1/sqrt 2, so the result is normal
        if (ki <= 1023) return y.hi * pow2(ki);
        return y.hi * pow2(ki - 1) * 2.0;
    }
    if (ki < -1076) return 0x1p-1022 * 0x1p-1022;
    // Maybe subnormal: scale to units of 2^-1074 and round hi + lo to an integer once.
    const double t = y.hi * pow2(ki + 1074);
    const double l = y.lo * pow2(ki + 1074);
    double f = floor_d(t);
    const double d = (t - f) + l; // -1/2 <= d < 3/2
    const bool f_odd = floor_d(f * 0.5) * 2.0 != f;
    if (d > 0.5 || (d == 0.5 && f_odd))
        f += 1.0;
    else if (d == -0.5 && f_odd)
        f -= 1.0;
    return f * 0x1p-52 * 0x1p-1022;
}

// exp(hi + lo), rounded once. The caller has dealt with NaN.
double exp_dd(DD x) {
    if (x.hi > 709.8) return 0x1p1023 * 2.0;         // overflows to infinity
    if (x.hi < -745.2) return 0x1p-1022 * 0x1p-1022; // underflows to zero
    int k;
    const DD y = exp_reduced(x, &k);
    return scale_round(y, k);
}

// ---- log -------------------------------------------------------------------------------------

// log(x) for a positive finite x, to about 2^-100 relative.
DD log_dd(double x) {
    uint64_t b = bits_of(x);
    int e = int(b >> 52) - 1023;
    if (e == -1023) { // subnormal
        b = bits_of(x * 0x1p54);
        e = int(b >> 52) - 1023 - 54;
    }
    double m = from_bits((b & 0x000fffffffffffffu) | 0x3ff0000000000000u);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        e += 1;
    }
    // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716; m - 1 is exact.
    const DD s = dd_div(DD{m - 1.0, 0.0}, two_sum(m, 1.0));
    const DD s2 = dd_mul(s, s);
    DD q = dd_div_d(DD{1.0, 0.0}, 45.0);
    for (int n = 21; n >= 0; n--) q = dd_add(dd_div_d(DD{1.0, 0.0}, 2.0 * n + 1.0), dd_mul(q, s2));
    const DD log_m = dd_mul_d(dd_mul(s, q), 2.0);
    const double k = double(e);
    DD r = two_sum(k * LN2_1, k * LN2_2);
    r = dd_add(r, two_prod(k, LN2_3));
    return dd_add(r, log_m);
}

// ---- sin -------------------------------------------------------------------------------------

// sin r and cos r for |r| <= pi/4 + a little.
DD sin_kernel(DD r) {
    const DD r2 = dd_mul(r, r);
    DD q = {1.0, 0.0};
    for (int n = 15; n >= 1; n--) {
        const DD t = dd_div_d(dd_mul(q, r2), double((2 * n) * (2 * n + 1)));
        q = dd_add_d(DD{-t.hi, -t.lo}, 1.0);
    }
    return dd_mul(r, q);
}

DD cos_kernel(DD r) {
    const DD r2 = dd_mul(r, r);
    DD q = {1.0, 0.0};
    for (int n = 15; n >= 1; n--) {
        const DD t = dd_div_d(dd_mul(q, r2), double((2 * n - 1) * (2 * n)));
        q = dd_add_d(DD{-t.hi, -t.lo}, 1.0);
    }
    return q;
}

// Bits pos .. pos + 31 (pos >= 0) of a little-endian number of n 32-bit limbs, zero beyond it.
uint32_t limb_bits(const uint32_t* p, int n, int pos) {
    const int base = pos / 32;
    const uint32_t lo = base < n ? p[base] : 0;
    const uint32_t hi = base + 1 < n ? p[base + 1] : 0;
    return uint32_t(((uint64_t(hi) << 32) | lo) >> (pos % 32));
}

// x = q pi/2 + r with |r| <= pi/4 (about), for a finite x >= pi/4: returns q mod 4.
// x * 2/pi is formed exactly enough from 2/pi's bits (the leading bits that only add multiples
// of 4 are skipped), so even x near a multiple of pi/2 keeps over 100 bits of r.
int reduce_pi_2(double x, DD* r) {
    constexpr int K = 8; // words of 2/pi taken
    const uint64_t b = bits_of(x);
    const int E = int(b >> 52) - 1075; // x = M 2^E
    const uint64_t M = (b & 0x000fffffffffffffu) | 0x0010000000000000u;
    const int j0 = E < 34 ? 0 : (E - 2) / 32;
    // P = M * (words j0 .. j0 + K - 1 as one integer); its lowest bit weighs 2^(E - 32 (j0 + K)).
    constexpr int N = K + 3;
    uint32_t P[N] = {};
    const uint32_t m_lo = uint32_t(M), m_hi = uint32_t(M >> 32);
    for (int i = 0; i < K; i++) {
        const uint32_t w = TWO_OVER_PI[j0 + i];
        const int at = K - 1 - i;
        uint64_t c = uint64_t(w) * m_lo;
        for (int l = at; c != 0 && l < N; l++) {
            c += P[l];
            P[l] = uint32_t(c);
            c >>= 32;
        }
        c = uint64_t(w) * m_hi;
        for (int l = at + 1; c != 0 && l < N; l++) {
            c += P[l];
            P[l] = uint32_t(c);
            c >>= 32;
        }
    }
    const int sh = 32 * (j0 + K) - E; // fraction bits, at least 223
    int q = int(limb_bits(P, N, sh) & 3);
    double sign = 1.0;
    if (limb_bits(P, N, sh - 1) & 1) { // fraction >= 1/2: take it as fraction - 1
        q = (q + 1) & 3;
        sign = -1.0;
        uint64_t c = 1; // two's complement of P: its fraction bits become 2^sh - fraction
        for (int l = 0; l < N; l++) {
            c += uint32_t(~P[l]);
            P[l] = uint32_t(c);
            c >>= 32;
        }
    }
    // The top 192 bits of the fraction, from its smallest piece up.
    DD f = {0.0, 0.0};
    for (int k = 5; k >= 0; k--) {
        const double piece = double(limb_bits(P, N, sh - 32 * (k + 1))) * pow2(-32 * (k + 1));
        f = dd_add_d(f, piece);
    }
    const DD y = dd_mul(f, PI_2);
    *r = {sign * y.hi, sign * y.lo};
    return q;
}

} // namespace

RT_MATH_LINKAGE double RT_MATH_NAME(floor)(double x) {
    return floor_d(x);
}

RT_MATH_LINKAGE double RT_MATH_NAME(exp)(double x) {
    if (x != x) return x + x;
    return exp_dd(DD{x, 0.0});
}

RT_MATH_LINKAGE double RT_MATH_NAME(log)(double x) {
    if (x != x) return x + x;
    if (x < 0.0) return (x - x) / (x - x); // NaN, invalid
    if (x == 0.0) return -1.0 / (x * x);   // -infinity, divide by zero
    if (x > 0x1.fffffffffffffp1023) return x;
    return log_dd(x).hi;
}

namespace {

// sin x before its rounding, for a finite x with |x| >= 2^-26.
DD sin_dd(double x) {
    const double ax = x < 0.0 ? -x : x;
    DD r = {ax, 0.0};
    int q = 0;
    if (ax > PI_4) q = reduce_pi_2(ax, &r);
    DD v = (q & 1) ? cos_kernel(r) : sin_kernel(r);
    if ((q >= 2) != (x < 0.0)) v = {-v.hi, -v.lo};
    return v;
}

} // namespace

RT_MATH_LINKAGE double RT_MATH_NAME(sin)(double x) {
    const double ax = x < 0.0 ? -x : x;
    if (!(ax <= 0x1.fffffffffffffp1023)) return x - x; // NaN for NaN and infinities
    if (ax < 0x1p-26) return x;                        // x^3/6 is below half an ulp of x
    return sin_dd(x).hi;
}

namespace {

// 0 not an integer, 1 an even integer, 2 an odd integer (y finite).
int integer_kind(double y) {
    if (floor_d(y) != y) return 0;
    const double ay = y < 0.0 ? -y : y;
    if (ay >= 0x1p53) return 1;
    return floor_d(ay * 0.5) * 2.0 != ay ? 2 : 1;
}

} // namespace

RT_MATH_LINKAGE double RT_MATH_NAME(pow)(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ax = from_bits(bits_of(x) & ~(uint64_t(1) << 63));
    const double ay = from_bits(bits_of(y) & ~(uint64_t(1) << 63));
    constexpr double MAX = 0x1.fffffffffffffp1023;
    if (ay > MAX) { // y infinite
        if (ax == 1.0) return 1.0;
        return (ax < 1.0) == (y < 0.0) ? ay : 0.0;
    }
    const int kind = integer_kind(y);
    const bool negative = x < 0.0 || (x == 0.0 && (bits_of(x) >> 63));
    const bool odd_result = negative && kind == 2;
    if (ax == 0.0 || ax > MAX) { // +-0 or +-infinity
        const bool big = (ax == 0.0) == (y < 0.0);
        double v = 0.0;
        if (big) v = ax == 0.0 ? 1.0 / ax : ax; // infinity (divide by zero from a zero)
        return odd_result ? -v : v;
    }
    if (x < 0.0 && kind == 0) return (x - x) / (x - x); // NaN, invalid
    const DD l = log_dd(ax);
    const DD p = dd_mul_d(l, y);
    const double v = exp_dd(p);
    return odd_result ? -v : v;
}
