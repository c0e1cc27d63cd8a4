// platform_inline_test.cpp -- on machine time interrupts are delivered on the main flow (no
// interrupt thread): handlers run there, and a run is the same bytes every time; the host clock
// keeps its interrupt thread.
#include "app/show.h"
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "support/media_files.h"
#include "support/test_machine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

MediaBytes record_here(const std::string& dir);

void boot() {
    MachineConfig c = test_machine_config();
    c.card = MachineCard::Present; // played by machine time
    c.keep_audio = true;
    c.media_dir = media_dir();
    machine_boot(c);
}

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// What the display showed at each retrace: its time and a hash of the picture and the DAC.
struct Shown {
    uint64_t time, hash;
};
std::vector<Shown> shown;
std::thread::id main_id;

void watch(uint64_t t) {
    static uint8_t pixels[64000], dac[768];
    machine_snapshot(pixels, dac);
    shown.push_back({t, fnv(dac, sizeof dac, fnv(pixels, sizeof pixels))});
}

struct LiveRun;
LiveRun live_run_here(double seconds);

struct LiveRun {
    int rc = -1;
    std::vector<Shown> shown;
    std::vector<int16_t> audio;
    uint64_t irqs[16] = {};
    uint64_t end_ns = 0;
};

// Runs `body` in a child process (the show keeps state from one run to the next, so each run
// starts from a fresh process) and returns the bytes it wrote to the file it is given.
template <typename Body>
MediaBytes in_child(Body body) {
    char path[] = "/tmp/mode13_inline_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const MediaBytes out = body();
        FILE* f = std::fopen(path, "wb");
        const bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
        if (f) std::fclose(f);
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    MediaBytes out = (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? media_read(path)
                                                                                : MediaBytes{};
    std::remove(path);
    return out;
}

template <typename T>
void put(MediaBytes* b, const T* p, size_t n) {
    const auto* c = reinterpret_cast<const uint8_t*>(p);
    b->insert(b->end(), c, c + n * sizeof(T));
}
template <typename T>
bool get(const MediaBytes& b, size_t* at, T* p, size_t n) {
    if (b.size() - *at < n * sizeof(T)) return false;
    std::memcpy(p, b.data() + *at, n * sizeof(T));
    *at += n * sizeof(T);
    return true;
}

// A live run of the show that Esc ends after `seconds` of machine time, in a child process.
LiveRun live_run(double seconds) {
    const MediaBytes bytes = in_child([&] {
        const LiveRun r = live_run_here(seconds);
        MediaBytes b;
        const uint64_t sizes[3] = {uint64_t(r.rc), r.shown.size(), r.audio.size()};
        put(&b, sizes, 3);
        put(&b, r.shown.data(), r.shown.size());
        put(&b, r.audio.data(), r.audio.size());
        put(&b, r.irqs, 16);
        put(&b, &r.end_ns, 1);
        return b;
    });
    LiveRun r;
    size_t at = 0;
    uint64_t sizes[3];
    if (!get(bytes, &at, sizes, 3)) return r;
    r.shown.resize(sizes[1]);
    r.audio.resize(sizes[2]);
    if (get(bytes, &at, r.shown.data(), sizes[1]) && get(bytes, &at, r.audio.data(), sizes[2]) &&
        get(bytes, &at, r.irqs, 16) && get(bytes, &at, &r.end_ns, 1))
        r.rc = int(sizes[0]);
    return r;
}

LiveRun live_run_here(double seconds) {
    boot();
    shown.clear();
    machine_set_retrace_observer(watch);
    machine_key_at(uint64_t(seconds * 1e9), 0x01);
    machine_key_at(uint64_t((seconds + 0.1) * 1e9), 0x81);
    LiveRun r;
    r.rc = test_show_main({});
    machine_set_retrace_observer(nullptr);
    r.shown = shown;
    r.audio = machine_take_audio();
    for (int i = 0; i < 16; i++) r.irqs[i] = machine_irq_count(i);
    r.end_ns = machine_time_ns();
    machine_shutdown();
    return r;
}

// Two live runs, each in a process of its own: nothing of the host's timing reaches the show.
TEST(InlineInterrupts, LiveRunIsTheSameEveryTime) {
    ASSERT_FALSE(media_dir().empty());
    const LiveRun first = live_run(3.0);
    const LiveRun second = live_run(3.0);

    // The run did something worth comparing: pictures that change, sound, timer and card IRQs.
    ASSERT_EQ(first.rc, 0);
    ASSERT_GT(first.shown.size(), 200u);
    size_t changes = 0;
    for (size_t i = 1; i < first.shown.size(); i++)
        changes += first.shown[i].hash != first.shown[i - 1].hash;
    EXPECT_GT(changes, 20u);
    ASSERT_GT(first.audio.size(), 22050u * 2);
    size_t loud = 0;
    for (int16_t s : first.audio) loud += s > 256 || s < -256;
    EXPECT_GT(loud, 1000u);
    EXPECT_GT(first.irqs[0], 200u);
    EXPECT_GT(first.irqs[5], 10u);

    EXPECT_EQ(second.rc, first.rc);
    EXPECT_EQ(second.end_ns, first.end_ns);
    for (int i = 0; i < 16; i++) EXPECT_EQ(second.irqs[i], first.irqs[i]) << "IRQ " << i;
    ASSERT_EQ(second.shown.size(), first.shown.size());
    for (size_t i = 0; i < second.shown.size(); i++) {
        ASSERT_EQ(second.shown[i].time, first.shown[i].time) << "retrace " << i;
        ASSERT_EQ(second.shown[i].hash, first.shown[i].hash) << "retrace " << i;
    }
    ASSERT_EQ(second.audio.size(), first.audio.size());
    EXPECT_TRUE(second.audio == first.audio);
}

// A recording in its own folder, in a child process; returns the file's bytes.
MediaBytes record(const std::string& dir) {
    return in_child([&] { return record_here(dir); });
}

MediaBytes record_here(const std::string& dir) {
    std::filesystem::create_directories(dir);
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(chdir(dir.c_str()), 0);
    boot();
    ::testing::internal::CaptureStdout();
    const int rc = test_show_main({"/REC", "T.AVI", "/FAST", "/TIME", "2"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    machine_shutdown();
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(rc, 0) << out;
    return media_read(dir + "/T.AVI");
}

TEST(InlineInterrupts, RecordingIsTheSameEveryTime) {
    ASSERT_FALSE(media_dir().empty());
    const std::string base =
        (std::filesystem::temp_directory_path() / ("mode13_inline_" + std::to_string(getpid())))
            .string();
    const MediaBytes first = record(base + "/first");
    const MediaBytes second = record(base + "/second");
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    ASSERT_GT(first.size(), 100000u); // 140 frames and 2 s of sound
    EXPECT_TRUE(second == first);
}

// Inline delivery runs handlers on the main flow; the pacer sees machine time only go forward.
std::vector<uint64_t> paced;
std::atomic<int> timer_calls_off_main{0}, timer_calls{0};
PcIsr chained = nullptr;
void counting_timer() {
    timer_calls++;
    if (std::this_thread::get_id() != main_id) timer_calls_off_main++;
    chained();
}
void pacer(uint64_t t) {
    paced.push_back(t);
}

TEST(InlineInterrupts, HandlersRunOnTheMainFlowAndThePacerSeesEveryWait) {
    main_id = std::this_thread::get_id();
    // The paced clock runs unpaced for its first second, which this test stays within.
    for (MachineClock clock : {MachineClock::Virtual, MachineClock::Paced}) {
        SCOPED_TRACE(clock == MachineClock::Paced ? "paced" : "virtual");
        paced.clear();
        timer_calls = 0;
        timer_calls_off_main = 0;
        MachineConfig c;
        c.clock = clock;
        c.frontend = MachineFrontend::Headless;
        c.card = MachineCard::Absent;
        machine_boot(c);
        machine_set_pacer(pacer);
        chained = pc_get_vector(8);
        pc_set_vector(8, counting_timer);
        // The BIOS timer at 18.2 Hz: 10 halts wait for 10 interrupts.
        for (int i = 0; i < 10; i++) pc_sti_hlt();
        pc_set_vector(8, chained);
        const size_t after_halts = paced.size();
        for (int i = 0; i < 5; i++) pc_pause();
        pc_release_time_slice();
        machine_shutdown();

        EXPECT_EQ(timer_calls.load(), 10);
        EXPECT_EQ(timer_calls_off_main.load(), 0);
        ASSERT_EQ(after_halts, 10u);
        EXPECT_EQ(paced.size(), 16u);
        for (size_t i = 1; i < paced.size(); i++) EXPECT_GE(paced[i], paced[i - 1]);
        // Each halt ended at the next timer interrupt, 65536 PIT clocks apart.
        EXPECT_NEAR(double(paced[9] - paced[0]), 9 * 65536 / 1.193182e6 * 1e9, 1e4);
    }
}

} // namespace

namespace {

// The host clock keeps its interrupt thread: handlers run off the main flow.
std::atomic<int> host_timer_on_main{0}, host_timer_calls{0};
PcIsr host_chained = nullptr;
void host_timer() {
    host_timer_calls++;
    if (std::this_thread::get_id() == main_id) host_timer_on_main++;
    host_chained();
}

TEST(InlineInterrupts, TheHostClockKeepsItsInterruptThread) {
    main_id = std::this_thread::get_id();
    MachineConfig c;
    c.clock = MachineClock::Host;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    machine_boot(c);
    host_chained = pc_get_vector(8);
    pc_set_vector(8, host_timer);
    for (int i = 0; i < 3; i++) pc_sti_hlt();
    pc_set_vector(8, host_chained);
    machine_shutdown();
    EXPECT_GE(host_timer_calls.load(), 3);
    EXPECT_EQ(host_timer_on_main.load(), 0);
}

} // namespace
