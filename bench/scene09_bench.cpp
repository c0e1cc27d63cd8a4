// scene09_bench.cpp -- the cost of scene 9's frames: the fire at full intensity with the outlined
// poem (tick 500), the flipped fire with every spark slot in flight (tick 900; without the sheet
// they move but are not drawn) and the dying fire under the panel (tick 1100). The scene runs
// without its media files, through its runner on the manual clock; each frame includes the fire
// step, its palette fade and its present, which waits for the next tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scenes.h"
#include "toolkit/resources.h"
#include "video/timer.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene09Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    clock_set_manual(1);
    const uint32_t origin = 1000, tick = uint32_t(state.range(0));
    clock_set(origin);
    scene09_entry(); // setup
    for (uint32_t t = 2; t <= tick; t += 2) {
        clock_set(origin + t);
        scene09_entry();
    }
    // Going back and forth between two ticks draws a frame on every call; the fire keeps
    // burning with each step.
    uint32_t t = tick;
    for (auto _ : state) {
        t = t == tick ? tick + 2 : tick;
        clock_set(origin + t);
        scene09_entry();
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    clock_set(origin + scene09_timing.duration);
    scene09_entry(); // cleanup
    clock_set_manual(0);
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene09Frame)->Arg(500)->Arg(900)->Arg(1100);
