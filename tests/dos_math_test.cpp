// dos_math_test.cpp -- the DOS image's sin, exp, log, pow and floor against the host's libm.
//
// The maths file is compiled here under rt_ names. Where the two differ, the exact value must lie
// within a hair of the midpoint between them (the host's libm, accurate to about 0.55 ulp, is the
// one that misrounds such near-ties; ours rounds once from about 100 bits).
#define RT_MATH_NAME(name) rt_##name
#include "platform/dos/runtime/math.cpp"

#include "dos_checks/show_math_args.inc"
#include "gfx/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

uint64_t bits(double v) {
    return std::bit_cast<uint64_t>(v);
}

// How far an unrounded value y 2^k lies from the midpoint of a and b, in ulps of a and b.
double midpoint_distance(DD y, int k, double a, double b) {
    const double sa = std::ldexp(a, -k), sb = std::ldexp(b, -k);
    const double off = 0.5 * ((sa - y.hi) + (sb - y.hi)) - y.lo;
    return std::fabs(off) / std::fabs(sb - sa);
}

enum Fn { SIN, EXP, LOG, POW };
const char* const FN_NAMES[] = {"sin", "exp", "log", "pow"};

struct Outcome {
    long total = 0;
    long differ = 0;       // results not equal bit for bit
    long not_near_tie = 0; // differences that are not near-ties: faults of ours
    std::string first_fault;
};

double ours(Fn f, double x, double y) {
    switch (f) {
    case SIN: return rt_sin(x);
    case EXP: return rt_exp(x);
    case LOG: return rt_log(x);
    default: return rt_pow(x, y);
    }
}

double host(Fn f, double x, double y) {
    switch (f) {
    case SIN: return std::sin(x);
    case EXP: return std::exp(x);
    case LOG: return std::log(x);
    default: return std::pow(x, y);
    }
}

// The unrounded value behind our result, as y 2^k (finite, normal results only).
DD unrounded(Fn f, double x, double y, int* k) {
    *k = 0;
    switch (f) {
    case SIN: return sin_dd(x);
    case EXP: return exp_reduced(DD{x, 0.0}, k);
    case LOG: return log_dd(x);
    default: return exp_reduced(dd_mul_d(log_dd(std::fabs(x)), y), k);
    }
}

void check(Fn f, double x, double y, Outcome* o) {
    o->total++;
    const double a = ours(f, x, y), b = host(f, x, y);
    if (bits(a) == bits(b)) return;
    o->differ++;
    bool near_tie = false;
    if (std::isnormal(a) && std::isnormal(b) && std::nextafter(a, b) == b) {
        int k;
        const DD u = unrounded(f, x, y, &k);
        const double sign = (f == POW && a < 0.0) ? -1.0 : 1.0;
        near_tie = midpoint_distance(DD{sign * u.hi, sign * u.lo}, k, a, b) < 1.0 / 16;
    }
    if (!near_tie && o->not_near_tie++ == 0) {
        char line[200];
        std::snprintf(line, sizeof line, "%s(%a, %a): ours %a, host %a", FN_NAMES[f], x, y, a, b);
        o->first_fault = line;
    }
}

// The arguments of the show's two sine tables: 2 pi i / 1024, as both tables compute them.
std::vector<double> sine_table_args() {
    std::vector<double> v;
    for (int i = 0; i < 1024; i++) v.push_back(2.0 * M_PI * i / 1024.0);
    return v;
}

TEST(DosMath, ShowArgumentsGiveTheHostsResultsOrAHostMisroundedNearTie) {
    Outcome o[4];
    for (double x : sine_table_args()) check(SIN, x, 0.0, &o[SIN]);
    for (size_t r = 0; r < std::size(SHOW_ZOOM_RATIOS); r++) {
        check(LOG, SHOW_ZOOM_RATIOS[r], 0.0, &o[LOG]);
        const double l = std::log(SHOW_ZOOM_RATIOS[r]);
        for (int i = 0; i < SHOW_ZOOM_STEP_COUNTS[r]; i++)
            check(EXP, l * SHOW_ZOOM_STEPS[r][i] / 4096.0, 0.0, &o[EXP]);
    }
    for (double z : SHOW_SPLINE_ZOOMS) check(LOG, z, 0.0, &o[LOG]);
    for (double z : {16.0, 16384.0}) check(LOG, z, 0.0, &o[LOG]);
    for (double x : SHOW_SPLINE_EXP_ARGS) check(EXP, x, 0.0, &o[EXP]);
    for (const auto& p : SHOW_POW_ARGS) check(POW, p[0], p[1], &o[POW]);
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(FN_NAMES[f]);
        EXPECT_EQ(o[f].not_near_tie, 0) << o[f].first_fault;
        std::printf("[ figures  ] show's %s arguments: %ld, differing from the host: %ld\n",
                    FN_NAMES[f], o[f].total, o[f].differ);
    }
    // exp, log and pow agree everywhere the show calls them. sin differs at one table argument
    // (i = 27) on a host whose libm rounds a value 0.4986 ulp above a double the wrong way; what
    // the show makes of it, the tables, is checked below.
    EXPECT_EQ(o[EXP].differ + o[LOG].differ + o[POW].differ, 0);
}

