// scene01_bench.cpp -- the cost of scene 1's heaviest frames: the network with the heart and its
// drops (tick 840), the router squashing over it (tick 980) and the panel over the picture
// (tick 1400). Each frame includes its palette fade and its present, which waits for the next
// tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scene01.h"
#include "toolkit/resources.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene01Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    scene01_setup();
    const uint32_t tick = uint32_t(state.range(0));
    for (auto _ : state) {
        scene01_frame(tick, 1, 500);
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    scene01_cleanup();
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene01Frame)->Arg(840)->Arg(980)->Arg(1400);
