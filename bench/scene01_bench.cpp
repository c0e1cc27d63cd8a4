// scene01_bench.cpp -- the cost of scene 1's heaviest frames: the network with the heart and its
// drops (tick 840), the router squashing over it (tick 980) and the panel over the picture
// (tick 1400). Each frame includes its palette fade and its present, which waits for the next
// tick of the virtual machine.
#include "platform/machine.h"
#include "scenes/scene01.h"
#include "toolkit/resources.h"
#include "video/timer.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

static void BM_Scene01Frame(benchmark::State& state) {
    MachineConfig c;
    c.clock = MachineClock::Virtual;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    machine_boot(c);
    video_alloc_back_buffer();
    video_set_mode(0x13);
    Palette pal;
    palette_read_hw(pal);
    timer_install();
    timer_set_retrace_hook(palette_upload_pending);
    scene01_setup();
    const uint32_t tick = uint32_t(state.range(0));
    for (auto _ : state) {
        scene01_frame(tick, 1, 500);
        benchmark::DoNotOptimize(back_buffer[32000]);
    }
    scene01_cleanup();
    scene_resources_release();
    timer_set_retrace_hook(nullptr);
    timer_uninstall();
    video_set_mode(3);
    video_free_back_buffer();
    machine_shutdown();
}
BENCHMARK(BM_Scene01Frame)->Arg(840)->Arg(980)->Arg(1400);