// What the show makes of sin: both tables built with our sin equal the ones built with the host's.
TEST(DosMath, SineTablesAreTheHostsOnes) {
    for (double amplitude : {256.0, 1024.0}) {
        for (int i = 0; i < 1024; i++) {
            const double x = 2.0 * M_PI * i / 1024.0;
            const double want = std::floor(amplitude * std::sin(x) + 0.5);
            ASSERT_EQ(rt_floor(amplitude * rt_sin(x) + 0.5), want) << amplitude << " " << i;
        }
    }
    Camera cam;
    camera_init(&cam);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(camera_sine[i],
                  int32_t(rt_floor(1024.0 * rt_sin(2.0 * M_PI * i / 1024.0) + 0.5)));
}

// A fixed xorshift sequence, so every run draws the same sample.
struct Sample {
    uint64_t s = 0x9e3779b97f4a7c15u;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1p-53; }
    // Any finite positive double, spread evenly over the exponents.
    double positive() {
        for (;;) {
            const double v = std::bit_cast<double>(next() >> 1);
            if (std::isfinite(v) && v > 0.0) return v;
        }
    }
};

TEST(DosMath, RandomSampleDiffersFromTheHostOnlyAtNearTies) {
    Sample g;
    Outcome o[4];
    constexpr int N = 100000;
    // Every easing fraction of the show's zoom ratios, not only those a recording meets.
    for (double r : SHOW_ZOOM_RATIOS)
        for (int e = 0; e <= 4096; e++) check(EXP, std::log(r) * e / 4096.0, 0.0, &o[EXP]);
    for (int i = 0; i < N; i++) {
        check(SIN, g.uniform(-7.0, 7.0), 0.0, &o[SIN]);
        check(SIN, std::ldexp(g.uniform(-1.0, 1.0), int(g.next() % 1100) - 60), 0.0, &o[SIN]);
        check(EXP, g.uniform(-745.0, 709.7), 0.0, &o[EXP]);
        check(EXP, g.uniform(-3.0, 7.0), 0.0, &o[EXP]);
        check(LOG, g.positive(), 0.0, &o[LOG]);
        check(LOG, g.uniform(0.5, 2.0), 0.0, &o[LOG]);
        check(POW, g.uniform(0.0, 4.0), g.uniform(-60.0, 60.0), &o[POW]);
        check(POW, g.uniform(-3.0, 0.0), double(int(g.next() % 101) - 50), &o[POW]);
    }
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(FN_NAMES[f]);
        EXPECT_EQ(o[f].not_near_tie, 0) << o[f].first_fault;
        std::printf("[ figures  ] random %s: %ld, differing from the host: %ld\n", FN_NAMES[f],
                    o[f].total, o[f].differ);
        // The host misrounds a few in a thousand at most.
        EXPECT_LT(o[f].differ, o[f].total / 200);
    }
}

// Special values and the edges of the ranges: these the host gets right, so they must be equal.
TEST(DosMath, SpecialValuesAreTheHostsBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    const double one[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.5,
                          -0.5,
                          2.0,
                          inf,
                          -inf,
                          tiny,
                          -tiny,
                          big,
                          -big,
                          1e-300,
                          1e300,
                          709.78,
                          709.79,
                          -708.4,
                          -745.13,
                          -745.14,
                          -744.0,
                          -740.0,
                          3.0,
                          -2.5,
                          0x1p-27,
                          -0x1p-27,
                          0x1.921fb54442d18p+0,
                          0x1.921fb54442d18p+1,
                          1e22,
                          0x1p1000,
                          0x1.8p52,
                          4503599627370495.5,
                          -4503599627370495.5,
                          0.9999999999999999};
    for (double x : one) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bits(rt_floor(x)), bits(std::floor(x)));
        EXPECT_EQ(bits(rt_sin(x)), bits(std::sin(x)));
        EXPECT_EQ(bits(rt_exp(x)), bits(std::exp(x)));
        if (!std::isnan(std::log(x)))
            EXPECT_EQ(bits(rt_log(x)), bits(std::log(x)));
        else
            EXPECT_TRUE(std::isnan(rt_log(x)));
    }
    EXPECT_TRUE(std::isnan(rt_sin(nan)) && std::isnan(rt_exp(nan)) && std::isnan(rt_log(nan)));
    EXPECT_TRUE(std::isnan(rt_floor(nan)));
    const double pow_args[] = {0.0,   -0.0,      1.0,       -1.0,   0.5,     -0.5, 2.0,
                               -2.0,  3.0,       -3.0,      inf,    -inf,    nan,  1e-300,
                               1e300, 0.9999999, 1.0000001, 1024.0, -1075.0, 0.25};
    for (double x : pow_args) {
        for (double y : pow_args) {
            SCOPED_TRACE(std::to_string(x) + " ^ " + std::to_string(y));
            const double want = std::pow(x, y), got = rt_pow(x, y);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(bits(got), bits(want));
        }
    }
}

// floor on every exponent, with and without fraction bits, both signs.
TEST(DosMath, FloorIsExactOnEveryExponent) {
    Sample g;
    for (int e = -1080; e <= 1030; e++) {
        for (int i = 0; i < 40; i++) {
            const double m = g.uniform(1.0, 2.0);
            for (double x : {std::ldexp(m, e), -std::ldexp(m, e)}) {
                ASSERT_EQ(bits(rt_floor(x)), bits(std::floor(x))) << x;
            }
        }
    }
}

} // namespace
