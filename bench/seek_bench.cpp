// seek_bench.cpp -- seeking a live run: the wall time from machine_seek to the show's pass of the
// target (the picture and its sound then follow within the audio queue's target, 35 ms), over 50
// random targets, with their median and worst as counters.
#include "app/show.h"
#include "platform/model/machine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint32_t> targets;
size_t next = 0;
int settle = 0;
Clock::time_point asked;
std::vector<double> latencies_ms;

void on_tick(uint32_t tick) {
    const bool was = machine_seeking();
    machine_note_show_tick(tick);
    if (was && !machine_seeking()) {
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        settle = 0;
        return;
    }
    if (machine_seeking() || ++settle < 10) return;
    if (next == targets.size()) {
        machine_request_quit();
        settle = -1000000;
        return;
    }
    asked = Clock::now();
    machine_seek(targets[next++]);
}

// Runs a live show headless on the virtual clock through the seeks to `wanted`, in order.
void run_seeks(const std::vector<uint32_t>& wanted) {
    std::vector<uint32_t> starts;
    for (int k = 0; k < SCENE_COUNT; k++) starts.push_back(show_scene_first_tick(k));
    {
        targets = wanted;
        next = 0;
        settle = 0;
        latencies_ms.clear();
        MachineConfig c;
        c.clock = MachineClock::Virtual;
        c.frontend = MachineFrontend::Headless;
        c.card = MachineCard::Present;
        machine_boot(c);
        machine_set_timeline(starts, show_length_ticks());
        show_set_tick_observer(on_tick);
        Options options;
        do {
            mode13_run(options);
        } while (machine_take_restart(&options.start_tick));
        show_set_tick_observer(nullptr);
        machine_shutdown();
    }
}

void BM_SeekRandomTargets(benchmark::State& state) {
    std::mt19937 random(13);
    for (auto _ : state) {
        std::vector<uint32_t> wanted;
        for (int i = 0; i < 50; i++) wanted.push_back(random() % show_length_ticks());
        run_seeks(wanted);
    }
    std::vector<double> sorted = latencies_ms;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        state.counters["median_ms"] = sorted[sorted.size() / 2];
        state.counters["worst_ms"] = sorted.back();
        state.counters["seeks"] = double(sorted.size());
    }
}
BENCHMARK(BM_SeekRandomTargets)->Unit(benchmark::kMillisecond)->Iterations(1);

// A seek to the first tick of each scene, from the end of the show: what the run up to a scene
// costs, scene by scene (counters scene1_ms .. scene11_ms).
void BM_SeekToSceneStarts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint32_t> wanted;
        for (int k = SCENE_COUNT - 1; k >= 0; k--) wanted.push_back(show_scene_first_tick(k));
        run_seeks(wanted);
    }
    for (size_t i = 0; i < latencies_ms.size(); i++)
        state.counters["scene" + std::to_string(SCENE_COUNT - int(i)) + "_ms"] = latencies_ms[i];
}
BENCHMARK(BM_SeekToSceneStarts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
