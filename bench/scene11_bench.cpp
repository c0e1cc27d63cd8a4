// scene11_bench.cpp -- the cost of scene 11's frames: the rainbow name (tick 140), the music card
// (tick 420) and the build stamp (tick 700). Each frame includes its palette fade and its
// present, which waits for the next tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scene11.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene11Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    scene11_setup();
    const uint32_t tick = uint32_t(state.range(0));
    for (auto _ : state) {
        scene11_frame(tick, 1, 0);
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    scene11_cleanup(); // also lets go of the shared resources
    bench_machine_stop();
}
BENCHMARK(BM_Scene11Frame)->Arg(140)->Arg(420)->Arg(700);
