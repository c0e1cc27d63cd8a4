// scene07_bench.cpp -- the cost of scene 7's frames, each two full-screen rotozooms (the tiled
// grid paper with parallax, then the 960x600 sheet with its transparent colour) with the ink
// lines between them: the glide from A to B (tick 200), the pull back over the triangle at
// zoom 70 (tick 860) and the panel over it (tick 1200). The scene runs without its media files,
// through its runner on the manual clock; each frame includes its palette fade and its present,
// which waits for the next tick of the virtual machine.
#include "bench/bench_machine.h"
#include "scenes/scenes.h"
#include "toolkit/resources.h"
#include "video/timer.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene07Frame(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    clock_set_manual(1);
    const uint32_t origin = 1000, tick = uint32_t(state.range(0));
    clock_set(origin);
    scene07_entry(); // setup
    for (uint32_t t = 2; t <= tick; t += 2) {
        clock_set(origin + t);
        scene07_entry();
    }
    // Going back and forth between two ticks draws a frame on every call.
    uint32_t t = tick;
    for (auto _ : state) {
        t = t == tick ? tick + 2 : tick;
        clock_set(origin + t);
        scene07_entry();
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    clock_set(origin + scene07_timing.duration);
    scene07_entry(); // cleanup
    clock_set_manual(0);
    scene_resources_release();
    bench_machine_stop();
}
BENCHMARK(BM_Scene07Frame)->Arg(200)->Arg(860)->Arg(1200);
