// e2e_show_test.cpp -- the real entry on a virtual, headless machine: a whole pass of the show
// and the start of the next, watched on the display; and the runs that end before the show.
#include "app/show.h"
#include "platform/pc.h"
#include "support/avi_reader.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "video/clock.h"
#include "video/keyboard.h"
#include "video/timer.h"
#include "video/video.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// What the sequencer ran: each scene that became current, with its start tick, as seen at the
// retraces (the observer runs on the main flow under the virtual clock).
struct Seen {
    int scene;
    uint32_t start;
    uint32_t seen_at;
};
std::vector<Seen> seen;

void watch(uint64_t) {
    if (seen.empty() || seen.back().scene != scene_current)
        seen.push_back({scene_current, scene_start_tick, timer_tick_counter()});
    else
        seen.back().start = scene_start_tick; // the runner restarts the clock at the setup
}

// A run that Esc ends ends its current scene itself (its cleanup runs at the run's end), so that
// the next run in this process starts the show afresh; this finds nothing left to end.
void end_interrupted_scene() {
    scene_end_current();
}

// Every present of a live run: which scene was current, since when, at which tick, and whether
// the picture was all colour 0. The records are reserved before the run so that watching takes
// no memory while the show runs.
struct Present {
    int8_t scene;
    uint32_t start;
    uint32_t at;
    bool black;
};
std::vector<Present> presents;

void on_present() {
    bool black = true;
    for (int i = 0; i < SCREEN_BYTES && black; i++) black = back_buffer[i] == 0;
    presents.push_back({scene_current, scene_start_tick, tick_now(), black});
}

// Memory of the process when the show wraps to its first scene: resident pages and the bytes
// the heap has handed out.
struct MemorySample {
    long resident_kb;
    size_t heap_bytes;
};
std::vector<MemorySample> at_wrap;

MemorySample memory_now() {
    MemorySample m{0, 0};
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &size, &resident) == 2)
            m.resident_kb = resident * (sysconf(_SC_PAGESIZE) / 1024);
        std::fclose(f);
    }
    const struct mallinfo2 mi = mallinfo2();
    m.heap_bytes = mi.uordblks + mi.hblkhd;
    return m;
}

