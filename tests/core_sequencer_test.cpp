// core_sequencer_test.cpp -- the scene runner (pacing, phases, permille, completion) and the
// sequencer's move to the next scene, driven through the manual clock.
#include "app/show.h"
#include "scenes/scenes.h"
#include "video/clock.h"
#include "video/keyboard.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Tests the scene runner and the sequencer on a clock that moves only when told to. The fakes log
// each callback as a Call stamped with the current tick, and the Runner tests step a 20-tick scene
// and read order, ticks and arguments back from that log. The Sequencer tests leave the runner
// out: they call on_scene_done themselves and check the global position, current scene, start tick
// and quit flag. Clock, callback and flags are global, so both fixtures set them up before a test
// and reset them after it.
struct Call {
    char kind; // 's' setup, 'f' frame, 'c' cleanup, 'd' done
    // Only an 'f' entry carries elapsed, phase and permille; the other kinds store 0 there.
    uint32_t tick, elapsed, phase, permille;
};

std::vector<Call> calls;
uint32_t setup_ticks = 0; // how long the fake setup takes

void fake_setup() {
    // Logged before the clock moves, so the entry holds the tick at which the setup began, not the
    // one at which it returned.
    calls.push_back({'s', tick_now(), 0, 0, 0});
    for (uint32_t i = 0; i < setup_ticks; i++) clock_advance();
}
void fake_frame(uint32_t elapsed, uint32_t phase, uint32_t permille) {
    calls.push_back({'f', tick_now(), elapsed, phase, permille});
}
void fake_cleanup() {
    calls.push_back({'c', tick_now(), 0, 0, 0});
}
void fake_done(int) {
    calls.push_back({'d', tick_now(), 0, 0, 0});
}

class Runner : public ::testing::Test {
protected:
    // Duration, intro and outro in ticks, which leaves a body of 20 - 4 - 6 = 10.
    SceneTiming timing{20, 4, 6};
    SceneRunner runner{&timing, fake_setup, fake_frame, fake_cleanup};
    void SetUp() override {
        calls.clear();
        setup_ticks = 0;
        clock_set_manual(1);
        scene_set_done_callback(fake_done);
    }
    void TearDown() override {
        clock_set_manual(0);
        scene_set_done_callback(nullptr);
    }
    // One main-loop pass per tick from `start` until the scene reports completion.
    void run_from(uint32_t start, uint32_t max_passes = 1000) {
        clock_set(start);
        for (uint32_t i = 0; i < max_passes; i++) {
            scene_runner_step(&runner);
            // Checked before the clock advances, so the clock stays on the tick at which the scene
            // completed.
            if (!calls.empty() && calls.back().kind == 'd') return;
            clock_advance();
        }
        // FAIL() returns from this helper only; the calling test goes on with whatever was logged.
        FAIL() << "the scene never ended";
    }
    std::vector<Call> frames() const {
        std::vector<Call> f;
        for (const auto& c : calls)
            if (c.kind == 'f') f.push_back(c);
        return f;
    }
};

TEST(ScenePhase, SceneIndexZeroAtItsBoundaries) {
    const struct {
        // Permille is the position within the phase times 1000 over the phase's length, rounded
        // down. In the intro of 140 ticks, 1 gives 1000 / 140 = 7 and 139 gives 992; in the body
        // of 1717 ticks, elapsed 141 is position 1 and still gives 0.
        uint32_t elapsed, phase, permille;
    } cases[] = {
        {0, PHASE_INTRO, 0},    {1, PHASE_INTRO, 7},      {139, PHASE_INTRO, 992},
        {140, PHASE_BODY, 0},   {141, PHASE_BODY, 0},     {1856, PHASE_BODY, 999},
        {1857, PHASE_OUTRO, 0}, {1926, PHASE_OUTRO, 985},
    };
    for (const auto& c : cases) {
        // Neither start value is a possible result, so a call that failed to write its outputs
        // would show.
        uint32_t phase = 99, permille = 9999;
        scene_phase(&scene01_timing, c.elapsed, &phase, &permille);
        EXPECT_EQ(phase, c.phase) << c.elapsed;
        EXPECT_EQ(permille, c.permille) << c.elapsed;
    }
}

