// show_bench.cpp -- the whole show recorded as fast as it goes (/REC /FAST, no time limit): all
// eleven scenes, ZMBV encoding and the sound mix, on the headless machine without a card. The
// counter x_realtime is the show's length (frames / 70 s) over the wall time it took.
#include "core/demo.h"
#include "platform/machine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

static void BM_ShowRecordFast(benchmark::State& state) {
    // The recording's file name is relative: write it into a scratch folder.
    const std::filesystem::path back = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mode13-show-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::string args[] = {"MODE13.EXE", "/REC", "SHOW.AVI", "/FAST"};
    double show_seconds = 0, wall_seconds = 0;
    for (auto _ : state) {
        MachineConfig c;
        c.clock = MachineClock::Virtual;
        c.frontend = MachineFrontend::Headless;
        c.card = MachineCard::Absent;
        // The media: beside the benchmark's executable, as the show finds them.
        machine_boot(c);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = mode13_main(int(argv.size()) - 1, argv.data());
        const auto t1 = std::chrono::steady_clock::now();
        machine_shutdown();
        if (rc != 0) state.SkipWithError("the recording failed");
        wall_seconds += std::chrono::duration<double>(t1 - t0).count();
        show_seconds += 21894.0 / 70.0; // one frame per tick and one per scene setup
    }
    state.counters["x_realtime"] = show_seconds / wall_seconds;
    std::filesystem::current_path(back);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShowRecordFast)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
