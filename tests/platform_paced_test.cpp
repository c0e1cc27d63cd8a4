// platform_paced_test.cpp -- the paced machine: machine time kept as on the virtual clock and held
// to the host's monotonic clock; the show's tick locks however late the host runs; the audio queue
// between the machine-time card and the host's device; the clock a command line gets.
#include "app/host_run.h"
#include "platform/model/audio_queue.h"
#include "platform/model/machine.h"
#include "platform/pc.h"
#include "video/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> ticks{0};

void count_isr() {
    ticks++;
    pc_outb(0x20, 0x20);
}

// PIT channel 0 in mode 3 over 1193 counts: about 1 kHz.
void start_1khz_timer() {
    pc_cli();
    pc_set_vector(8, count_isr);
    pc_outb(0x43, 0x36);
    pc_outb(0x40, 0xA9);
    pc_outb(0x40, 0x04);
    pc_sti();
}

MachineConfig paced_config() {
    MachineConfig c;
    c.clock = MachineClock::Paced;
    c.frontend = MachineFrontend::Headless;
    c.card = MachineCard::Absent;
    return c;
}

// A paced machine runs unpaced until the show first presents a picture; this presents one.
void present_first_picture() {
    pc_bios_set_mode(0x13);
    const uint8_t pixel = 1;
    pc_mem_write(PC_VGA_MEMORY, &pixel, 1);
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

TEST(PlatformPaced, MachineTimeNeverRunsAheadOfTheHost) {
    machine_boot(paced_config());
    present_first_picture();
    ticks = 0;
    start_1khz_timer();
    const auto t0 = Clock::now();
    const uint64_t m0 = machine_time_ns();
    // Halts jump to the next timer interrupt, polls cost 1 us each: both far quicker than real
    // time, so the machine only stays level with the host by waiting for it.
    for (int i = 0; i < 40; i++) pc_sti_hlt();
    for (int i = 0; i < 20000; i++) pc_inb(0x3DA);
    machine_advance_ns(30000000);
    const double machine_ms = double(machine_time_ns() - m0) / 1e6;
    const double host_ms = ms_since(t0);
    EXPECT_GE(machine_ms, 39 + 20 + 30);
    EXPECT_GE(host_ms, machine_ms - 0.6); // within the pacer's slack of 0.5 ms
    EXPECT_GE(ticks.load(), 40);
    machine_shutdown();
}

TEST(PlatformPaced, HaltsCatchUpWithEveryInterruptWhenTheHostRanAhead) {
    machine_boot(paced_config());
    present_first_picture();
    ticks = 0;
    start_1khz_timer();
    // The flow is busy for 40 ms without touching the machine (a slow frame): its next halts do
    // not wait, and every interrupt that fell due meanwhile is delivered, in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const double behind_ms = double(machine_time_ns()) / 1e6;
    int halts = 0;
    while (machine_time_ns() < 40000000 && halts < 1000) {
        pc_sti_hlt();
        halts++;
    }
    EXPECT_GE(machine_time_ns(), 40000000u);
    EXPECT_LT(behind_ms, 40.0);
    EXPECT_GE(ticks.load(), 39); // one per millisecond of machine time: none lost
    EXPECT_LE(ticks.load(), halts + 1);
    machine_shutdown();
}

TEST(PlatformPaced, AFlowFarBehindJumpsToTheHostClock) {
    machine_boot(paced_config());
    present_first_picture();
    start_1khz_timer();
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the process was stopped
    const auto before = Clock::now();
    const uint64_t at = machine_time_ns();
    pc_sti_hlt();
    const double waited = ms_since(before);
    // One halt brings machine time to the host's, minus what the pacer may leave behind.
    EXPECT_LT(at, 100000000u);
    EXPECT_GE(machine_time_ns() + uint64_t(waited * 1e6), 400000000u);
    machine_shutdown();
}

TEST(PlatformPaced, ALoopPollingTheRetraceWaitsForItInsteadOfSpinning) {
    machine_boot(paced_config());
    present_first_picture();
    const uint64_t period = uint64_t(1e9 / machine_config().refresh_hz);
    for (int frame = 0; frame < 3; frame++) {
        int polls = 0;
        while (pc_inb(0x3DA) & 0x08) polls++;
        while (!(pc_inb(0x3DA) & 0x08)) polls++;
        // Out at the start of the retrace, as a loop polling every microsecond would be...
        EXPECT_LT(machine_time_ns() % period, 2000u);
        // ... after two polls per change of the status (one sees it, the next waits for the
        // following change; two changes a scan line), not one per microsecond: up to a whole
        // frame of 14 ms waited, 14000 polls at 1 us each.
        EXPECT_LT(polls, 2500);
        EXPECT_GT(polls, 10);
    }
    machine_shutdown();
}

// The retrace observer runs on the flow that moves machine time: sleeping in it makes the host
// late at every retrace, as a loaded host would. The calibration polls the modelled VGA and PIT,
// so it still measures the modelled refresh and the tick locks.
TEST(PlatformPaced, TheTickLocksHoweverLateTheHostRuns) {
    for (int sleep_ms : {0, 6, 20}) {
        SCOPED_TRACE(sleep_ms);
        machine_boot(paced_config());
        present_first_picture();
        static std::atomic<int> delay_ms{0};
        delay_ms = sleep_ms;
        machine_set_retrace_observer([](uint64_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
        });
        timer_install();
        EXPECT_EQ(timer_is_locked(), 1);
        // 1193182 / 70.086 Hz: 17025 counts, give or take a poll.
        EXPECT_NEAR(double(timer_retrace_period()), 17025.0, 8.0);
        machine_set_retrace_observer(nullptr);
        timer_uninstall();
        machine_shutdown();
    }
}

TEST(PlatformPaced, TheCommandLineChoosesTheClock) {
    struct Case {
        std::vector<std::string> args;
        const char* env; // MODE13_CLOCK, nullptr = unset
        MachineClock clock;
    } cases[] = {
        {{}, nullptr, MachineClock::Paced},
        {{"/REC"}, nullptr, MachineClock::Paced}, // heard live while it records
        {{"/REC", "/FAST"}, nullptr, MachineClock::Virtual},
        {{"/rec", "/srv/videos/show.avi", "/fast"}, nullptr, MachineClock::Virtual},
        {{"/FAST"}, nullptr, MachineClock::Paced},                  // /FAST alone does not record
        {{"/REC", "/TIME", "/FAST"}, nullptr, MachineClock::Paced}, // /TIME took /FAST
        {{"/REC", "/FAST"}, "host", MachineClock::Host},
        {{"/REC", "/FAST"}, "paced", MachineClock::Paced},
        {{}, "virtual", MachineClock::Virtual},
        {{}, "host", MachineClock::Host},
    };
    const char* saved = std::getenv("MODE13_CLOCK");
    const std::string saved_value = saved ? saved : "";
    for (const Case& c : cases) {
        std::vector<std::string> store = c.args;
        store.insert(store.begin(), "mode13");
        std::vector<char*> argv;
        for (auto& a : store) argv.push_back(a.data());
        std::string label;
        for (auto& a : store) label += a + " ";
        SCOPED_TRACE(label + (c.env ? c.env : "(unset)"));
        if (c.env)
            setenv("MODE13_CLOCK", c.env, 1);
        else
            unsetenv("MODE13_CLOCK");
        Options options;
        options_parse(int(argv.size()), argv.data(), &options);
        EXPECT_EQ(host_config_for(options).clock, c.clock);
    }
    if (saved)
        setenv("MODE13_CLOCK", saved_value.c_str(), 1);
    else
        unsetenv("MODE13_CLOCK");
}

// ---- The audio queue ----------------------------------------------------------------------------

namespace {

// Ten minutes of a card pushing 315 frames per tick of machine time while a device whose clock
// runs `offset` fast pulls pieces of 256 frames, as the SDL device does. The frames are a slow
// ramp (index / 8), so a dropped stretch of frames shows as a jump in what the device plays.
struct DriftRun {
    uint64_t dry = 0;
    uint64_t max_queued = 0, min_queued = ~0ull;
    uint64_t pushed = 0;
    double last_minute_level = 0; // mean queue before each pull over the last minute
    int64_t worst_jump = 0;       // largest step between two played frames, once playing
    uint32_t max_target = 0;      // the queue's target at its largest
};

// Stalls: the machine held back from each start (s) for each length (s).
using Stalls = std::vector<std::pair<double, double>>;

DriftRun run_drift(double offset, const Stalls& stalls = {}) {
    auto q = std::make_unique<AudioQueue>();
    DriftRun r;
    const double seconds = 600;
    constexpr int PIECE = 256;
    const double tick = 1.0 / 70, piece = PIECE / (22050.0 * (1 + offset));
    double next_tick = 0, next_pull = 0.05;
    uint64_t frame = 0;
    int16_t buf[PIECE];
    int16_t prev = 0;
    bool started = false;
    double level_sum = 0;
    int level_count = 0;
    while (next_tick < seconds || next_pull < seconds) {
        if (next_tick <= next_pull) {
            bool stalled = false;
            for (const auto& [at, length] : stalls)
                stalled |= next_tick >= at && next_tick < at + length;
            if (!stalled) {
                // The card plays by machine time: after a stall it delivers what fell due.
                const uint64_t due = uint64_t((next_tick + tick) * 22050);
                int16_t frames[8192];
                const uint32_t n = uint32_t(std::min<uint64_t>(due - frame, 8192));
                for (uint32_t i = 0; i < n; i++) frames[i] = int16_t((frame + i) / 8 % 30000 + 1);
                audio_queue_push(q.get(), frames, n);
                frame += n;
            }
            next_tick += tick;
        } else {
            if (next_pull > seconds - 60) {
                level_sum += double(audio_queue_size(q.get()));
                level_count++;
            }
            r.dry += audio_queue_pull(q.get(), buf, PIECE, 1.0) ? 1 : 0;
            r.max_target = std::max(r.max_target, audio_queue_target(q.get()));
            const uint64_t queued = audio_queue_size(q.get());
            for (int16_t s : buf) {
                // The ramp wraps from 30000 to 1 every 11 s; interpolation blurs that one step.
                if (started && s != 0 && prev < 29990 && stalls.empty())
                    r.worst_jump = std::max(r.worst_jump, int64_t(s) - prev);
                if (s != 0) started = true;
                prev = s;
            }
            if (started && next_pull > 10) {
                r.max_queued = std::max(r.max_queued, queued);
                r.min_queued = std::min(r.min_queued, queued);
            }
            next_pull += piece;
        }
    }
    r.pushed = frame;
    r.last_minute_level = level_count ? level_sum / level_count : 0;
    return r;
}

} // namespace

TEST(PlatformAudioQueue, TheDeviceFollowsMachineTimeWithoutDriftOrUnderrun) {
    for (double offset : {-0.003, -0.0002, 0.0, 0.0002, 0.003}) {
        SCOPED_TRACE(offset);
        const DriftRun r = run_drift(offset);
        EXPECT_EQ(r.dry, 0u);
        // The queue stays bounded, and in the tenth minute it sits at its target whichever clock
        // is faster: the device has played all that the card played bar the target.
        EXPECT_LE(r.max_queued, uint64_t(AudioQueue::TARGET_MIN + 256 + 315));
        EXPECT_GE(r.min_queued, 32u);
        // Never ran dry: the queue never grew.
        EXPECT_EQ(r.max_target, AudioQueue::TARGET_MIN);
        EXPECT_NEAR(r.last_minute_level, AudioQueue::TARGET_MIN, AudioQueue::TARGET_MIN * 0.1);
        // Nothing dropped: consecutive frames played climb the ramp by one step at most.
        EXPECT_LE(r.worst_jump, 2);
        EXPECT_GE(r.pushed, uint64_t(600 * 22050));
    }
}

TEST(PlatformAudioQueue, AStallTheQueueCoversIsNotHeard) {
    // A tick held back: the least queue covers it.
    EXPECT_EQ(run_drift(0.0, {{100.0, 0.010}}).dry, 0u);
    // Two ticks: more than the least queue covers. Heard once; the grown queue then covers the
    // same stall again, five seconds on.
    const DriftRun twice = run_drift(0.0, {{100.0, 0.020}, {105.0, 0.020}});
    EXPECT_EQ(twice.dry, 1u);
    EXPECT_GT(twice.max_target, AudioQueue::TARGET_MIN);
    const DriftRun long_stall = run_drift(0.0, {{100.0, 0.300}});
    EXPECT_EQ(long_stall.dry, 1u); // ran dry once, then played again from a full queue
}

// A busy host that holds the machine back again and again: each time the device runs dry the
// queue grows, until the stalls fit in it; once they stop it comes down slowly to its least.
TEST(PlatformAudioQueue, TheQueueGrowsAfterRunningDryAndShrinksSlowlyOnceCalm) {
    auto q = std::make_unique<AudioQueue>();
    std::vector<int16_t> frames(8192, 100), out(256);
    double machine = 0, device = 0;
    uint64_t pushed = 0;
    // Stalls of 120 ms every second for a minute, then five calm minutes.
    std::vector<uint32_t> targets;
    uint64_t dry_in_last_stall_seconds = 0;
    for (int second = 0; second < 360; second++) {
        const bool stalls = second < 60;
        for (int tick = 0; tick < 70; tick++) {
            machine += 1.0 / 70;
            const bool held = stalls && tick < 8; // 8 ticks of 14 ms: the machine held back
            if (!held) {
                const uint64_t due = uint64_t(machine * 22050);
                audio_queue_push(q.get(), frames.data(), uint32_t(due - pushed));
                pushed = due;
            }
            while (device + 256 / 22050.0 <= machine) {
                const bool dry = audio_queue_pull(q.get(), out.data(), 256, 1.0);
                if (second >= 50 && second < 60) dry_in_last_stall_seconds += dry;
                device += 256 / 22050.0;
            }
        }
        targets.push_back(audio_queue_target(q.get()));
    }
    EXPECT_GT(targets[10], AudioQueue::TARGET_MIN); // grew while the stalls were heard
    EXPECT_EQ(dry_in_last_stall_seconds, 0u);       // until they were not
    EXPECT_LE(targets[59], AudioQueue::TARGET_MAX);
    // Slowly down: a step at most every ten seconds once calm, and back to the least by the end.
    for (int s = 61; s < 360; s++) EXPECT_GE(targets[size_t(s)], targets[size_t(s - 1)] * 15 / 16);
    EXPECT_GT(targets[90], AudioQueue::TARGET_MIN);
    EXPECT_EQ(targets.back(), AudioQueue::TARGET_MIN);
}

TEST(PlatformAudioQueue, BeforePlayingOnlyTheNewestFramesAreKept) {
    auto q = std::make_unique<AudioQueue>();
    std::vector<int16_t> frames(5000);
    for (int i = 0; i < 5000; i++) frames[size_t(i)] = int16_t(i);
    audio_queue_push(q.get(), frames.data(), 5000);
    EXPECT_EQ(audio_queue_size(q.get()), uint64_t(AudioQueue::TARGET_MIN));
    int16_t out[4];
    EXPECT_FALSE(audio_queue_pull(q.get(), out, 4, 1.0));
    EXPECT_EQ(out[0], int16_t(5000 - AudioQueue::TARGET_MIN));
    EXPECT_EQ(out[3], int16_t(5000 - AudioQueue::TARGET_MIN + 3));
}
