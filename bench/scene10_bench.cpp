// scene10_bench.cpp -- the cost of scene 10's heaviest frames: the calm wall under the camera
// (tick 100), the glitch at its height with five markers, swaps and torn rows (tick 490), the
// panel over the whole screen tearing (tick 1400) and the ending's words (tick 1600); and the
// setup that draws the 640x400 wall. Each frame includes its palette fade and its present, which
// waits for the next tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scene10.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene10Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    scene10_setup();
    const uint32_t tick = uint32_t(state.range(0));
    for (auto _ : state) {
        scene10_frame(tick, 1, 500);
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    scene10_cleanup();
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene10Frame)->Arg(100)->Arg(490)->Arg(1400)->Arg(1600);

static void BM_Scene10Setup(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    for (auto _ : state) {
        scene10_setup();
        scene10_cleanup();
    }
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene10Setup);