void watch_wraps(uint64_t t) {
    const bool was_last = !seen.empty() && seen.back().scene == SCENE_COUNT - 1;
    watch(t);
    if (was_last && seen.back().scene == 0) at_wrap.push_back(memory_now());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool heap_is_watched = false; // the sanitizer keeps freed memory aside
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool heap_is_watched = false;
#else
constexpr bool heap_is_watched = true;
#endif
#else
constexpr bool heap_is_watched = true;
#endif

TEST(Show, OnePassOfAllScenesInOrderThenWrapsUntilEsc) {
    test_machine_boot(70.086);
    seen.clear();
    machine_set_retrace_observer(watch);
    // One pass is 21883 ticks plus a tick per scene for its setup: about 312.4 s. Esc comes
    // 8 s into the second pass.
    machine_key_at(test_machine_seconds(320.0), 0x01);
    machine_key_at(test_machine_seconds(320.1), 0x81);
    const int rc = test_show_main({});
    end_interrupted_scene();
    machine_set_retrace_observer(nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(machine_video_mode(), 3);
    EXPECT_EQ(timer_is_locked(), 0);
    EXPECT_EQ(quit_requested.load(), 1);
    machine_shutdown();

    // The scenes in the order they started, each with its start tick.
    ASSERT_GE(seen.size(), size_t(SCENE_COUNT + 1));
    std::vector<Seen> scenes(seen.begin(), seen.begin() + SCENE_COUNT + 1);
    for (int k = 0; k <= SCENE_COUNT; k++)
        EXPECT_EQ(scenes[k].scene, k % SCENE_COUNT) << "scene " << k;

    // Each scene lasts its D ticks, plus the pass that runs the next scene's setup.
    uint32_t expected = scenes[0].start;
    for (int k = 1; k <= SCENE_COUNT; k++) {
        expected += show_scenes[k - 1].timing->duration + 1;
        EXPECT_NEAR(double(scenes[k].start), double(expected), 2.0) << "scene " << k;
    }
    // The first scene starts right after the start-up.
    EXPECT_LE(scenes[0].start, 6u);
}

TEST(Show, ThreeLivePassesEachSceneDrawsOnlyInItsOwnTimeAndNothingLeaks) {
    test_machine_boot(70.086);
    seen.clear();
    seen.reserve(64);
    presents.clear();
    presents.reserve(3 * 11000 + 2000);
    at_wrap.clear();
    at_wrap.reserve(8);
    machine_set_retrace_observer(watch_wraps);
    video_set_post_present_hook(on_present);
    // Three passes of about 312.6 s; Esc 5 s into the fourth.
    machine_key_at(test_machine_seconds(3 * 312.8 + 5.0), 0x01);
    machine_key_at(test_machine_seconds(3 * 312.8 + 5.1), 0x81);
    scene_current = -1;
    const int rc = test_show_main({});
    end_interrupted_scene();
    video_set_post_present_hook(nullptr);
    machine_set_retrace_observer(nullptr);
    machine_shutdown();
    EXPECT_EQ(rc, 0);

    // The start-up's retraces see no scene yet.
    while (!seen.empty() && seen.front().scene == -1) seen.erase(seen.begin());
    ASSERT_EQ(seen.size(), size_t(3 * SCENE_COUNT + 1));
    // Each scene starts the tick after the one before it ended: its D ticks, then the tick of
    // its setup, every pass alike.
    for (size_t k = 0; k < seen.size(); k++) {
        EXPECT_EQ(seen[k].scene, int(k % SCENE_COUNT)) << k;
        if (k == 0) continue;
        EXPECT_EQ(seen[k].start - seen[k - 1].start,
                  show_scenes[seen[k - 1].scene].timing->duration + 1)
            << "scene " << seen[k].scene << " of pass " << k / SCENE_COUNT + 1;
    }

    // Presents, run by run: the setup's black screen at the scene's start tick, then frames
    // every second tick or later, each drawn while its scene's time runs (the present itself
    // waits for the next tick, so the last one lands at most on tick D).
    size_t i = 0;
    while (i < presents.size() && presents[i].scene == -1) i++;
    ASSERT_LT(i, presents.size());
    int runs = 0;
    while (i < presents.size()) {
        const int8_t scene = presents[i].scene;
        ASSERT_TRUE(scene >= 0 && scene < SCENE_COUNT) << i;
        const uint32_t start = presents[i].start;
        const uint32_t d = show_scenes[scene].timing->duration;
        EXPECT_TRUE(presents[i].black) << "setup of scene " << int(scene);
        EXPECT_LE(presents[i].at - start, 1u) << "setup of scene " << int(scene);
        size_t j = i + 1;
        uint32_t last = presents[i].at;
        int frames = 0;
        while (j < presents.size() && presents[j].scene == scene && presents[j].start == start) {
            const uint32_t e = presents[j].at - start;
            EXPECT_GE(e, 2u) << "scene " << int(scene);
            EXPECT_LE(e, d) << "scene " << int(scene) << " drew after its end";
            EXPECT_GE(presents[j].at - last, 2u) << "scene " << int(scene) << " at " << e;
            last = presents[j].at;
            frames++;
            j++;
        }
        // A whole run draws a frame every second tick: (D - 1) / 2 of them, the last one cut
        // short by Esc.
        if (j < presents.size()) {
            EXPECT_EQ(frames, int(d - 1) / 2) << "scene " << int(scene);
        }
        runs++;
        i = j;
    }
    EXPECT_EQ(runs, 3 * SCENE_COUNT + 1);

    // The memory after the third pass is that of the first.
    ASSERT_EQ(at_wrap.size(), 3u);
    if (heap_is_watched) {
        EXPECT_LE(at_wrap[2].resident_kb - at_wrap[0].resident_kb, 1024)
            << at_wrap[0].resident_kb << " KB, then " << at_wrap[2].resident_kb << " KB";
        EXPECT_EQ(at_wrap[2].heap_bytes, at_wrap[0].heap_bytes)
            << at_wrap[0].heap_bytes << " bytes in use, then " << at_wrap[2].heap_bytes;
    }
    std::printf("resident %ld KB, %ld KB, %ld KB; heap %zu, %zu, %zu bytes\n",
                at_wrap[0].resident_kb, at_wrap[1].resident_kb, at_wrap[2].resident_kb,
                at_wrap[0].heap_bytes, at_wrap[1].heap_bytes, at_wrap[2].heap_bytes);
}

TEST(Show, UntimedRecordingEndsAfterTheLastSceneWhereverItStarts) {
    // The whole show is 21883 ticks of scenes and 11 setups (the recording's clock stands still
    // while a scene loads).
    EXPECT_EQ(show_ticks_from(0), 21883u + 11u);
    struct Case {
        std::vector<std::string> args;
        uint32_t frames;
    };
    const Case cases[] = {
        {{"/REC", "SHOW.AVI", "/FAST"}, show_ticks_from(0)},
        {{"/REC", "SHOW.AVI", "/FAST", "/SCENE", "10"}, 1812u + 1u + 966u + 1u},
        {{"/SCENE", "11", "/REC", "SHOW.AVI", "/FAST"}, 966u + 1u},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        const ScratchDir scratch("e2e"); // the recording's file name is relative
        test_machine_boot(70.086);
        ::testing::internal::CaptureStdout();
        const int rc = test_show_main(c.args);
        const std::string out = ::testing::internal::GetCapturedStdout();
        machine_shutdown();
        EXPECT_EQ(rc, 0) << label;
        const uint32_t n = c.frames;
        char report[96];
        std::snprintf(report, sizeof report, "%u images, %u,%02u s\n", n, n / 70,
                      (n % 70) * 100 / 70);
        EXPECT_EQ(out, std::string("Enregistrement SHOW.AVI : termine\n") + report) << label;
        // The file holds as many video frames as the report says.
        avitest::AviFile avi;
        ASSERT_EQ(
            avitest::parse_avi(avitest::read_bytes((scratch.dir / "SHOW.AVI").string()), &avi), "")
            << label;
        uint32_t video = 0;
        for (const avitest::Chunk& ch : avi.chunks) video += ch.id == "00dc";
        EXPECT_EQ(video, n) << label;
    }
}

TEST(Show, ALiveRunStartedAtAnySceneGoesOnInOrderAndWraps) {
    test_machine_boot(70.086);
    seen.clear();
    machine_set_retrace_observer(watch);
    // Scenes 10 and 11 last 2778 ticks (39.7 s); Esc 2 s into scene 1.
    machine_key_at(test_machine_seconds(41.7), 0x01);
    machine_key_at(test_machine_seconds(41.8), 0x81);
    scene_current = -1; // whatever ran before in this process
    const int rc = test_show_main({"/scene", "10"});
    end_interrupted_scene();
    machine_set_retrace_observer(nullptr);
    machine_shutdown();
    EXPECT_EQ(rc, 0);
    // The retraces of the start-up, before the first scene, see no scene.
    while (!seen.empty() && seen.front().scene == -1) seen.erase(seen.begin());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].scene, 9);
    EXPECT_EQ(seen[1].scene, 10);
    EXPECT_EQ(seen[2].scene, 0);
    EXPECT_NEAR(double(seen[1].start - seen[0].start), 1812.0 + 1.0, 2.0);
    EXPECT_NEAR(double(seen[2].start - seen[1].start), 966.0 + 1.0, 2.0);
}

