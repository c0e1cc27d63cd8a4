// video_bench.cpp -- the main flow's share of a frame: finding the changed palette span, and the
// present with its palette upload on the modelled machine (virtual clock).
#include "bench/bench_machine.h"
#include "platform/pc.h"
#include "video/video.h"

#include <benchmark/benchmark.h>
#include <cstring>

static void BM_PaletteSpan(benchmark::State& state) {
    Palette a, b;
    for (int i = 0; i < 768; i++) a[i] = b[i] = uint8_t(i & 63);
    if (state.range(0)) { // a fade: every scene entry changes
        b[0] ^= 1;
        b[719] ^= 1;
    }
    int lo = 0, hi = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(palette_span(a, b, &lo, &hi));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaletteSpan)->Arg(0)->Arg(1);

// One frame as a scene ends it: a palette change of 240 entries, then the present (which waits
// for the next tick of the virtual machine and copies 64000 bytes to VGA memory).
static void BM_FadeAndPresent(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    uint8_t level = 0;
    for (auto _ : state) {
        level = uint8_t((level + 1) & 63);
        std::memset(pal, level, 720);
        palette_apply(pal);
        video_present();
    }
    bench_machine_stop();
}
BENCHMARK(BM_FadeAndPresent);