TEST(ScenePhase, ZeroIntroOrOutroIsSkipped) {
    uint32_t phase, permille;
    // Scene index 9 has no outro: its tail stays in the body.
    scene_phase(&scene10_timing, scene10_timing.duration - 1, &phase, &permille);
    EXPECT_EQ(phase, PHASE_BODY);
    EXPECT_EQ(permille, 999u);
    // Scene index 10 has neither: it starts in the body.
    scene_phase(&scene11_timing, 0, &phase, &permille);
    EXPECT_EQ(phase, PHASE_BODY);
    EXPECT_EQ(permille, 0u);
    scene_phase(&scene11_timing, scene11_timing.duration - 1, &phase, &permille);
    EXPECT_EQ(phase, PHASE_BODY);
    EXPECT_EQ(permille, 998u); // 965 * 1000 / 966
    // A degenerate timing with no body never divides by zero.
    const SceneTiming all_ends{10, 4, 6};
    // With 4 + 6 = 10 the body is 0 ticks long, so each elapsed value has to land outside it.
    for (uint32_t e = 0; e < 10; e++) {
        scene_phase(&all_ends, e, &phase, &permille);
        EXPECT_NE(phase, PHASE_BODY) << e;
        EXPECT_LT(permille, 1000u) << e;
    }
}

TEST(ScenePhase, EveryScenesTimingIsItsOwn) {
    // Length, intro and outro in ticks, scene 1 first: the scene tests take their scene's length
    // from its timing, so it is stated here once.
    const SceneTiming expected[SCENE_COUNT] = {
        {1927, 140, 70}, {1807, 56, 70}, {2663, 56, 70}, {2241, 56, 70},
        {2086, 56, 70},  {2176, 35, 70}, {1896, 56, 70}, {2594, 56, 70},
        {1715, 56, 70},  {1812, 56, 0},  {966, 0, 0},
    };
    for (int k = 0; k < SCENE_COUNT; k++) {
        EXPECT_EQ(show_scenes[k].timing->duration, expected[k].duration) << "scene " << k + 1;
        EXPECT_EQ(show_scenes[k].timing->intro, expected[k].intro) << "scene " << k + 1;
        EXPECT_EQ(show_scenes[k].timing->outro, expected[k].outro) << "scene " << k + 1;
        EXPECT_NE(show_scenes[k].entry, nullptr) << "scene " << k + 1;
    }
}

TEST(ScenePhase, TheShowIsOnePassOf21883Ticks) {
    uint32_t total = 0;
    for (const SceneSlot& s : show_scenes) {
        total += s.timing->duration;
        EXPECT_GE(s.timing->duration, s.timing->intro + s.timing->outro);
    }
    EXPECT_EQ(total, 21883u);
    // An untimed recording of the whole show also records the pass that ends each scene.
    EXPECT_EQ(show_ticks_from(0), 21883u + SCENE_COUNT);
    EXPECT_EQ(show_ticks_from(-1), show_ticks_from(0));
    EXPECT_EQ(show_ticks_from(SCENE_COUNT - 1), show_scenes[SCENE_COUNT - 1].timing->duration + 1);
}

TEST_F(Runner, SetupThenFramesEverySecondTickThenCleanupAndDone) {
    run_from(1000);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, 's');
    EXPECT_EQ(calls.front().tick, 1000u);
    EXPECT_EQ(scene_start_tick, 1000u);
    const auto f = frames();
    ASSERT_EQ(f.size(), 9u); // elapsed 2, 4, ..., 18
    for (size_t i = 0; i < f.size(); i++) {
        EXPECT_EQ(f[i].elapsed, 2 * (i + 1));
        EXPECT_EQ(f[i].tick, 1000 + f[i].elapsed);
    }
    // Phases: intro 0..3, body 4..13, outro 14..19.
    EXPECT_EQ(f[0].phase, PHASE_INTRO);
    // Elapsed 2 of the 4 intro ticks: 2 * 1000 / 4.
    EXPECT_EQ(f[0].permille, 500u);
    EXPECT_EQ(f[1].phase, PHASE_BODY);
    EXPECT_EQ(f[1].permille, 0u);
    EXPECT_EQ(f[5].phase, PHASE_BODY);
    // Elapsed 12 is 8 ticks into the body of 10: 8 * 1000 / 10.
    EXPECT_EQ(f[5].permille, 800u);
    EXPECT_EQ(f[6].phase, PHASE_OUTRO);
    EXPECT_EQ(f[6].permille, 0u);
    EXPECT_EQ(f[8].phase, PHASE_OUTRO);
    // Elapsed 18 is 4 ticks into the outro of 6: 4000 / 6, rounded down.
    EXPECT_EQ(f[8].permille, 666u);
    const size_t n = calls.size();
    // A frame would also fall due at elapsed 20, but the end takes precedence, so the count stays
    // at 9 and the cleanup directly precedes the done call.
    EXPECT_EQ(calls[n - 2].kind, 'c');
    EXPECT_EQ(calls[n - 2].tick, 1020u); // at elapsed D, not before
    EXPECT_EQ(calls[n - 1].kind, 'd');
    EXPECT_EQ(runner.active, 0);
}