// The window's close button and Ctrl+C reach the show as an Esc press.
std::atomic<int> retraces_until_quit{0};
void quit_later(uint64_t t) {
    watch(t);
    if (retraces_until_quit.fetch_sub(1) == 1) machine_request_quit();
}

TEST(Show, CloseOrCtrlCEndsASpinningLiveRun) {
    test_machine_boot(70.086);
    seen.clear();
    retraces_until_quit = 300;
    machine_set_retrace_observer(quit_later);
    const uint64_t t0 = machine_time_ns();
    const int rc = test_show_main({"/noidle"});
    end_interrupted_scene();
    const double ran = double(machine_time_ns() - t0) / 1e9;
    machine_set_retrace_observer(nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(machine_video_mode(), 3);
    machine_shutdown();
    EXPECT_NEAR(ran, 300 / 70.086, 0.2);
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen.back().scene, 0); // the first scene was playing
}

TEST(Show, RecordingThatCannotOpenItsFileReportsAndFails) {
    test_machine_boot(70.086);
    ::testing::internal::CaptureStdout();
    const int rc = test_show_main({"/rec", "nodir\\missing\\OUT.AVI", "/TIME", "0:05"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, "Enregistrement nodir\\missing\\OUT.AVI : impossible de creer le fichier\n"
                   "0 images, 0,00 s\n");
    EXPECT_EQ(machine_video_mode(), 3);
    EXPECT_EQ(timer_is_locked(), 0);
    machine_shutdown();
}

TEST(Show, HelpPrintsUsageAndTouchesNothing) {
    test_machine_boot(70.086);
    for (const char* arg : {"/?", "--help"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(test_show_main({arg}), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("/REC"), std::string::npos) << arg;
        EXPECT_NE(out.find("Esc"), std::string::npos) << arg;
        EXPECT_NE(out.find("/SCENE n"), std::string::npos) << arg;
        EXPECT_EQ(machine_video_mode(), 3) << arg; // never left text mode
    }
    machine_shutdown();
}

} // namespace
