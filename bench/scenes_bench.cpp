// scenes_bench.cpp -- the cost of each scene's heaviest frames, one benchmark per scene
// (BM_SceneNNFrame/tick) from the table below, and of scene 10's setup, which draws its 640x400
// wall. Each frame includes its palette fade and its present, which waits for the next tick of the
// virtual machine. The scenes run with the show's media when they sit beside the benchmark (the
// build folder), else without them.
//
// Most scenes are walked through their runner on the manual clock up to the tick, so that what
// builds up over a scene (a pile of letters, a fire, holes) is there; scenes 1, 10 and 11 have
// their frame called directly at the tick, in the body phase at 500 permille.
#include "app/show.h"
#include "bench/bench_machine.h"
#include "scenes/scene01.h"
#include "scenes/scene10.h"
#include "scenes/scene11.h"
#include "toolkit/resources.h"
#include "video/clock.h"
#include "video/video.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// One scene's benchmark: either its entry from the show's scene table (walked through its
// runner: `through_runner`) or its own operations (called directly), and the ticks of the frames
// it measures.
struct SceneBench {
    int scene; // 1..11
    bool through_runner;
    SceneSetupFn setup;
    SceneFrameFn frame;
    SceneCleanupFn cleanup;
    std::vector<int64_t> ticks;
};

const SceneBench SCENES[] = {
    // The network with the heart and its drops, the router squashing over it, the panel over the
    // picture.
    {1, false, scene01_setup, scene01_frame, scene01_cleanup, {840, 980, 1400}},
    // The test card under the sweeping sight, the third volley under heavy static, the panel over
    // the static.
    {2, true, nullptr, nullptr, nullptr, {100, 850, 1300}},
    // Nine letters spilled a frame over a high pile under the shaking box, the panel typing over
    // the whole pile.
    {3, true, nullptr, nullptr, nullptr, {880, 1500}},
    // The most emoticons on the screen, flashing demons with their labels, over both glasses and
    // the five poem lines; the panel typing over them.
    {4, true, nullptr, nullptr, nullptr, {900, 1100}},
    // Full-screen rotozooms of the 640x400 map: the turn while zooming out, the shake over "et
    // patatras." with the letters falling, the panel over the dimmed map.
    {5, true, nullptr, nullptr, nullptr, {300, 680, 1300}},
    // The tiled 640x400 wall: the distant view moving in over the whole picture, the wreck's five
    // shaking, rotating fragments with palette swaps, the panel over the wreck.
    {6, true, nullptr, nullptr, nullptr, {420, 960, 1300}},
    // Two full-screen rotozooms each (the tiled grid paper with parallax, then the 960x600 sheet
    // with its transparent colour) with the ink lines between them: the glide from A to B, the
    // pull back over the triangle at zoom 70, the panel over it.
    {7, true, nullptr, nullptr, nullptr, {200, 860, 1200}},
    // The gagged face with a band twanging, the writhing face with the last line's letters
    // falling, the panel over the face.
    {8, true, nullptr, nullptr, nullptr, {364, 952, 1300}},
    // The fire at full intensity with the outlined poem, the flipped fire with every spark slot in
    // flight, the dying fire under the panel; each frame also steps the fire.
    {9, true, nullptr, nullptr, nullptr, {500, 900, 1100}},
    // The calm wall under the camera, the glitch at its height with five markers, swaps and torn
    // rows, the panel over the whole screen tearing, the ending's words.
    {10, false, scene10_setup, scene10_frame, scene10_cleanup, {100, 490, 1400, 1600}},
    // The rainbow name, the music card, the build stamp.
    {11, false, scene11_setup, scene11_frame, scene11_cleanup, {140, 420, 700}},
};

// A scene run through its runner on the manual clock, up to the tick; then going back and forth
// between two ticks draws a frame on every call.
void frames_through_runner(benchmark::State& state, const SceneBench& s) {
    const SceneEntryFn entry = show_scenes[s.scene - 1].entry;
    clock_set_manual(1);
    const uint32_t origin = 1000, tick = uint32_t(state.range(0));
    clock_set(origin);
    entry(); // setup
    for (uint32_t t = 2; t <= tick; t += 2) {
        clock_set(origin + t);
        entry();
    }
    uint32_t t = tick;
    for (auto _ : state) {
        t = t == tick ? tick + 2 : tick;
        clock_set(origin + t);
        entry();
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    clock_set(origin + show_scenes[s.scene - 1].timing->duration);
    entry(); // cleanup
    clock_set_manual(0);
}

// A scene's frame called directly at the tick, again and again.
void frames_called_directly(benchmark::State& state, const SceneBench& s) {
    s.setup();
    const uint32_t tick = uint32_t(state.range(0));
    for (auto _ : state) {
        s.frame(tick, PHASE_BODY, 500);
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    s.cleanup();
}

void scene_frames(benchmark::State& state, const SceneBench* s) {
    Palette pal;
    bench_machine_start(pal);
    if (s->through_runner)
        frames_through_runner(state, *s);
    else
        frames_called_directly(state, *s);
    scene_resources_release(); // scene 11's cleanup has done it already: then a no-op
    bench_machine_stop();
}

void scene10_setups(benchmark::State& state) {
    Palette pal;
    bench_machine_start(pal);
    for (auto _ : state) {
        scene10_setup();
        scene10_cleanup();
    }
    scene_resources_release();
    bench_machine_stop();
}

int register_scenes() {
    for (const SceneBench& s : SCENES) {
        char name[32];
        std::snprintf(name, sizeof name, "BM_Scene%02dFrame", s.scene);
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, scene_frames, &s);
        for (int64_t tick : s.ticks) b->Arg(tick);
    }
    benchmark::RegisterBenchmark("BM_Scene10Setup", scene10_setups);
    return 0;
}

[[maybe_unused]] const int registered = register_scenes();

} // namespace