TEST_F(Runner, RunsAgainFromAFreshSetupAfterItEnded) {
    run_from(0);
    // Without this, frames() would count both runs and give 18.
    calls.clear();
    run_from(500);
    EXPECT_EQ(calls.front().kind, 's');
    EXPECT_EQ(frames().size(), 9u);
}

TEST_F(Runner, AStallDropsFramesAndPacingRestartsFromThatTick) {
    clock_set(100);
    scene_runner_step(&runner); // setup at 100
    clock_set(102);
    scene_runner_step(&runner); // frame, last frame 102
    clock_set(107);             // stalled for 5 ticks
    // Stepping the last frame by 2 would give 104, already 3 ticks behind, and would make another
    // frame due at 108. The pacing restarts at 107 instead.
    scene_runner_step(&runner);
    clock_set(108);
    scene_runner_step(&runner); // too soon after 107
    clock_set(109);
    scene_runner_step(&runner);
    const auto f = frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].tick, 107u); // drawn at once, no catching up
    EXPECT_EQ(f[2].tick, 109u); // then every 2 ticks from 107
    EXPECT_EQ(runner.last_frame, 109u);
}

TEST_F(Runner, AThreeTickPassKeepsTheOldPacing) {
    clock_set(100);
    scene_runner_step(&runner);
    clock_set(103); // 3 ticks: last frame 100 + 2 = 102, 1 tick behind, kept
    scene_runner_step(&runner);
    EXPECT_EQ(runner.last_frame, 102u);
    // Due because 104 - 102 = 2, though only one tick has passed since the previous draw. Had the
    // last frame been set to 103, this pass would draw nothing.
    clock_set(104);
    scene_runner_step(&runner);
    EXPECT_EQ(frames().size(), 2u);
}

TEST_F(Runner, ElapsedIsRightAcrossTheWrapOfTheTickCounter) {
    // This start is 2^32 - 10, so the end falls at tick 10. Elapsed stays right because unsigned
    // subtraction wraps too: 10 - 0xFFFFFFF6 is 20.
    run_from(0xFFFFFFF6u); // the scene's 20 ticks straddle 2^32
    const auto f = frames();
    ASSERT_EQ(f.size(), 9u);
    for (size_t i = 0; i < f.size(); i++) EXPECT_EQ(f[i].elapsed, 2 * (i + 1));
    EXPECT_EQ(calls[calls.size() - 2].kind, 'c');
    EXPECT_EQ(calls[calls.size() - 2].tick, 10u);
}

TEST_F(Runner, SetupLongerThanTheSceneEndsItWithoutAFrame) {
    setup_ticks = 25; // more than D = 20
    clock_set(50);
    scene_runner_step(&runner);
    // The clock now stands at 75, and elapsed counts from the setup's start at 50: 25 is past the
    // end, so this step goes straight to cleanup and done.
    scene_runner_step(&runner);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, 'c');
    EXPECT_EQ(calls[2].kind, 'd');
}

TEST_F(Runner, SetupTimeCountsAgainstTheScene) {
    setup_ticks = 7;
    run_from(0);
    const auto f = frames();
    ASSERT_FALSE(f.empty());
    // The setup returned at tick 7; the next pass (tick 8) draws at once, then every 2 ticks.
    EXPECT_EQ(f[0].elapsed, 8u);
    EXPECT_EQ(f.back().elapsed, 18u);
    for (const auto& c : f) EXPECT_LT(c.elapsed, timing.duration);
}

