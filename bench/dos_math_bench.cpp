// dos_math_bench.cpp -- time per call of the DOS image's sin, exp, log and pow against the host's.
//
// The DOS image's maths (compiled here natively under rt_ names) is double-double arithmetic
// rounded once, several times slower than the host's libm; the show calls it a few thousand
// times in all (the sine tables once, exp and pow once a frame in the camera scenes).
#define RT_MATH_NAME(name) rt_##name
#include "platform/dos/runtime/math.cpp"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// Arguments like the show's: angles of the sine tables, log zooms, zoom ratios.
constexpr int N = 1024;
struct Args {
    double angle[N], log_zoom[N], ratio[N];
    Args() {
        for (int i = 0; i < N; i++) {
            angle[i] = 2.0 * M_PI * i / 1024.0;
            log_zoom[i] = 2.7 + 7.0 * i / N;
            ratio[i] = 0.05 + 3.0 * i / N;
        }
    }
};
const Args args;

template <double (*F)(double)>
void unary(benchmark::State& state, const double* in) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(in[i]));
        i = (i + 1) & (N - 1);
    }
}

template <double (*F)(double, double)>
void binary(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(0.5, args.ratio[i]));
        i = (i + 1) & (N - 1);
    }
}

double host_sin(double x) {
    return std::sin(x);
}
double host_exp(double x) {
    return std::exp(x);
}
double host_log(double x) {
    return std::log(x);
}
double host_pow(double x, double y) {
    return std::pow(x, y);
}

void BM_DosSin(benchmark::State& s) {
    unary<rt_sin>(s, args.angle);
}
void BM_HostSin(benchmark::State& s) {
    unary<host_sin>(s, args.angle);
}
void BM_DosExp(benchmark::State& s) {
    unary<rt_exp>(s, args.log_zoom);
}
void BM_HostExp(benchmark::State& s) {
    unary<host_exp>(s, args.log_zoom);
}
void BM_DosLog(benchmark::State& s) {
    unary<rt_log>(s, args.ratio);
}
void BM_HostLog(benchmark::State& s) {
    unary<host_log>(s, args.ratio);
}
void BM_DosPow(benchmark::State& s) {
    binary<rt_pow>(s);
}
void BM_HostPow(benchmark::State& s) {
    binary<host_pow>(s);
}

BENCHMARK(BM_DosSin);
BENCHMARK(BM_HostSin);
BENCHMARK(BM_DosExp);
BENCHMARK(BM_HostExp);
BENCHMARK(BM_DosLog);
BENCHMARK(BM_HostLog);
BENCHMARK(BM_DosPow);
BENCHMARK(BM_HostPow);

} // namespace
