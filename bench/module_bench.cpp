// module_bench.cpp -- S3M render speed of a 16-channel module, in multiples of real time, and the
// same figure for openmpt123 rendering the same module.
#include "sound/module.h"
#include "tests/support/s3m_writer.cpp" // the tests' module writer builds the bench's module

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

constexpr uint32_t RATE = 22050;
constexpr int ORDERS = 8;
// 8 orders of 64 rows at speed 6 and tempo 125: 8 x 64 x 6 x 441 frames.
constexpr uint32_t SONG_FRAMES = ORDERS * 64 * 6 * 441;

// CPU seconds (user and system) used so far by this process or by its finished children. On a
// loaded machine this is steadier than wall time; x_realtime_cpu is the song length over it.
// Both figures are plain multiples of real time (the library would print a rate with "/s").
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string module_path() {
    static std::string path;
    if (!path.empty()) return path;
    S3mWriterSong song;
    for (int i = 0; i < 8; i++) {
        S3mWriterSample s = s3m_square_sample(4000 + 500 * uint32_t(i), 10 + uint32_t(i), 90);
        for (size_t k = 0; k < s.data.size(); k++) s.data[k] = uint8_t(s.data[k] ^ (k * 13 & 15));
        if (i % 2 == 0) {
            s.loop = true;
            s.loop_start = 1000;
            s.loop_end = uint32_t(s.data.size());
        }
        song.samples.push_back(s);
    }
    std::vector<S3mWriterEvent> events;
    const char effects[] = {'H', 'D', 'G', 'J', 'E', 'R', 'Q', 'K'};
    for (int row = 0; row < 64; row++) {
        for (int ch = 0; ch < 16; ch++) {
            S3mWriterEvent e;
            e.row = row;
            e.channel = ch;
            if ((row + ch) % 4 == 0) {
                e.note = s3m_note(3 + ch % 3, (row * 5 + ch) % 12);
                e.instrument = 1 + ch % 8;
                e.volume = 40 + ch;
            }
            if (row % 2 == 1) {
                e.command = s3m_cmd(effects[(row / 2 + ch) % 8]);
                e.parameter = 0x23;
            }
            if (e.note >= 0 || e.command) events.push_back(e);
        }
    }
    song.patterns = {events};
    song.orders.assign(ORDERS, 0);
    song.orders.push_back(255);
    path = (std::filesystem::temp_directory_path() / "mode13-module-bench.s3m").string();
    s3m_write_file(path, song);
    return path;
}

// Seconds of song rendered per second of wall time and of CPU time.
void report(benchmark::State& state, double wall, double cpu) {
    const double song = double(SONG_FRAMES) / RATE * double(state.iterations());
    state.counters["x_realtime"] = song / (wall > 0 ? wall : 1e-9);
    state.counters["x_realtime_cpu"] = song / (cpu > 0 ? cpu : 1e-9);
}

void BM_RenderSixteenChannels(benchmark::State& state) {
    module_set_rate(RATE);
    std::string path = module_path();
    int16_t piece[256];
    double cpu = cpu_seconds(RUSAGE_SELF), wall = wall_seconds();
    for (auto _ : state) {
        if (module_load(path.c_str()) != 0) {
            state.SkipWithError("cannot load the bench module");
            return;
        }
        for (uint32_t i = 0; i < SONG_FRAMES; i += 256) mix_music(piece, 256);
        benchmark::DoNotOptimize(piece);
        module_unload();
    }
    cpu = cpu_seconds(RUSAGE_SELF) - cpu;
    wall = wall_seconds() - wall;
    report(state, wall, cpu);
}
BENCHMARK(BM_RenderSixteenChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

// openmpt123 rendering the same module once, with the settings the comparison tests use; the
// figure includes starting the process.
void BM_OpenMptSixteenChannels(benchmark::State& state) {
    if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) {
        state.SkipWithError("openmpt123 is not installed");
        return;
    }
    std::string in = module_path();
    std::string out = (std::filesystem::temp_directory_path() / "mode13-module-bench.wav").string();
    std::string cmd = "openmpt123 --batch --quiet --no-progress --no-meters --samplerate 22050 "
                      "--channels 1 --no-float --stereo 0 --filter 2 --ramping 0 --repeat 0 "
                      "--dither 0 --ctl play.at_end=stop --force -o '" +
                      out + "' -- '" + in + "' >/dev/null 2>&1";
    double cpu = cpu_seconds(RUSAGE_CHILDREN), wall = wall_seconds();
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("openmpt123 failed");
            return;
        }
    }
    cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu;
    wall = wall_seconds() - wall;
    std::filesystem::remove(out);
    report(state, wall, cpu);
}
BENCHMARK(BM_OpenMptSixteenChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
