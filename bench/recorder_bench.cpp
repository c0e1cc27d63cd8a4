// recorder_bench.cpp -- speed of the recorder's ZMBV encoder in frames per second: key frames,
// delta frames where every block changed, and delta frames of an unchanged picture. The chunks
// go through the AVI writer to /dev/null, as a recording would write them.
//
// Then the whole show as a user records it, `mode13 /REC show.avi /FAST` with no MODE13_*
// variables (the mode13 beside this program, its media beside it): wall and CPU time, in
// multiples of real time; then, side by side, ffmpeg decoding that same file on one thread
// (`ffmpeg -threads 1 -i show.avi -f null -`, its wall time and ours over it), and ffmpeg's own
// ZMBV encoder at its fastest settings (-compression_level 1 -me_range 1) on the same frames.
#include "recorder/avi.h"
#include "recorder/fade.h"
#include "recorder/zmbv.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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
    std::vector<uint8_t> scratch = std::vector<uint8_t>(ZMBV_SCRATCH);
    Encoder() {
        avi_create("/dev/null");
        avi_write_headers();
    }
    ~Encoder() { avi_release(); }
    void frame(const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prev, int key) {
        zmbv_write_frame(cur.data(), prev.data(), scratch.data(), key);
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

// ---- The whole show -------------------------------------------------------------------------

std::string here() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

const std::string& work_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/mode13-recbench.XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

double child_cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

uint64_t file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

uint64_t show_frames = 0; // frames of the recording, for the ffmpeg side
double show_wall = 0;     // seconds our recording took

// Runs a shell command; its first line of output matching "%lu images" gives the frame count.
bool run(const std::string& command, uint64_t* frames) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        unsigned long n;
        if (frames && std::sscanf(line, "%lu images", &n) == 1) *frames = n;
    }
    return pclose(p) == 0;
}

// A command run through `run`, timed: its wall time and the CPU its processes took.
struct TimedRun {
    bool ok;
    double wall, cpu;
};
TimedRun timed_run(const std::string& command, uint64_t* frames) {
    const double cpu0 = child_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = run(command, frames);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {ok, wall, child_cpu_seconds() - cpu0};
}

void report_show(benchmark::State& state, double wall, double cpu, uint64_t frames,
                 uint64_t bytes) {
    state.SetIterationTime(wall);
    state.counters["frames"] = double(frames);
    state.counters["x_real_time"] = wall > 0 ? double(frames) / 70.0 / wall : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_WholeShowRecFast(benchmark::State& state) {
    const std::string exe = here() + "/mode13";
    if (access(exe.c_str(), X_OK) != 0) {
        state.SkipWithError("mode13 is not beside this program");
        return;
    }
    // A user's environment: none of the show's own variables.
    for (const char* v : {"MODE13_CLOCK", "MODE13_HEADLESS", "MODE13_CARD", "MODE13_REFRESH",
                          "MODE13_MEDIA", "MODE13_STATS"})
        unsetenv(v);
    const std::string out = work_dir() + "/show.avi";
    for (auto _ : state) {
        uint64_t frames = 0;
        const TimedRun r =
            timed_run("cd '" + work_dir() + "' && '" + exe + "' /REC show.avi /FAST", &frames);
        if (!r.ok || frames == 0) {
            state.SkipWithError("the recording failed");
            return;
        }
        show_frames = frames;
        show_wall = r.wall;
        report_show(state, r.wall, r.cpu, frames, file_size(out));
    }
}

// ffmpeg decodes our recording, video and sound, on one thread: what a reader of the file waits.
// rec_over_decode below 1 means the show was recorded in less time than it takes to decode.
void BM_FfmpegDecodeOneThread(benchmark::State& state) {
    const std::string in = work_dir() + "/show.avi";
    if (!show_frames || !run("command -v ffmpeg >/dev/null", nullptr)) {
        state.SkipWithError("needs ffmpeg and the recording of BM_WholeShowRecFast");
        return;
    }
    for (auto _ : state) {
        const TimedRun r =
            timed_run("ffmpeg -nostdin -v error -threads 1 -i '" + in + "' -f null -", nullptr);
        if (!r.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report_show(state, r.wall, r.cpu, show_frames, file_size(in));
        state.counters["rec_wall_s"] = show_wall;
        state.counters["rec_over_decode"] = r.wall > 0 ? show_wall / r.wall : 0;
    }
}

// ffmpeg reads the recording back (decoding alone is timed too, for reference) and encodes its
// frames with ZMBV at the fastest settings.
void BM_FfmpegZmbvFastest(benchmark::State& state) {
    const std::string in = work_dir() + "/show.avi", out = work_dir() + "/ffmpeg.avi";
    if (!show_frames || !run("command -v ffmpeg >/dev/null", nullptr)) {
        state.SkipWithError("needs ffmpeg and the recording of BM_WholeShowRecFast");
        return;
    }
    for (auto _ : state) {
        const TimedRun r =
            timed_run("ffmpeg -v error -y -i '" + in +
                          "' -an -c:v zmbv -compression_level 1 -me_range 1 '" + out + "'",
                      nullptr);
        const double decode =
            timed_run("ffmpeg -v error -i '" + in + "' -an -f null -", nullptr).wall;
        if (!r.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report_show(state, r.wall, r.cpu, show_frames, file_size(out));
        state.counters["decode_s"] = decode;
    }
}

BENCHMARK(BM_KeyFrame);
BENCHMARK(BM_DeltaAllChanged);
BENCHMARK(BM_DeltaUnchanged);
BENCHMARK(BM_WholeShowRecFast)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegDecodeOneThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegZmbvFastest)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
