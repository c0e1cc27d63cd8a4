// camera_bench.cpp -- full-screen camera_render cost per pixel for each row method.
//
// Counter ns_per_pixel: CPU time of one render divided by its 64000 pixels, in nanoseconds.
#include "gfx/camera.h"
#include "video/video.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <ctime>

namespace {

struct Scene {
    Camera cam;
    Texture tex;
};

// A 640x400 picture like the scenes' maps and walls, with a full-screen camera on it.
Scene make_scene(WrapMode wrap, int32_t x, int32_t y, int32_t zoom, int32_t angle) {
    Scene s{};
    video_alloc_back_buffer();
    texture_create(&s.tex, 640, 400);
    for (int32_t ty = 0; ty < 400; ty++)
        for (int32_t tx = 0; tx < 640; tx++)
            s.tex.pixels[ty * 640 + tx] = static_cast<uint8_t>((tx ^ ty) + (tx >> 3) * 5);
    texture_set_wrap(&s.tex, wrap, 1);
    camera_init(&s.cam);
    camera_set_pose(&s.cam, x, y, zoom, angle);
    return s;
}

// CPU time of this process in nanoseconds, the clock the library times the loop with.
double cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

void run(benchmark::State& state, Scene& s, int32_t transparent) {
    const double start = cpu_ns();
    for (auto _ : state) {
        camera_render(&s.cam, &s.tex, 256, transparent);
        benchmark::DoNotOptimize(back_buffer[32000]);
        benchmark::ClobberMemory();
    }
    // A plain number: the library would print a rate counter with a unit of seconds.
    const double pixels = double(SCREEN_BYTES) * double(state.iterations());
    state.counters["ns_per_pixel"] = pixels > 0 ? (cpu_ns() - start) / pixels : 0.0;
    texture_free(&s.tex);
}

// Zoom 256, no rotation: constant rows copied straight from the picture.
void BM_Unrotated(benchmark::State& state) {
    Scene s = make_scene(WRAP_NONE, 320, 200, 256, 0);
    run(state, s, -1);
}
BENCHMARK(BM_Unrotated);

// Rotated, clipped rows, the picture covering the screen.
void BM_Rotated(benchmark::State& state) {
    Scene s = make_scene(WRAP_NONE, 320, 200, 256, 100);
    run(state, s, -1);
}
BENCHMARK(BM_Rotated);

// Rotated, zoomed out, half the screen outside the picture: fill spans around the clipped rows.
void BM_RotatedPartlyOutside(benchmark::State& state) {
    Scene s = make_scene(WRAP_NONE, 600, 380, 200, 100);
    run(state, s, -1);
}
BENCHMARK(BM_RotatedPartlyOutside);

// Tiled, rotated and zoomed out across tile seams: runs with one wrap correction each.
void BM_Tiled(benchmark::State& state) {
    Scene s = make_scene(WRAP_REPEAT, 0, 0, 100, 100);
    run(state, s, -1);
}
BENCHMARK(BM_Tiled);

// Tiled, unrotated.
void BM_TiledUnrotated(benchmark::State& state) {
    Scene s = make_scene(WRAP_REPEAT, 0, 0, 256, 0);
    run(state, s, -1);
}
BENCHMARK(BM_TiledUnrotated);

// Clamped, rotated, centred on a corner: three quarters of the pixels go through the clamp.
void BM_Clamped(benchmark::State& state) {
    Scene s = make_scene(WRAP_CLAMP, 0, 0, 256, 100);
    run(state, s, -1);
}
BENCHMARK(BM_Clamped);

// Rotated with a transparent colour.
void BM_RotatedTransparent(benchmark::State& state) {
    Scene s = make_scene(WRAP_NONE, 320, 200, 256, 100);
    run(state, s, 0);
}
BENCHMARK(BM_RotatedTransparent);

} // namespace
