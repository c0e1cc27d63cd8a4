// scene03_bench.cpp -- the cost of scene 3's heaviest frames: nine letters spilled a frame over
// a high pile under the shaking box (tick 880), and the panel typing over the whole pile (tick
// 1500). The scene runs through its runner on the manual clock, with the show's media when they
// sit beside the benchmark (the build folder); each frame includes its palette fade and its
// present, which waits for the next tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scenes.h"
#include "toolkit/resources.h"
#include "video/timer.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene03Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    clock_set_manual(1);
    const uint32_t origin = 1000, tick = uint32_t(state.range(0));
    clock_set(origin);
    scene03_entry(); // setup
    for (uint32_t t = 2; t <= tick; t += 2) {
        clock_set(origin + t);
        scene03_entry();
    }
    // Going back and forth between two ticks draws a frame on every call.
    uint32_t t = tick;
    for (auto _ : state) {
        t = t == tick ? tick + 2 : tick;
        clock_set(origin + t);
        scene03_entry();
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    clock_set(origin + scene03_timing.duration);
    scene03_entry(); // cleanup
    clock_set_manual(0);
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene03Frame)->Arg(880)->Arg(1500);
