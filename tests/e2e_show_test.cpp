// e2e_show_test.cpp -- the real entry on a virtual, headless machine: a whole pass of the show
// and the start of the next, watched on the display; and the runs that end before the show.
#include "core/demo.h"
#include "core/scene.h"
#include "platform/pc.h"
#include "support/spine_machine.h"
#include "video/timer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the display showed: each change of the top-left pixel, with the tick it was seen at.
struct Seen {
    uint8_t colour;
    uint32_t tick;
};
std::vector<Seen> seen;

void watch(uint64_t) {
    static uint8_t pixels[64000], dac[768];
    machine_snapshot(pixels, dac);
    if (seen.empty() || seen.back().colour != pixels[0])
        seen.push_back({pixels[0], timer_tick_counter()});
}

int run(std::vector<std::string> args) {
    args.insert(args.begin(), "MODE13.EXE");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return mode13_main(int(args.size()), argv.data());
}

TEST(Show, OnePassOfAllScenesInOrderThenWrapsUntilEsc) {
    spine_boot(70.086);
    seen.clear();
    machine_set_retrace_observer(watch);
    // One pass is 21883 ticks plus a tick per scene for its setup: about 312.4 s. Esc comes
    // 8 s into the second pass.
    machine_key_at(spine_seconds(320.0), 0x01);
    machine_key_at(spine_seconds(320.1), 0x81);
    const int rc = run({});
    machine_set_retrace_observer(nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(machine_video_mode(), 3);
    EXPECT_EQ(timer_is_locked(), 0);
    EXPECT_EQ(quit_requested.load(), 1);
    machine_shutdown();

    // The scenes' colours, in the order they appeared, each with its first tick.
    std::vector<Seen> scenes;
    for (const auto& s : seen)
        if (s.colour >= 1 && s.colour <= SCENE_COUNT) scenes.push_back(s);
    ASSERT_EQ(scenes.size(), size_t(SCENE_COUNT + 1));
    for (int k = 0; k <= SCENE_COUNT; k++)
        EXPECT_EQ(scenes[k].colour, (k % SCENE_COUNT) + 1) << "scene " << k;
    // Between two scenes the setup of the next shows black.
    for (size_t i = 1; i < seen.size(); i++) {
        if (seen[i].colour >= 1 && seen[i].colour <= SCENE_COUNT) {
            EXPECT_EQ(seen[i - 1].colour, 0) << i;
        }
    }

    // Each scene lasts its D ticks, plus the pass that runs the next scene's setup.
    const SceneTiming* timing[SCENE_COUNT] = {&scene01_timing, &scene02_timing, &scene03_timing,
                                              &scene04_timing, &scene05_timing, &scene06_timing,
                                              &scene07_timing, &scene08_timing, &scene09_timing,
                                              &scene10_timing, &scene11_timing};
    uint32_t expected = scenes[0].tick;
    for (int k = 1; k <= SCENE_COUNT; k++) {
        expected += timing[k - 1]->duration + 1;
        EXPECT_NEAR(double(scenes[k].tick), double(expected), 2.0) << "scene " << k;
    }
    // The first scene appears a few ticks after the start: its setup, then its first frame.
    EXPECT_LE(scenes[0].tick, 6u);
}

// The window's close button and Ctrl+C reach the show as an Esc press.
std::atomic<int> retraces_until_quit{0};
void quit_later(uint64_t t) {
    watch(t);
    if (retraces_until_quit.fetch_sub(1) == 1) machine_request_quit();
}

TEST(Show, CloseOrCtrlCEndsASpinningLiveRun) {
    spine_boot(70.086);
    seen.clear();
    retraces_until_quit = 300;
    machine_set_retrace_observer(quit_later);
    const uint64_t t0 = machine_time_ns();
    const int rc = run({"/noidle"});
    const double ran = double(machine_time_ns() - t0) / 1e9;
    machine_set_retrace_observer(nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(machine_video_mode(), 3);
    machine_shutdown();
    EXPECT_NEAR(ran, 300 / 70.086, 0.2);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].colour, 1); // the first scene was playing
}

TEST(Show, RecordingThatCannotOpenItsFileReportsAndFails) {
    spine_boot(70.086);
    ::testing::internal::CaptureStdout();
    const int rc = run({"/rec", "nodir\\missing\\OUT.AVI", "/TIME", "0:05"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, "Enregistrement nodir\\missing\\OUT.AVI : impossible de creer le fichier\n"
                   "0 images, 0,00 s\n");
    EXPECT_EQ(machine_video_mode(), 3);
    EXPECT_EQ(timer_is_locked(), 0);
    machine_shutdown();
}

TEST(Show, HelpPrintsUsageAndTouchesNothing) {
    spine_boot(70.086);
    for (const char* arg : {"/?", "--help"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run({arg}), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("/REC"), std::string::npos) << arg;
        EXPECT_NE(out.find("Esc"), std::string::npos) << arg;
        EXPECT_EQ(machine_video_mode(), 3) << arg; // never left text mode
    }
    machine_shutdown();
}

} // namespace