class Sequencer : public ::testing::Test {
protected:
    void SetUp() override {
        quit_requested = 0;
        clock_set_manual(1);
        clock_set(5000);
    }
    void TearDown() override {
        clock_set_manual(0);
        // A recording flag left set would make a later test quit after the last scene where it
        // expects a wrap.
        run_recording = 0;
        run_time_limited = 0;
        quit_requested = 0;
    }
};

TEST_F(Sequencer, LiveRunStepsThroughTheOrderAndWraps) {
    run_recording = 0;
    EXPECT_EQ(scene_begin(0), 0);
    for (int i = 1; i <= 12; i++) {
        clock_advance();
        on_scene_done(scene_current);
        EXPECT_EQ(scene_position, i % SCENE_COUNT);
        EXPECT_EQ(scene_current, scene_order[size_t(i % SCENE_COUNT)]);
        EXPECT_EQ(scene_start_tick, tick_now());
    }
    EXPECT_EQ(quit_requested.load(), 0);
}

TEST_F(Sequencer, UntimedRecordingQuitsAfterTheLastScene) {
    run_recording = 1;
    run_time_limited = 0;
    scene_position = 10;
    scene_start(10);
    const uint32_t started = scene_start_tick;
    // Without this tick, a wrongly restarted scene would get the same start tick and the last
    // check could not notice it.
    clock_advance();
    on_scene_done(10);
    EXPECT_EQ(quit_requested.load(), 1);
    EXPECT_EQ(scene_position, 10);
    EXPECT_EQ(scene_current, 10);
    EXPECT_EQ(scene_start_tick, started); // no scene started
}

TEST_F(Sequencer, TimedRecordingWraps) {
    run_recording = 1;
    // The time limit alone makes the difference from the untimed case: the last scene is followed
    // by the first and no quit is requested.
    run_time_limited = 1;
    scene_position = 10;
    scene_start(10);
    on_scene_done(10);
    EXPECT_EQ(quit_requested.load(), 0);
    EXPECT_EQ(scene_position, 0);
    EXPECT_EQ(scene_current, 0);
}

TEST_F(Sequencer, EveryScenesPlaceInTheOrderAndNothingElse) {
    for (int p = 0; p < SCENE_COUNT; p++) {
        EXPECT_EQ(scene_begin(scene_order[size_t(p)]), p);
        EXPECT_EQ(scene_position, p);
        EXPECT_EQ(scene_current, scene_order[size_t(p)]);
    }
    for (int k : {-1, SCENE_COUNT, 200}) {
        EXPECT_EQ(scene_begin(k), 0) << k;
        EXPECT_EQ(scene_current, scene_order[0]) << k;
    }
}

TEST_F(Sequencer, ARunStartedLaterGoesOnInOrderAndWraps) {
    run_recording = 0;
    scene_begin(9);
    const int expected[] = {10, 0, 1};
    for (int k : expected) {
        on_scene_done(scene_current);
        EXPECT_EQ(scene_current, k);
    }
    // Recording without a time limit: the show still ends after the last scene.
    run_recording = 1;
    scene_begin(9);
    on_scene_done(scene_current);
    EXPECT_EQ(scene_current, 10);
    EXPECT_EQ(quit_requested.load(), 0);
    on_scene_done(scene_current);
    EXPECT_EQ(quit_requested.load(), 1);
}

TEST_F(Sequencer, NotifyCallsTheCallbackWithTheCurrentScene) {
    // Static because a lambda without captures, as a plain function pointer needs, cannot reach an
    // ordinary local.
    static int seen = -1;
    scene_set_done_callback([](int n) { seen = n; });
    scene_start(7);
    scene_notify_done();
    EXPECT_EQ(seen, 7);
    scene_set_done_callback(nullptr);
    scene_notify_done(); // nothing installed: nothing happens
    EXPECT_EQ(seen, 7);
}

TEST_F(Sequencer, SceneNumbersOutsideTheTableRunNothing) {
    for (int n : {-1, SCENE_COUNT, 127, -128}) {
        scene_start(n);
        scene_run_current(); // would index outside scene_table
        EXPECT_EQ(scene_current, int8_t(n));
    }
}

} // namespace
