// recorder_bench.cpp -- speed of the recorder's ZMBV encoder in frames per second: key frames,
// delta frames where every block changed, and delta frames of an unchanged picture. The chunks
// go through the AVI writer to /dev/null, as a recording would write them.
#include "recorder/avi.h"
#include "recorder/fade.h"
#include "recorder/zmbv.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {

// A picture like the show's: 8-bit frame with a smooth background, text-like speckle and a box,
// converted through a palette at the given brightness.
std::vector<uint8_t> show_like_image(int t, uint32_t brightness) {
    std::vector<uint8_t> frame(64000), pal(768), image(ZMBV_IMAGE_BYTES);
    for (int i = 0; i < 256; i++) {
        pal[3 * i] = uint8_t((i * 3) & 63);
        pal[3 * i + 1] = uint8_t(i >> 2);
        pal[3 * i + 2] = uint8_t(63 - (i & 63));
    }
    uint32_t seed = 12345;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            seed = seed * 1103515245u + 12345u;
            uint8_t v = uint8_t((x + y + t) / 3);
            if (y > 120 && y < 180 && (seed >> 16) % 5 == 0) v = 250; // text
            if (x >= 40 + t && x < 120 + t && y >= 20 && y < 100) v = uint8_t(x ^ y);
            frame[size_t(y) * 320 + size_t(x)] = v;
        }
    image_from_frame(frame.data(), pal.data(), brightness, image.data());
    return image;
}

struct Encoder {
    std::vector<uint8_t> row_a = std::vector<uint8_t>(ZMBV_ROW_BUFFER);
    std::vector<uint8_t> row_b = std::vector<uint8_t>(ZMBV_ROW_BUFFER);
    Encoder() {
        avi_create("/dev/null");
        avi_write_headers();
    }
    ~Encoder() { avi_release(); }
    void frame(const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prev, int key) {
        zmbv_write_frame(cur.data(), prev.data(), row_a.data(), row_b.data(), key);
    }
};

// CPU time of this process in seconds, the clock the library times the loop with.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Frames encoded per CPU second and bytes written per frame, as plain numbers (the library
// would print a rate counter with a "/s" after the frames per second).
void report(benchmark::State& state, uint32_t start, double cpu_start) {
    const double frames = double(state.iterations() ? state.iterations() : 1);
    const double cpu = cpu_seconds() - cpu_start;
    state.counters["fps"] = double(state.iterations()) / (cpu > 0 ? cpu : 1e-9);
    state.counters["bytes/frame"] = double(avi_file_pos() - start) / frames;
}

void BM_KeyFrame(benchmark::State& state) {
    Encoder enc;
    std::vector<uint8_t> a = show_like_image(0, 256);
    uint32_t start = avi_file_pos();
    const double cpu_start = cpu_seconds();
    for (auto _ : state) enc.frame(a, a, 1);
    report(state, start, cpu_start);
}

// Every block changes: the whole picture one brightness step darker, as in the closing fade,
// and the box moved.
void BM_DeltaAllChanged(benchmark::State& state) {
    Encoder enc;
    std::vector<uint8_t> a = show_like_image(0, 256), b = show_like_image(2, 254);
    uint32_t start = avi_file_pos();
    const double cpu_start = cpu_seconds();
    bool flip = false;
    for (auto _ : state) {
        enc.frame(flip ? a : b, flip ? b : a, 0);
        flip = !flip;
    }
    report(state, start, cpu_start);
}

void BM_DeltaUnchanged(benchmark::State& state) {
    Encoder enc;
    std::vector<uint8_t> a = show_like_image(0, 256);
    uint32_t start = avi_file_pos();
    const double cpu_start = cpu_seconds();
    for (auto _ : state) enc.frame(a, a, 0);
    report(state, start, cpu_start);
}

BENCHMARK(BM_KeyFrame);
BENCHMARK(BM_DeltaAllChanged);
BENCHMARK(BM_DeltaUnchanged);

} // namespace
