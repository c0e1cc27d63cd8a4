// scene08_bench.cpp -- the cost of scene 8's frames: the gagged face with a band twanging (tick
// 364), the writhing face with the last line's letters falling (tick 952) and the panel over the
// face (tick 1300). The scene runs without its media files, through its runner on the manual
// clock; each frame includes its palette fade and its present, which waits for the next tick of
// the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scenes.h"
#include "toolkit/resources.h"
#include "video/timer.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene08Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    clock_set_manual(1);
    const uint32_t origin = 1000, tick = uint32_t(state.range(0));
    clock_set(origin);
    scene08_entry(); // setup
    for (uint32_t t = 2; t <= tick; t += 2) {
        clock_set(origin + t);
        scene08_entry();
    }
    // Going back and forth between two ticks draws a frame on every call.
    uint32_t t = tick;
    for (auto _ : state) {
        t = t == tick ? tick + 2 : tick;
        clock_set(origin + t);
        scene08_entry();
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    clock_set(origin + scene08_timing.duration);
    scene08_entry(); // cleanup
    clock_set_manual(0);
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene08Frame)->Arg(364)->Arg(952)->Arg(1300);
