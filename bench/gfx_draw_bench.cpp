// gfx_draw_bench.cpp -- cost of the drawing primitives and blits on back_buffer.
#include "gfx/draw.h"
#include "gfx/image.h"
#include "video/video.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

struct Screen {
    Screen() { video_alloc_back_buffer(); }
    ~Screen() { video_free_back_buffer(); }
};

void BM_Clear(benchmark::State& state) {
    Screen s;
    uint8_t c = 0;
    for (auto _ : state) gfx_clear(c++);
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_Clear);

// A full-screen frame's worth of lines: 200 lines across the screen in all directions.
void BM_Lines(benchmark::State& state) {
    Screen s;
    for (auto _ : state)
        for (int i = 0; i < 200; i++) gfx_line(-20 + i, -30, 340 - i * 2, 230, uint8_t(i));
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_Lines);

// The blob shape of the scenes: 32 points round a centre, radius given.
void BM_FillPolygon(benchmark::State& state) {
    Screen s;
    const int r = int(state.range(0));
    std::vector<Point> pts;
    for (int k = 0; k < 32; k++) {
        double a = k * 2 * M_PI / 32;
        pts.push_back({160 + int(r * std::cos(a)), 100 + int(r * std::sin(a) * 0.8)});
    }
    for (auto _ : state) gfx_fill_polygon(pts.data(), int(pts.size()), 7);
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_FillPolygon)->Arg(20)->Arg(120);

void BM_FillCircle(benchmark::State& state) {
    Screen s;
    for (auto _ : state) gfx_fill_circle(160, 100, int(state.range(0)), 9);
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_FillCircle)->Arg(20)->Arg(150);

void BM_Circle(benchmark::State& state) {
    Screen s;
    for (auto _ : state) gfx_circle(160, 100, 90, 9);
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_Circle);

// A 64 x 64 sprite, opaque (range 0 = -1) or keyed (range 0 = 0), partly off the left edge.
void BM_Blit64(benchmark::State& state) {
    Screen s;
    std::vector<uint8_t> px(64 * 64);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i % 3 ? i : 0);
    SpriteSheet sheet{px.data(), 64, 64};
    const int key = int(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < 10; i++)
            sprite_blit_rect_key(&sheet, 0, 0, 64, 64, i * 30 - 20, 60, key);
    benchmark::DoNotOptimize(back_buffer[0]);
}
BENCHMARK(BM_Blit64)->Arg(-1)->Arg(0);

} // namespace
